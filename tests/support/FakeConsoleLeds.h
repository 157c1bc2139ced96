// A console with given LEDs for the lock-key logic: it answers the LED
// requests from its own byte and key states, can be told to refuse opens,
// and records every open, close, LED write and synthesized key.
#pragma once
#include <cstdint>
#include <map>
#include <vector>

#include "platform/ConsoleLeds.h"

class FakeConsoleLeds : public platform::ConsoleLeds {
public:
    struct KeyEvent {
        uint8_t virtualKey;
        uint8_t scanCode;
        unsigned long flags;
        unsigned long extraInfo;
    };

    uint8_t leds = 0;
    bool openFails = false;
    // Key state words by virtual key; a synthesized release flips bit 0.
    std::map<int, short> keyState;

    int readOnlyOpens = 0;
    int readWriteOpens = 0;
    int closes = 0;
    std::vector<unsigned long> ledWrites;
    std::vector<KeyEvent> keyEvents;

    int open() const { return readOnlyOpens + readWriteOpens; }
    bool allClosed() const { return closes == open() - failedOpens_; }

    int OpenReadOnly() override;
    int OpenReadWrite() override;
    bool GetLed(int fd, uint8_t* out) override;
    bool SetLed(int fd, unsigned long value) override;
    void Close(int fd) override;
    short GetKeyState(int virtualKey) override;
    void KeybdEvent(uint8_t virtualKey, uint8_t scanCode, unsigned long flags, unsigned long extraInfo) override;

private:
    int failedOpens_ = 0;
    int nextFd_ = 100;
};

// Installs a fake console for the life of the scope.
class ScopedConsoleLeds {
public:
    explicit ScopedConsoleLeds(platform::ConsoleLeds* leds) : previous_(platform::SetConsoleLeds(leds)) {}
    ~ScopedConsoleLeds() { platform::SetConsoleLeds(previous_); }
    ScopedConsoleLeds(const ScopedConsoleLeds&) = delete;
    ScopedConsoleLeds& operator=(const ScopedConsoleLeds&) = delete;

private:
    platform::ConsoleLeds* previous_;
};
