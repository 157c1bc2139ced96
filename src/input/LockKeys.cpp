/*
 * Tracks whether Caps Lock, Num Lock and Scroll Lock are on locally, and flips, saves and restores
 * them, through synthesised key presses in the KeyState flavor and through the console LED byte
 * otherwise. MarkKey refreshes the status words and marks the key code from them. On the console,
 * Toggle records the byte it wrote in the shared state, and the next MarkKey works from that
 * record, then clears it. Restore changes nothing unless SaveLocal has run before it.
 */
#include "input/LockKeys.h"

#include <cstdio>

namespace lockkeys {

namespace {

// A toggle variable holds the LED byte its own toggle wrote, or kNoToggle;
// the lock counts as on when its own bit is set in such a byte.
int LockOnIn(int written, uint8_t bit) { return written >= 0 && written <= kLockBits && (written & bit) != 0; }

constexpr unsigned long kPress = platform::kKeyEventExtended;
constexpr unsigned long kRelease = platform::kKeyEventExtended | platform::kKeyEventKeyUp;

}  // namespace

// Drops everything above the low byte, so that higher bits do not upset the callers' tests for 1:
// 0x8001 gives 1.
int LockKeys::KeyStateByte(int virtualKey) { return leds_.GetKeyState(virtualKey) & 0xFF; }

void LockKeys::PressAndRelease(int virtualKey) {
    leds_.KeybdEvent(static_cast<uint8_t>(virtualKey), platform::kLockScanCode, kPress, 0);
    leds_.KeybdEvent(static_cast<uint8_t>(virtualKey), platform::kLockScanCode, kRelease, 0);
}

void LockKeys::ReadLocal() {
    if (flavor_ == platform::LockKeysFlavor::KeyState) {
        if (KeyStateByte(platform::kVkNumLock) != 0) s_.numLock_status = 1;
        if (KeyStateByte(platform::kVkCapital) != 0) s_.capsLock_status = 1;
        if (KeyStateByte(platform::kVkScroll) != 0) s_.scrollLock_status = 1;
        return;
    }
    int fd = leds_.OpenReadOnly();
    if (fd < 0) return;
    // Starting at 0 means a GetLed that writes nothing leaves the statuses alone.
    uint8_t byte = 0;
    leds_.GetLed(fd, &byte);
    if (byte & kScrollBit) s_.scrollLock_status = 1;
    if (byte & kNumBit) s_.numLock_status = 1;
    if (byte & kCapsBit) s_.capsLock_status = 1;
    leds_.Close(fd);
}

// If Toggle recorded 6 for Caps Lock, bit 4 is set and the lock counts as on; a recorded 2 means
// it was switched off, and 8 (kNoToggle) fails the range test.
void LockKeys::RefreshFromToggles() {
    // The console may not show a toggle yet, so the bytes the toggles wrote
    // are trusted instead; a lock not toggled counts as off.
    int caps = LockOnIn(s_.linux_Caps, kCapsBit);
    s_.capsLock_status = caps;
    std::printf(caps ? "\ncapsLock_status = 1" : "\ncapsLock_status = 0");
    std::fflush(stdout);
    s_.scrollLock_status = LockOnIn(s_.linux_Scroll, kScrollBit);
    s_.numLock_status = LockOnIn(s_.linux_Num, kNumBit);
}

// Unlike ReadLocal, this also clears statuses. When the console cannot be opened they keep their
// last values, and MarkKey goes by those.
void LockKeys::RefreshFromConsole() {
    int fd = leds_.OpenReadOnly();
    if (fd < 0) return;
    uint8_t byte = 0;
    leds_.GetLed(fd, &byte);
    s_.scrollLock_status = (byte & kScrollBit) ? 1 : 0;
    s_.numLock_status = (byte & kNumBit) ? 1 : 0;
    s_.capsLock_status = (byte & kCapsBit) ? 1 : 0;
    leds_.Close(fd);
}

void LockKeys::RefreshFromKeyState() {
    s_.numLock_status = KeyStateByte(platform::kVkNumLock) == 1 ? 1 : 0;
    s_.capsLock_status = KeyStateByte(platform::kVkCapital) == 1 ? 1 : 0;
    s_.scrollLock_status = KeyStateByte(platform::kVkScroll) == 1 ? 1 : 0;
}

int LockKeys::MarkKey(int keyCode) {
    if (flavor_ == platform::LockKeysFlavor::KeyState) {
        RefreshFromKeyState();
    } else if (s_.linux_LEDstate != 0) {
        RefreshFromToggles();
    } else {
        RefreshFromConsole();
    }
    // Starting at 1 lets codes that are not lock keys through unmarked. With Caps Lock off, 57
    // (0x39) becomes 0xFF39.
    int status = 1;
    if (keyCode == kCapsLockKey) status = s_.capsLock_status;
    if (keyCode == kScrollLockKey) status = s_.scrollLock_status;
    if (keyCode == kNumLockKey) status = s_.numLock_status;
    if (status != 1) keyCode |= kOffMark;
    // This has to follow the refresh, which reads these words; afterwards MarkKey reads the
    // console again until the next Toggle.
    if (flavor_ == platform::LockKeysFlavor::Console) {
        s_.linux_Caps = kNoToggle;
        s_.linux_Num = kNoToggle;
        s_.linux_Scroll = kNoToggle;
        s_.linux_LEDstate = 0;
    }
    return keyCode;
}

void LockKeys::Toggle(int keyCode) {
    if (flavor_ == platform::LockKeysFlavor::KeyState) {
        if (keyCode == kCapsLockKey) PressAndRelease(platform::kVkCapital);
        if (keyCode == kScrollLockKey) PressAndRelease(platform::kVkScroll);
        if (keyCode == kNumLockKey) PressAndRelease(platform::kVkNumLock);
        return;
    }
    int current = kNoToggle;
    int fd = leds_.OpenReadOnly();
    if (fd >= 0) {
        uint8_t byte = 0;
        leds_.GetLed(fd, &byte);
        current = byte;
        leds_.Close(fd);
    }
    // The write handle is opened only after a successful read, since the new byte is derived from
    // the current one.
    int rw = current != kNoToggle ? leds_.OpenReadWrite() : -1;
    if (rw >= 0 && current >= 0 && current <= kLockBits) {
        struct Lock {
            int key;
            uint8_t bit;
            std::atomic<int>& written;
        };
        Lock locks[] = {{kCapsLockKey, kCapsBit, s_.linux_Caps},
                        {kScrollLockKey, kScrollBit, s_.linux_Scroll},
                        {kNumLockKey, kNumBit, s_.linux_Num}};
        for (Lock& lock : locks) {
            if (lock.key != keyCode) continue;
            // XOR flips one lock and keeps the other two: 2 (Num on) with Caps toggled gives 6,
            // and a second toggle gives 2 again. With current limited to 0..7, the result cannot
            // collide with kNoToggle.
            int next = current ^ lock.bit;
            leds_.SetLed(rw, static_cast<unsigned long>(next));
            lock.written = next;
        }
    }
    if (rw >= 0) leds_.Close(rw);
    s_.linux_LEDstate = 1;
}

int LockKeys::SaveLocal() {
    if (flavor_ == platform::LockKeysFlavor::KeyState) {
        int caps = KeyStateByte(platform::kVkCapital);
        int num = KeyStateByte(platform::kVkNumLock);
        int scroll = KeyStateByte(platform::kVkScroll);
        s_.capsLock_LEDorig = caps;
        s_.numLock_LEDorig = num;
        s_.scrollLock_LEDorig = scroll;
        return (caps == 1 ? kCapsBit : 0) + (num == 1 ? kNumBit : 0) + (scroll == 1 ? kScrollBit : 0);
    }
    int fd = leds_.OpenReadOnly();
    if (fd < 0) return 0;
    uint8_t byte = 0;
    leds_.GetLed(fd, &byte);
    leds_.Close(fd);
    // The whole byte is kept for Restore, while the caller gets only the three lock bits.
    s_.linux_LEDorig = byte;
    return byte & kLockBits;
}

void LockKeys::Restore() {
    if (flavor_ == platform::LockKeysFlavor::KeyState) {
        struct Saved {
            std::atomic<int>& value;
            int virtualKey;
        };
        Saved saved[] = {{s_.capsLock_LEDorig, platform::kVkCapital},
                         {s_.numLock_LEDorig, platform::kVkNumLock},
                         {s_.scrollLock_LEDorig, platform::kVkScroll}};
        for (Saved& k : saved) {
            int was = k.value;
            // A press flips the lock, so it is sent only where the present state differs from the
            // saved one; a lock already in its saved state would be turned the wrong way.
            if (was != kNoKeyState && was != KeyStateByte(k.virtualKey)) PressAndRelease(k.virtualKey);
        }
        for (Saved& k : saved) k.value = kNoKeyState;
        return;
    }
    uint8_t orig = s_.linux_LEDorig;
    if (orig != kNothingSaved) {
        int fd = leds_.OpenReadWrite();
        if (fd >= 0) {
            leds_.SetLed(fd, orig);
            leds_.Close(fd);
        }
    }
    // Forgotten even when the console could not be opened, so another Restore writes nothing until
    // SaveLocal has run again.
    s_.linux_LEDorig = kNothingSaved;
}

}  // namespace lockkeys
