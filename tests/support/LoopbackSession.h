// A protocol whose stream is connected to a scripted controller on loopback,
// already past login: the script holds only the session's server messages.
#pragma once
#include <vector>

#include "protocol/RFBProtocol.h"
#include "testctl/Controller.h"

class LoopbackSession {
public:
    explicit LoopbackSession(testctl::Script script, int timeoutSeconds = 5);
    LoopbackSession(const LoopbackSession&) = delete;
    LoopbackSession& operator=(const LoopbackSession&) = delete;

    // Waits for `bytes` client bytes in all and returns them as messages.
    std::vector<testctl::Message> sent(size_t bytes, bool longLanguage = false);

    testctl::Controller controller;
    RFBProtocol protocol;
    bool connected = false;
};

// A framebuffer update with one rectangle, the type byte first.
testctl::Bytes UpdateMessage(uint16_t x, uint16_t y, uint16_t width, uint16_t height, uint32_t encoding,
                             uint32_t cursorWord, uint32_t length, const testctl::Bytes& payload);
