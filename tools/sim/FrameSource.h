// Where the simulator's desktop comes from: a picture of the current screen
// and the areas that changed since the last look, plus the input that the
// viewer sends to it. The session calls it from its own thread and tests
// drive it from theirs, so implementations lock what they share.
#pragma once
#include <cstdint>
#include <vector>

#include "sim/Picture.h"

namespace sim {

struct Snapshot {
    Picture picture;
    // Changed since the previous snapshot (the first one: everything).
    std::vector<Rect> damage;
};

class FrameSource {
public:
    virtual ~FrameSource() = default;
    virtual int width() const = 0;
    virtual int height() const = 0;
    // Moves animated content on to `seconds` since the session started.
    virtual void advance(double seconds) { (void)seconds; }
    virtual Snapshot snapshot() = 0;
    // Changes whenever the picture may have changed, so that a session
    // waiting for a change need not copy the picture to find out.
    virtual uint64_t version() const = 0;
    // A key event as the viewer sends it: a USB HID usage and the down flag.
    virtual void keyEvent(uint32_t usage, bool down) {
        (void)usage;
        (void)down;
    }
    virtual void pointerEvent(int x, int y, int buttons) {
        (void)x;
        (void)y;
        (void)buttons;
    }
};

}  // namespace sim
