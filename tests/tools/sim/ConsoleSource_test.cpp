// The built-in console desktop follows simulated time and its input, and
// reports as changed only what really changed.
#include <gtest/gtest.h>

#include "sim/ConsoleSource.h"

namespace {

constexpr int kWidth = 640;
constexpr int kHeight = 480;

bool AllWithin(const std::vector<sim::Rect>& damage, const sim::Rect& band) {
    for (const sim::Rect& r : damage)
        if (!r.intersects(band)) return false;
    return true;
}

TEST(SimConsole, TheWindowMovesTheClockTicksAndTheLogScrolls) {
    sim::ConsoleSource c(kWidth, kHeight);
    const sim::Snapshot first = c.snapshot();
    ASSERT_EQ(first.damage.size(), 1u);  // everything, the first time
    const size_t startLines = c.lines().size();

    // A fifth of a second: only the moving window's band changes.
    c.advance(0.2);
    const sim::Snapshot moved = c.snapshot();
    ASSERT_FALSE(moved.damage.empty());
    const sim::Rect windowBand{0, kHeight - 16 - 96 - 8 - 16, kWidth, 96 + 32};
    EXPECT_TRUE(AllWithin(moved.damage, windowBand));
    EXPECT_EQ(c.lines().size(), startLines);

    // A second: a log line, and the clock in the top bar.
    c.advance(1.0);
    const sim::Snapshot ticked = c.snapshot();
    EXPECT_EQ(c.lines().size(), startLines + 1);
    EXPECT_NE(c.lines().back().find("EVENT 1"), std::string::npos);
    bool bar = false;
    for (const sim::Rect& r : ticked.damage) bar = bar || r.intersects({0, 0, kWidth, sim::ConsoleSource::kBarHeight});
    EXPECT_TRUE(bar);

    // Minutes later the log has scrolled: it holds what fits, newest last.
    c.advance(300.0);
    const auto lines = c.lines();
    EXPECT_LT(lines.size(), 300u);
    EXPECT_NE(lines.front(), "MOVANI-SIM CONSOLE READY");
    EXPECT_NE(lines.back().find("EVENT 300"), std::string::npos);

    // The same time gives the same picture: nothing changes, nothing is reported.
    c.snapshot();
    c.advance(300.0);
    EXPECT_TRUE(c.snapshot().damage.empty());
}

TEST(SimConsole, FrozenItChangesOnlyWithInput) {
    sim::ConsoleSource c(kWidth, kHeight);
    c.freeze(true);
    c.snapshot();
    c.advance(10.0);
    EXPECT_TRUE(c.snapshot().damage.empty());
    c.pointerEvent(12, 34, 1);
    const sim::Snapshot s = c.snapshot();
    EXPECT_TRUE(AllWithin(s.damage, {0, 0, kWidth, sim::ConsoleSource::kBarHeight}));
    EXPECT_FALSE(s.damage.empty());
    EXPECT_EQ(c.pointer().x, 12);
    EXPECT_EQ(c.pointer().buttons, 1);
}

TEST(SimConsole, TypingStopsAtItsLimitAndBackspaceOnAnEmptyLineIsHarmless) {
    sim::ConsoleSource c(kWidth, kHeight);
    c.keyEvent(0x2A, true);  // Backspace
    EXPECT_EQ(c.typedText(), "");
    for (int i = 0; i < 500; ++i) c.keyEvent(0x04, true);
    EXPECT_EQ(c.typedText().size(), 200u);
    // Releases and unknown usages type nothing.
    c.keyEvent(0x05, false);
    c.keyEvent(0x65, true);
    EXPECT_EQ(c.typedText().size(), 200u);
}

}  // namespace
