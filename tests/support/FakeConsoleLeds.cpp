/*
 * Answers LED and key requests from in-memory state and notes each one. Both kinds of open draw
 * descriptors from one rising sequence, and the LED and close calls ignore which descriptor they
 * get.
 */
#include "FakeConsoleLeds.h"

int FakeConsoleLeds::OpenReadOnly() {
    ++readOnlyOpens;
    if (openFails) {
        // A refused open counts here and in the open totals, so allClosed() can subtract it: 2
        // opens with 1 refused need 1 close.
        ++failedOpens_;
        return -1;
    }
    return nextFd_++;
}

int FakeConsoleLeds::OpenReadWrite() {
    ++readWriteOpens;
    if (openFails) {
        ++failedOpens_;
        return -1;
    }
    return nextFd_++;
}

bool FakeConsoleLeds::GetLed(int, uint8_t* out) {
    *out = leds;
    return true;
}

bool FakeConsoleLeds::SetLed(int, unsigned long value) {
    ledWrites.push_back(value);
    // Keeps the low byte only: 0x107 is recorded whole but leaves `leds` at 7.
    leds = static_cast<uint8_t>(value);
    return true;
}

void FakeConsoleLeds::Close(int) { ++closes; }

short FakeConsoleLeds::GetKeyState(int virtualKey) {
    auto it = keyState.find(virtualKey);
    return it == keyState.end() ? 0 : it->second;
}

void FakeConsoleLeds::KeybdEvent(uint8_t virtualKey, uint8_t scanCode, unsigned long flags, unsigned long extraInfo) {
    keyEvents.push_back({virtualKey, scanCode, flags, extraInfo});
    // A key without an entry starts at 0, so its first release gives 1 and its second 0; a press
    // changes nothing.
    if (flags & platform::kKeyEventKeyUp) keyState[virtualKey] = static_cast<short>(keyState[virtualKey] ^ 1);
}
