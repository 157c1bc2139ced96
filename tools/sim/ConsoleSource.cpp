/*
 * Keeps a small simulated desktop and repaints all of it whenever time or input changes its state.
 * Each public method that touches this state takes mu_ first; appendLine, render and renderLocked
 * do not lock and rely on their caller. A repaint raises the version, which lets a reader see that
 * there is something new before it calls snapshot(). A snapshot copies the picture and reports the
 * damage since the snapshot before it.
 */
#include "sim/ConsoleSource.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "sim/Font5x7.h"
#include "sim/HidUsage.h"

namespace sim {
namespace {

constexpr uint32_t kDesktop = 0x204060;
constexpr uint32_t kBar = 0x303030;
constexpr uint32_t kBarText = 0xF0F0F0;
constexpr uint32_t kConsole = 0x000000;
constexpr uint32_t kConsoleText = 0x33FF66;
constexpr uint32_t kPromptText = 0xFFFF66;
constexpr uint32_t kWindow = 0xC0C0C0;
constexpr uint32_t kTitle = 0x2050C0;
constexpr uint32_t kTitleText = 0xFFFFFF;
constexpr int kMargin = 16;
constexpr int kWindowWidth = 160;
constexpr int kWindowHeight = 96;
constexpr double kWindowSpeed = 48.0;  // pixels a second
constexpr int kClockStart = 12 * 3600;
constexpr size_t kMaxTyped = 200;
constexpr const char* kPrompt = "SIM> ";

// The damage between two pictures as one rectangle per changed 16 x 16 block.
std::vector<Rect> Diff(const Picture& now, const Picture& before) {
    std::vector<Rect> out;
    constexpr int kBlock = 16;
    // Block positions become pixels: column 3, row 2 gives a rectangle at 48,32.
    for (const Block& b : ChangedBlocks(now, &before, kBlock))
        out.push_back({b.column * kBlock, b.row * kBlock, kBlock, kBlock});
    return out;
}

}  // namespace

void PaintText(Picture& p, int x, int y, const std::string& text, uint32_t colour, int scale) {
    // One empty column separates glyphs. At scale 2 this is (5 + 1) * 2 = 12 pixels, which equals
    // kCellWidth, and the text cursor's position depends on that match.
    const int advance = (kGlyphWidth + 1) * scale;
    for (size_t i = 0; i < text.size(); ++i) {
        const Glyph* g = FindGlyph(text[i]);
        // A character without a glyph still takes up its cell, because the position comes from the
        // index `i`.
        if (g == nullptr) continue;
        const int gx = x + static_cast<int>(i) * advance;
        for (int r = 0; r < kGlyphHeight; ++r)
            for (int c = 0; c < kGlyphWidth; ++c)
                if (g->rows[r][c] == '#') p.fill({gx + c * scale, y + r * scale, scale, scale}, colour);
    }
}

ConsoleSource::ConsoleSource(int width, int height)
    : width_(width), height_(height), picture_(width, height) {
    // No lock is needed, as no other thread can reach the object during construction. The first
    // picture gets version 1.
    appendLine("MOVANI-SIM CONSOLE READY");
    renderLocked();
}

void ConsoleSource::appendLine(std::string line) {
    lines_.push_back(std::move(line));
    // The last row is kept for the prompt. At a height of 768 this is (768 - 24 - 32) / 18 - 1 =
    // 38 log lines; a very low picture still keeps one.
    const int rows = std::max(1, (height_ - kBarHeight - 2 * kMargin) / kCellHeight - 1);
    while (lines_.size() > static_cast<size_t>(rows)) lines_.pop_front();
}

void ConsoleSource::advance(double seconds) {
    std::lock_guard<std::mutex> g(mu_);
    // Time only moves forward; a repeated or earlier time changes nothing, not even the version.
    if (frozen_ || seconds <= now_) return;
    now_ = seconds;
    // Catches up after a jump: going from 0 to 3 seconds with a period of 1 adds three lines, each
    // stamped with the time it was due. The test for a positive period also prevents an endless
    // loop.
    while (linePeriod_ > 0 && nextLine_ <= now_) {
        char text[64];
        std::snprintf(text, sizeof text, "[%8.3f] EVENT %d: ALL SYSTEMS NOMINAL", nextLine_, ++lineNumber_);
        appendLine(text);
        nextLine_ += linePeriod_;
    }
    renderLocked();
}

void ConsoleSource::render(Picture& p) const {
    p.fill({0, 0, width_, height_}, kDesktop);
    // Top bar: name, clock, pointer.
    p.fill({0, 0, width_, kBarHeight}, kBar);
    const int t = kClockStart + static_cast<int>(now_);
    char bar[96];
    std::snprintf(bar, sizeof bar, "MOVANI-SIM  %02d:%02d:%02d  PTR %d,%d BTN %d", (t / 3600) % 24, (t / 60) % 60,
                  t % 60, pointer_.x, pointer_.y, pointer_.buttons);
    PaintText(p, 8, 5, bar, kBarText, 2);

    // Console: the log, then the prompt with the text cursor.
    const Rect console{kMargin, kBarHeight + kMargin, width_ - 2 * kMargin, height_ - kBarHeight - 2 * kMargin};
    p.fill(console, kConsole);
    int y = console.y + 4;
    for (const std::string& line : lines_) {
        PaintText(p, console.x + 6, y, line, kConsoleText, 2);
        y += kCellHeight;
    }
    const std::string prompt = kPrompt + typed_;
    PaintText(p, console.x + 6, y, prompt, kPromptText, 2);
    // Half-second phases: at 0.3 s the floor is 0 and the cursor shows, at 0.7 s it is 1 and the
    // cursor is hidden. A frozen console shows it steadily.
    const bool cursorOn = frozen_ || static_cast<long>(std::floor(now_ * 2)) % 2 == 0;
    if (cursorOn)
        p.fill({console.x + 6 + static_cast<int>(prompt.size()) * kCellWidth, y, kCellWidth - 2, kCellHeight - 4},
               kPromptText);

    // The moving window bounces between the margins of the lower third.
    const int travel = std::max(1, width_ - 2 * kMargin - kWindowWidth);
    // A triangle wave. At a width of 1024 `travel` is 832, so after 20 s `step` is 960, past the
    // turn, and the window is on its way back at 16 + 1664 - 960 = 720. The minimum of 1 for
    // `travel` avoids a modulo by zero.
    const int step = static_cast<int>(now_ * kWindowSpeed) % (2 * travel);
    const int wx = kMargin + (step < travel ? step : 2 * travel - step);
    const int wy = std::max(kBarHeight, height_ - kMargin - kWindowHeight - 8);
    p.fill({wx, wy, kWindowWidth, kWindowHeight}, kWindow);
    p.fill({wx, wy, kWindowWidth, 16}, kTitle);
    PaintText(p, wx + 4, wy + 4, "WINDOW", kTitleText, 1);
    p.fill({wx + 12, wy + 28, kWindowWidth - 24, 8}, 0x808080);
    p.fill({wx + 12, wy + 44, kWindowWidth - 48, 8}, 0x808080);
    p.fill({wx + 12, wy + 60, kWindowWidth - 36, 8}, 0x808080);
}

// The version rises with each repaint, even when the pixels come out the same.
void ConsoleSource::renderLocked() {
    render(picture_);
    ++version_;
}

uint64_t ConsoleSource::version() const {
    std::lock_guard<std::mutex> g(mu_);
    return version_;
}

Snapshot ConsoleSource::snapshot() {
    std::lock_guard<std::mutex> g(mu_);
    Snapshot s;
    s.picture = picture_;
    if (first_) {
        s.damage.push_back({0, 0, width_, height_});
        first_ = false;
    } else {
        // Damage is relative to the last call, whoever made it, so two readers sharing one source
        // would each miss the changes reported to the other.
        s.damage = Diff(picture_, lastSnapshot_);
    }
    lastSnapshot_ = picture_;
    return s;
}

void ConsoleSource::keyEvent(uint32_t usage, bool down) {
    std::lock_guard<std::mutex> g(mu_);
    const uint32_t u = usage & hid::kUsageMask;
    // Shift is handled before the release test below, because its release matters too. The other
    // keys act on the press alone.
    if (u == hid::kLeftShift || u == hid::kRightShift) {
        shift_ = down;
        return;
    }
    if (!down) return;
    if (u == hid::kCapsLock) {
        caps_ = !caps_;
    } else if (u == hid::kEnter) {
        appendLine(kPrompt + typed_);
        typed_.clear();
    } else if (u == hid::kBackspace) {
        if (!typed_.empty()) typed_.pop_back();
    } else {
        const bool letter = u >= hid::kA && u <= hid::kZ;
        // Caps lock applies to letters only, and shift reverses it: both together give lower case.
        const char ch = hid::UsageChar(u, letter ? shift_ != caps_ : shift_);
        if (ch != 0 && typed_.size() < kMaxTyped) typed_.push_back(ch);
    }
    renderLocked();
}

void ConsoleSource::pointerEvent(int x, int y, int buttons) {
    std::lock_guard<std::mutex> g(mu_);
    pointer_.x = x;
    pointer_.y = y;
    pointer_.buttons = buttons;
    ++pointer_.events;
    renderLocked();
}

std::string ConsoleSource::typedText() const {
    std::lock_guard<std::mutex> g(mu_);
    return typed_;
}

std::deque<std::string> ConsoleSource::lines() const {
    std::lock_guard<std::mutex> g(mu_);
    return lines_;
}

PointerState ConsoleSource::pointer() const {
    std::lock_guard<std::mutex> g(mu_);
    return pointer_;
}

void ConsoleSource::setLinePeriod(double seconds) {
    std::lock_guard<std::mutex> g(mu_);
    linePeriod_ = seconds;
    // Counts a full period from now, so turning the scrolling back on does not release a burst of
    // overdue lines.
    nextLine_ = now_ + seconds;
}

void ConsoleSource::freeze(bool frozen) {
    std::lock_guard<std::mutex> g(mu_);
    frozen_ = frozen;
    // Repaints at once because freezing may switch the text cursor on.
    renderLocked();
}

}  // namespace sim
