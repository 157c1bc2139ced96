// The decoder of the two ASPEED formats: picks the bit-stream decoder on the
// first decode and composes the ASPEED cursor image.
#pragma once
#include <memory>

#include "decoder/FrameBuffer.h"
#include "decoder/RMDecoder.h"
#include "decoder/aspeed/ASTDecode.h"

class ASTVideoDecoder : public RMDecoder {
public:
    ASTVideoDecoder(Decodeinfo decodeInfo, unsigned char* payload, unsigned char* frame, size_t frameLength);
    ~ASTVideoDecoder() override;

    int Decode(UpdateBlocks_t& updates) override;
    int MixedCursor(CursorInfo cursor) override;
    unsigned char* GetDecodedFrame() override { return frame_.data(); }

    ASTDecodeInfo astInfo{};

private:
    unsigned char* payload_;
    FrameBuffer frame_;
    std::unique_ptr<ASTDecode> stream;
    // Encoding of the first decoded rectangle; 0 before.
    int32_t streamKind_ = 0;
};
