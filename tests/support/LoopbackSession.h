// A protocol whose stream is connected to a scripted test controller on
// loopback. The controller outlives the protocol, so the client closes first.
#pragma once
#include <chrono>
#include <thread>
#include <vector>

#include "protocol/RFBProtocol.h"
#include "testctl/Controller.h"

class LoopbackSession {
public:
    static constexpr int kTimeoutSeconds = 5;

    explicit LoopbackSession(testctl::Script script = testctl::Script().hold()) : controller(std::move(script)) {
        controller.start();
        protocol.stream = new NtwStream("127.0.0.1", controller.port(), kTimeoutSeconds);
        connected = protocol.stream->Connect();
        // The connect can return before the controller took the connection;
        // bytes it sends before that would be lost.
        auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(kTimeoutSeconds);
        while (connected && !controller.accepted() && std::chrono::steady_clock::now() < deadline) {
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        connected = connected && controller.accepted();
    }

    // Everything the client sent once at least `bytes` arrived.
    testctl::Bytes receivedAtLeast(size_t bytes) {
        controller.waitForBytes(bytes);
        return controller.received();
    }

    // The same, parsed into client messages.
    std::vector<testctl::Message> sent(size_t bytes, bool longLanguage = false) {
        controller.waitForBytes(bytes);
        return controller.messages(longLanguage);
    }

    testctl::Controller controller;
    RFBProtocol protocol{kTimeoutSeconds};
    bool connected = false;
};

// A framebuffer update with one rectangle, the type byte first.
testctl::Bytes UpdateMessage(uint16_t x, uint16_t y, uint16_t width, uint16_t height, uint32_t encoding,
                             uint32_t cursorWord, uint32_t length, const testctl::Bytes& payload);
