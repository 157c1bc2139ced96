// The built-in desktop: a console window whose log scrolls, a prompt line
// that shows what the viewer types, a blinking text cursor, a clock and the
// last pointer position in a top bar, and a small window that moves across
// the lower part of the screen. All of it follows simulated time, so a test
// that calls advance() gets the same pictures every run.
#pragma once
#include <deque>
#include <mutex>
#include <string>

#include "sim/FrameSource.h"

namespace sim {

struct PointerState {
    int x = 0;
    int y = 0;
    int buttons = 0;
    int events = 0;
};

class ConsoleSource : public FrameSource {
public:
    ConsoleSource(int width, int height);

    int width() const override { return width_; }
    int height() const override { return height_; }
    void advance(double seconds) override;
    Snapshot snapshot() override;
    uint64_t version() const override;
    void keyEvent(uint32_t usage, bool down) override;
    void pointerEvent(int x, int y, int buttons) override;

    // What the prompt line holds now, and the log lines (oldest first).
    std::string typedText() const;
    std::deque<std::string> lines() const;
    PointerState pointer() const;

    // Seconds between two log lines; 0 stops the scrolling.
    void setLinePeriod(double seconds);
    // Stops the clock, the blinking and the moving window, so that only
    // input changes the picture.
    void freeze(bool frozen);

    static constexpr int kCellWidth = 12;
    static constexpr int kCellHeight = 18;
    static constexpr int kBarHeight = 24;

private:
    void appendLine(std::string line);
    void render(Picture& p) const;
    void renderLocked();

    const int width_;
    const int height_;
    mutable std::mutex mu_;
    double now_ = 0;
    double linePeriod_ = 1.0;
    double nextLine_ = 1.0;
    int lineNumber_ = 0;
    bool frozen_ = false;
    bool shift_ = false;
    bool caps_ = false;
    std::string typed_;
    std::deque<std::string> lines_;
    PointerState pointer_;
    Picture picture_;
    Picture lastSnapshot_;
    bool first_ = true;
    uint64_t version_ = 0;
};

// Draws `text` with the 5 x 7 font scaled by `scale`, clipped to the picture.
void PaintText(Picture& p, int x, int y, const std::string& text, uint32_t colour, int scale);

}  // namespace sim
