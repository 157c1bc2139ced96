/*
 * Lays out a one-rectangle update as a fixed header followed by the payload.
 */
#include "LoopbackSession.h"

testctl::Bytes UpdateMessage(uint16_t x, uint16_t y, uint16_t width, uint16_t height, uint32_t encoding,
                             uint32_t cursorWord, uint32_t length, const testctl::Bytes& payload) {
    testctl::MessageBuilder b;
    // The header takes 2 + 2 + 8 + 12 = 24 bytes. `length` is written as given, not taken from the
    // payload, so the two can be made to differ.
    b.u8(0).u8(0).be16(1).be16(x).be16(y).be16(width).be16(height).be32(encoding).be32(cursorWord).be32(length);
    b.bytes(payload);
    return b;
}
