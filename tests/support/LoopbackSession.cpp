#include "LoopbackSession.h"

LoopbackSession::LoopbackSession(testctl::Script script, int timeoutSeconds)
    : controller(std::move(script.hold())), protocol(timeoutSeconds) {
    controller.start();
    protocol.stream = new NtwStream("127.0.0.1", controller.port(), timeoutSeconds);
    connected = protocol.stream->Connect();
}

std::vector<testctl::Message> LoopbackSession::sent(size_t bytes, bool longLanguage) {
    controller.waitForBytes(bytes);
    return controller.messages(longLanguage);
}

testctl::Bytes UpdateMessage(uint16_t x, uint16_t y, uint16_t width, uint16_t height, uint32_t encoding,
                             uint32_t cursorWord, uint32_t length, const testctl::Bytes& payload) {
    testctl::MessageBuilder b;
    b.u8(0).u8(0).be16(1).be16(x).be16(y).be16(width).be16(height).be32(encoding).be32(cursorWord).be32(length);
    b.bytes(payload);
    return b;
}
