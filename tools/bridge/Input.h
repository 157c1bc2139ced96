// One VNC client's keyboard and pointer, turned into the controller's key and
// pointer events: keysyms become HID usages, each press is remembered so that
// a release without a press is dropped and a leaving client lets go of what
// it holds, and the RFB button mask becomes buttons and wheel steps.
#pragma once
#include <cstdint>
#include <set>

namespace bridge {

// Where the events go (the session); called from the clients' threads.
class ConsoleInput {
public:
    virtual ~ConsoleInput() = default;
    virtual void Key(int usage, bool down) = 0;
    // `wheel` as the library's host gives it: negative steps away from the user.
    virtual void Pointer(int x, int y, int buttons, int wheel) = 0;
};

// RFB button mask bits.
inline constexpr int kButtonLeft = 1;
inline constexpr int kButtonMiddle = 2;
inline constexpr int kButtonRight = 4;
inline constexpr int kWheelUp = 8;      // button 4
inline constexpr int kWheelDown = 16;   // button 5
inline constexpr int kWheelLeft = 32;   // button 6
inline constexpr int kWheelRight = 64;  // button 7

// Not thread-safe: one client's events arrive on that client's thread.
class ClientInput {
public:
    explicit ClientInput(ConsoleInput& out) : out_(out) {}

    void KeyEvent(bool down, uint32_t keysym);
    // Coordinates are clamped to the screen; nothing is sent before the
    // screen has a size.
    void PointerEvent(int mask, int x, int y, int screenWidth, int screenHeight);
    // Releases every key this client holds, in reverse order of usage.
    void ReleaseAll();

    const std::set<uint8_t>& held() const { return held_; }

private:
    ConsoleInput& out_;
    std::set<uint8_t> held_;
    int lastMask_ = 0;
};

}  // namespace bridge
