// No console and no key state: the lock words alone decide, and a test or
// fuzzer never touches the machine's LEDs. Safe from any thread.
#pragma once
#include "platform/ConsoleLeds.h"

class NoConsoleLeds final : public platform::ConsoleLeds {
public:
    int OpenReadOnly() override { return -1; }
    int OpenReadWrite() override { return -1; }
    bool GetLed(int, uint8_t*) override { return false; }
    bool SetLed(int, unsigned long) override { return false; }
    void Close(int) override {}
    short GetKeyState(int) override { return 0; }
    void KeybdEvent(uint8_t, uint8_t, unsigned long, unsigned long) override {}
};
