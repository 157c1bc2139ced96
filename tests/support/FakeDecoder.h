// A decoder that records what the screen hands it and appends the blocks it
// is told to. Installed as the library's decoder before the first update;
// the screen then owns it like any other.
#pragma once
#include <cstring>
#include <vector>

#include "decoder/RMDecoder.h"

class FakeDecoder : public RMDecoder {
public:
    FakeDecoder() : RMDecoder(Decodeinfo{}) {}

    static FakeDecoder* Install() {
        auto* d = new FakeDecoder;
        DecoderHandle = d;
        return d;
    }

    int Decode(UpdateBlocks_t& updates) override {
        ++decodes;
        seenInfo = info;
        seenLength = payloadLength;
        for (const UpdateBlock& b : blocks) AppendUpdate(updates, b);
        if (overrunCount != 0) updates.count = overrunCount;
        info.level = level;
        info.mode = mode;
        return result;
    }
    int MixedCursor(CursorInfo c) override {
        ++mixes;
        cursor = c;
        size_t n = static_cast<size_t>(c.width) * static_cast<size_t>(c.height) * 4;
        background.assign(c.background, c.background + n);
        std::memset(c.output, 0xAB, n);
        return 1;
    }

    std::vector<UpdateBlock> blocks;
    uint64_t overrunCount = 0;  // a decoder that miscounts its list
    int result = 1;
    int32_t level = 0;
    int32_t mode = 0;

    int decodes = 0;
    int mixes = 0;
    Decodeinfo seenInfo;
    uint32_t seenLength = 0;
    CursorInfo cursor;
    std::vector<uint8_t> background;
};
