// Placeholder until this format's decoder lands: accepts every payload and draws nothing.
#pragma once
#include "decoder/FrameBuffer.h"
#include "decoder/RMDecoder.h"

class Pilot3VideoDecoder : public RMDecoder {
public:
    Pilot3VideoDecoder(Decodeinfo decodeInfo, unsigned char* payload, unsigned char* frame, size_t frameLength)
        : RMDecoder(decodeInfo), payload_(payload), frame_(frame, frameLength) {}
    int Decode(UpdateBlocks_t&) override { return 1; }
    int MixedCursor(CursorInfo) override { return 1; }
    unsigned char* GetDecodedFrame() override { return frame_.data(); }

private:
    [[maybe_unused]] unsigned char* payload_;
    FrameBuffer frame_;
};
