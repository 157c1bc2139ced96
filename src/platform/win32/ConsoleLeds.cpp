// The Windows lock keys: their toggle state and synthesized presses. There
// is no console device to open.
#include "platform/ConsoleLeds.h"

#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>

namespace platform {

namespace {

class WindowsKeyLeds final : public ConsoleLeds {
public:
    int OpenReadOnly() override { return -1; }
    int OpenReadWrite() override { return -1; }
    bool GetLed(int, uint8_t*) override { return false; }
    bool SetLed(int, unsigned long) override { return false; }
    void Close(int) override {}
    short GetKeyState(int virtualKey) override { return ::GetKeyState(virtualKey); }
    void KeybdEvent(uint8_t virtualKey, uint8_t scanCode, unsigned long flags, unsigned long extraInfo) override {
        ::keybd_event(virtualKey, scanCode, static_cast<DWORD>(flags), static_cast<ULONG_PTR>(extraInfo));
    }
};

}  // namespace

ConsoleLeds& SystemConsoleLeds() {
    static WindowsKeyLeds leds;
    return leds;
}

}  // namespace platform
