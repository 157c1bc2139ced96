// Abstract bit-stream decoder of the two ASPEED formats, fed by ASTVideoDecoder.
#pragma once
#include <cstdint>

#include "decoder/FrameBuffer.h"
#include "decoder/RMDecoder.h"

struct ASTDecodeInfo {
    int32_t decoderId = 0;
    int16_t x = 0;
    int16_t y = 0;
    int16_t width = 0;
    int16_t height = 0;
    int32_t mode = 0;
    int32_t lumaLevel = 0;
    int32_t chromaLevel = 0;
};

class ASTDecode {
public:
    // `payloadLength` bytes of the payload are real; `frame` bounds every write.
    ASTDecode(const unsigned char* payload, FrameBuffer frame) : payload_(payload), frame_(frame) {}
    virtual ~ASTDecode() = default;
    ASTDecode(const ASTDecode&) = delete;
    ASTDecode& operator=(const ASTDecode&) = delete;

    virtual int decode(ASTDecodeInfo& info, UpdateBlocks_t& updates, uint32_t payloadLength) = 0;
    virtual unsigned char* get_ImageData() { return frame_.data(); }
    virtual const unsigned char* get_buffer() = 0;
    virtual int get_decoderID() = 0;

protected:
    const unsigned char* payload_;
    FrameBuffer frame_;
};

// The decoder of encoding 88 (ast_jpeg), owned by the caller; null when there is none.
ASTDecode* MakeAspeedJpegDecoder(const unsigned char* payload, FrameBuffer frame);
