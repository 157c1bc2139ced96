// The local lock keys (Caps Lock, Num Lock, Scroll Lock) seen from the
// library: read at start, consulted for every key sent, toggled, saved and
// restored for the host. The words belong to the session; this code gets
// them by reference so it runs, and is tested, without a host.
#pragma once
#include <atomic>
#include <cstdint>

#include "platform/ConsoleLeds.h"

namespace lockkeys {

// USB HID usages of the lock keys.
inline constexpr int kCapsLockKey = 57;
inline constexpr int kScrollLockKey = 71;
inline constexpr int kNumLockKey = 83;
// Lock bits, those of the console LED byte.
inline constexpr uint8_t kScrollBit = 1;
inline constexpr uint8_t kNumBit = 2;
inline constexpr uint8_t kCapsBit = 4;
inline constexpr uint8_t kLockBits = 7;
// A lock key sent while that lock is off locally carries this mark.
inline constexpr int kOffMark = 0xFF00;
// Console sentinels: no toggle recorded, nothing saved.
inline constexpr int kNoToggle = 8;
inline constexpr uint8_t kNothingSaved = 8;
// Key-state sentinel: nothing saved for that key.
inline constexpr int kNoKeyState = -1;

// The lock words at their load values.
struct LockKeyState {
    std::atomic<int> capsLock_status{0};
    std::atomic<int> numLock_status{0};
    std::atomic<int> scrollLock_status{0};
    std::atomic<uint8_t> linux_LEDstate{0};
    std::atomic<int> linux_Caps{kNoToggle};
    std::atomic<int> linux_Num{kNoToggle};
    std::atomic<int> linux_Scroll{kNoToggle};
    std::atomic<uint8_t> linux_LEDorig{kNothingSaved};
    std::atomic<int> capsLock_LEDorig{kNoKeyState};
    std::atomic<int> numLock_LEDorig{kNoKeyState};
    std::atomic<int> scrollLock_LEDorig{kNoKeyState};
};

class LockKeys {
public:
    LockKeys(LockKeyState& state, platform::ConsoleLeds& leds,
             platform::LockKeysFlavor flavor = platform::kLockKeysFlavor)
        : s_(state), leds_(leds), flavor_(flavor) {}

    // Start of a viewer: a lock found on sets its status; one found off
    // leaves it as it was.
    void ReadLocal();
    // Refreshes the statuses and returns `keyCode`, marked when it is a lock
    // key whose lock is off locally. Consumes the toggles made since the last key.
    int MarkKey(int keyCode);
    // Flips the local lock of a lock key; other codes change nothing.
    void Toggle(int keyCode);
    // The local lock bits; saves the local state for Restore.
    int SaveLocal();
    // Puts the saved state back and forgets it.
    void Restore();

private:
    void RefreshFromConsole();
    void RefreshFromToggles();
    void RefreshFromKeyState();
    int KeyStateByte(int virtualKey);
    void PressAndRelease(int virtualKey);

    LockKeyState& s_;
    platform::ConsoleLeds& leds_;
    platform::LockKeysFlavor flavor_;
};

}  // namespace lockkeys
