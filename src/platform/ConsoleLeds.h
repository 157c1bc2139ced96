// The local lock-key LEDs. Linux reaches them through the console device
// and its LED requests; Windows through the key state and synthesized keys.
// The lock-key logic talks to this interface only, so tests can install a
// console of their own.
#pragma once
#include <cstdint>

namespace platform {

enum class LockKeysFlavor { Console, KeyState };

#ifdef _WIN32
inline constexpr LockKeysFlavor kLockKeysFlavor = LockKeysFlavor::KeyState;
#else
inline constexpr LockKeysFlavor kLockKeysFlavor = LockKeysFlavor::Console;
#endif

inline constexpr const char* kConsoleDevice = "/dev/tty0";
inline constexpr unsigned long kKdGetLed = 0x4B31;
inline constexpr unsigned long kKdSetLed = 0x4B32;

inline constexpr int kVkCapital = 0x14;
inline constexpr int kVkNumLock = 0x90;
inline constexpr int kVkScroll = 0x91;
inline constexpr uint8_t kLockScanCode = 0x45;
inline constexpr unsigned long kKeyEventExtended = 1;
inline constexpr unsigned long kKeyEventKeyUp = 2;

class ConsoleLeds {
public:
    virtual ~ConsoleLeds() = default;

    // Console: a descriptor of the console device, or -1.
    virtual int OpenReadOnly() = 0;
    virtual int OpenReadWrite() = 0;
    // KDGETLED into `leds`; false when the request failed.
    virtual bool GetLed(int fd, uint8_t* leds) = 0;
    // KDSETLED with the LED bits as a plain integer.
    virtual bool SetLed(int fd, unsigned long leds) = 0;
    virtual void Close(int fd) = 0;

    // Key state: GetKeyState and keybd_event.
    virtual short GetKeyState(int virtualKey) = 0;
    virtual void KeybdEvent(uint8_t virtualKey, uint8_t scanCode, unsigned long flags, unsigned long extraInfo) = 0;
};

// The machine's own LEDs.
ConsoleLeds& SystemConsoleLeds();
// The LEDs the library uses: the machine's unless a substitute is installed.
ConsoleLeds& ActiveConsoleLeds();
// Installs a substitute (not owned; null puts the machine's back) and returns
// the substitute it replaced, or null.
ConsoleLeds* SetConsoleLeds(ConsoleLeds* leds);

}  // namespace platform
