#include "bridge/Input.h"

#include <algorithm>

#include "bridge/KeyMap.h"

namespace bridge {

void ClientInput::KeyEvent(bool down, uint32_t keysym) {
    const uint8_t usage = UsageOfKeysym(keysym);
    if (usage == 0) return;
    if (down) {
        // Auto-repeat sends more presses of a held key; each goes through.
        held_.insert(usage);
        out_.Key(usage, true);
        return;
    }
    if (held_.erase(usage) == 0) return;
    out_.Key(usage, false);
}

void ClientInput::PointerEvent(int mask, int x, int y, int screenWidth, int screenHeight) {
    mask &= 0xFF;
    const int pressed = mask & ~lastMask_;
    lastMask_ = mask;
    if (screenWidth <= 0 || screenHeight <= 0) return;
    x = std::clamp(x, 0, screenWidth - 1);
    y = std::clamp(y, 0, screenHeight - 1);
    // The wheel buttons count on their press; the controller gets each step
    // as one click of its own (the library presses and releases it).
    int wheel = 0;
    if (pressed & kWheelUp) wheel -= 1;
    if (pressed & kWheelDown) wheel += 1;
    const int buttons = mask & (kButtonLeft | kButtonMiddle | kButtonRight | kWheelLeft | kWheelRight);
    out_.Pointer(x, y, buttons, wheel);
}

void ClientInput::ReleaseAll() {
    for (auto it = held_.rbegin(); it != held_.rend(); ++it) out_.Key(*it, false);
    held_.clear();
}

}  // namespace bridge
