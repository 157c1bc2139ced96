// The simulator's constant tables against the rules they follow, and its
// command line.
#include <gtest/gtest.h>

#include <cstring>
#include <set>

#include "sim/CommandLine.h"
#include "sim/CursorShape.h"
#include "sim/Font5x7.h"
#include "sim/HidUsage.h"

namespace {

TEST(SimFont, GlyphsAreSortedWellFormedDistinctAndCoverWhatTheConsoleWrites) {
    std::set<std::string> shapes;
    // Every glyph must be greater than the one before it, which rules out duplicates as well as
    // disorder. Starting at 0 lets any positive character come first.
    char previous = 0;
    for (const sim::Glyph& g : sim::FontGlyphs()) {
        EXPECT_GT(g.ch, previous);
        previous = g.ch;
        // The rows joined into one string serve as the key that tells whether two glyphs look
        // alike.
        std::string all;
        for (const char* row : g.rows) {
            ASSERT_EQ(std::strlen(row), static_cast<size_t>(sim::kGlyphWidth)) << g.ch;
            // strspn counts the leading characters that belong to the set, so a count equal to the
            // width means the row holds nothing but # and dots.
            EXPECT_EQ(std::strspn(row, "#."), static_cast<size_t>(sim::kGlyphWidth)) << g.ch;
            all += row;
        }
        EXPECT_TRUE(shapes.insert(all).second) << "two characters look the same: " << g.ch;
    }
    // All printable ASCII characters except the space. Lower-case letters pass by sharing the
    // glyph of their capital, as the check for q shows.
    for (char ch = '!'; ch <= '~'; ++ch) EXPECT_NE(sim::FindGlyph(ch), nullptr) << ch;
    EXPECT_EQ(sim::FindGlyph('q'), sim::FindGlyph('Q'));
    // The space has no glyph, so callers of FindGlyph have to be ready for a null pointer.
    EXPECT_EQ(sim::FindGlyph(' '), nullptr);
}

TEST(SimHid, UsagesFollowTheKeyboardPage) {
    for (uint32_t u = sim::hid::kA; u <= sim::hid::kZ; ++u) {
        EXPECT_EQ(sim::hid::UsageChar(u, false), static_cast<char>('a' + (u - sim::hid::kA)));
        EXPECT_EQ(sim::hid::UsageChar(u, true), static_cast<char>('A' + (u - sim::hid::kA)));
    }
    // The digit keys run from 1 to 9 with 0 after them, unlike ASCII where 0 comes first. The loop
    // therefore stops before k0, which is checked by itself.
    for (uint32_t u = sim::hid::k1; u < sim::hid::k0; ++u)
        EXPECT_EQ(sim::hid::UsageChar(u, false), static_cast<char>('1' + (u - sim::hid::k1)));
    EXPECT_EQ(sim::hid::UsageChar(sim::hid::k0, false), '0');
    EXPECT_EQ(sim::hid::UsageChar(sim::hid::kSpace, false), ' ');
    EXPECT_EQ(sim::hid::UsageChar(0x38, true), '?');
    // Values below the letters, keys that type no character and a value far out of range all give
    // 0, which callers can take as "nothing to type".
    for (uint32_t u : {0u, 3u, sim::hid::kEnter, sim::hid::kBackspace, 0x39u, 0xE1u, 0xFFFFu})
        EXPECT_EQ(sim::hid::UsageChar(u, false), 0) << u;
}

TEST(SimCursor, ArrowUsesOnlyTheThreeColoursOfItsType) {
    int opaque = 0;
    for (uint16_t v : sim::CursorShape()) {
        EXPECT_TRUE(v == sim::kCursorBlack || v == sim::kCursorWhite || v == sim::kCursorTransparent);
        // The comparison adds 1 for each pixel that is drawn.
        opaque += v != sim::kCursorTransparent;
    }
    // A lower bound only, so that an almost empty shape fails while the drawing itself may change.
    EXPECT_GT(opaque, 40);
    EXPECT_EQ(sim::CursorShape()[0], sim::kCursorBlack);  // the hot spot is drawn
}

struct CommandCase {
    std::vector<std::string> args;
    bool ok;
};

TEST(SimCommandLine, OptionsAndTheirLimits) {
    // Limits are tried from both sides where it matters: a frame cycle of 1 or 64 passes, 0 or 65
    // fails. A port of 65536 is one above the highest, 256 does not fit in a byte, and the long
    // user name has 27 characters.
    const CommandCase cases[] = {
        {{}, true},
        {{"--port", "0", "--once", "--frames", "3"}, true},
        {{"--port", "65536"}, false},
        {{"--port"}, false},
        {{"--cursor-mode", "2"}, false},
        {{"--size", "640x480"}, true},
        {{"--size", "640"}, false},
        {{"--config", "1,2,3"}, false},
        {{"--config", "1,2,3,256"}, false},
        {{"--language", "1,2,3"}, false},
        {{"--password", "x"}, false},  // only ever from the setting
        {{"--user", "a-name-longer-than-24-bytes"}, false},
        {{"--keepalive", "0"}, false},
        {{"--exit-after-seconds", "1.5"}, true},
        {{"--frame-cycle", "1"}, true},
        {{"--frame-cycle", "64"}, true},
        {{"--frame-cycle", "0"}, false},
        {{"--frame-cycle", "65"}, false},
        {{"--frame-cycle"}, false},
        {{"--mark-frames", "120"}, true},
        {{"--mark-frames", "0"}, false},
        {{"--synthetic", "photo", "--size", "64x48"}, true},
        {{"--synthetic", "photo", "--image", "a.png"}, false},  // two pictures
    };
    for (const CommandCase& c : cases) {
        std::string joined;
        for (const auto& a : c.args) joined += a + " ";
        SCOPED_TRACE(joined);
        // Fresh options for each case, so that a value set by one command line cannot influence
        // the next.
        sim::SimOptions o;
        std::string error;
        // The null pointer stands for a password setting that is absent, which alone is no error:
        // the empty command line passes.
        EXPECT_EQ(sim::ParseCommandLine(c.args, nullptr, o, error), c.ok) << error;
    }
    sim::SimOptions o;
    std::string error;
    // The password comes in as the second argument, beside the options and not among them.
    ASSERT_TRUE(sim::ParseCommandLine({"--user", "root", "--config", "4,3,2,1", "--language", "7,8", "--long-language",
                                       "--privilege", "2,5", "--security-types", "1,2"},
                                      "pw", o, error));
    EXPECT_EQ(o.config.user, "root");
    EXPECT_EQ(o.config.password, "pw");
    EXPECT_EQ(o.config.viewerConfig, (std::array<uint8_t, 4>{4, 3, 2, 1}));
    EXPECT_EQ(o.config.language[1], 8u);
    EXPECT_TRUE(o.config.longLanguage);
    EXPECT_EQ(o.config.privilegeStatus, 5u);
    EXPECT_EQ(o.config.securityTypes, (std::vector<uint8_t>{1, 2}));
    // The setting has the same limit as an option would: this one is 31 characters long. Only the
    // return value is checked, so reusing o does no harm.
    EXPECT_FALSE(sim::ParseCommandLine({}, "a-password-longer-than-24-bytes", o, error));
}

}  // namespace
