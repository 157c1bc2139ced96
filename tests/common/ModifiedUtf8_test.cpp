/*
 * Checks the conversion of host strings in modified UTF-8 to UTF-16 and UTF-8, then the opening of
 * files under such names. One table drives both conversions, with nullopt as the expected result
 * of a refused string. The last test creates a real file in a temporary directory and looks it up
 * by its Unicode name.
 */
#include "common/ModifiedUtf8.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <ostream>

#include "TempDir.h"
#include "platform/File.h"

namespace {

struct Case {
    const char* name;
    std::string host;                       // modified UTF-8 as the host gives it
    std::optional<std::u16string> units;
    // Kept apart from `units` because a lone surrogate is a valid UTF-16 unit with no UTF-8 form,
    // so one input can pass the first conversion and fail the second.
    std::optional<std::string> utf8;
};

void PrintTo(const Case& c, std::ostream* os) { *os << c.name; }

const Case kCases[] = {
    {"Ascii", "rec/a.bin", u"rec/a.bin", "rec/a.bin"},
    {"TwoAndThreeByteForms", "\xC3\xA9\xE2\x82\xAC", u"\u00E9\u20AC", "\xC3\xA9\xE2\x82\xAC"},
    // U+1F600 as the host sends it: two surrogates of three bytes each.
    {"SupplementaryAsSurrogatePair", "x\xED\xA0\xBD\xED\xB8\x80", u"x\U0001F600", "x\xF0\x9F\x98\x80"},
    {"NulWouldCutTheName", "a\xC0\x80.rec", std::nullopt, std::nullopt},
    {"FourByteFormIsNotModifiedUtf8", "\xF0\x9F\x98\x80", std::nullopt, std::nullopt},
    {"OverlongTwoByteForm", "\xC1\x81", std::nullopt, std::nullopt},
    {"TruncatedSequence", "ab\xE2\x82", std::nullopt, std::nullopt},
    {"StrayContinuation", "\x80", std::nullopt, std::nullopt},
    {"UnpairedSurrogateHasNoUtf8", "\xED\xA0\xBD", u"\xD83D", std::nullopt},
};

class HostPath : public ::testing::TestWithParam<Case> {};

TEST_P(HostPath, Converted) {
    const Case& c = GetParam();
    EXPECT_EQ(mutf8::ToUtf16(c.host), c.units);
    EXPECT_EQ(mutf8::ToUtf8(c.host), c.utf8);
}

INSTANTIATE_TEST_SUITE_P(Table, HostPath, ::testing::ValuesIn(kCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(OpenFile, HostNameBeyondTheBasicPlaneReachesTheSystemWhole) {
    TempDir dir;
    // Joined by hand: a narrow file-system path would recode the bytes on Windows.
    std::string host = dir.path().string() + "/x\xED\xA0\xBD\xED\xB8\x80.rec";
    FILE* f = platform::OpenFile(host.c_str(), "wb");
    ASSERT_NE(f, nullptr);
    std::fclose(f);
    EXPECT_TRUE(std::filesystem::exists(dir.path() / std::filesystem::path(u8"x\U0001F600.rec")));
    // The literal is split because a hex escape takes every hex digit after it, and would swallow
    // the b. The name must be refused whole: cut at the encoded NUL, it would create "a".
    EXPECT_EQ(platform::OpenFile((dir.path().string() + "/a\xC0\x80" "b").c_str(), "wb"), nullptr);
    EXPECT_FALSE(std::filesystem::exists(dir.path() / "a"));
}

}  // namespace
