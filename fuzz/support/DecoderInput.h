// The input of the decoder targets, shared with the seed generator:
//   frame capacity   u32, taken modulo kMaxFrameBytes + 1
//   up to kMaxFrames frames, each
//     x, y, width, height   i16 each
//     level, mode, flags    u8 each
//     payload length L      u32, then L bytes (fewer when the input ends)
//     when flags has kFlagCursor: cursor x, y (i32), width, height, type (u8),
//     then width x height 16-bit shape pixels (fewer when the input ends)
// Every multi-byte field is big-endian, as on the wire.
#pragma once
#include <cstddef>
#include <cstdint>
#include <vector>

namespace fuzz {

// A 1024 x 1024 screen: larger capacities change nothing but the cost.
inline constexpr uint32_t kMaxFrameBytes = 1024u * 1024u * 4u;
inline constexpr int kMaxFrames = 6;
inline constexpr uint8_t kFlagCursor = 1;
// The screen keeps a cursor of at most 64 x 64 pixels.
inline constexpr unsigned kMaxCursorSide = 64;

struct CursorSeed {
    int32_t x = 0;
    int32_t y = 0;
    uint8_t width = 0;
    uint8_t height = 0;
    uint8_t type = 0;
    std::vector<uint8_t> shape;
};

struct FrameSeed {
    int16_t x = 0;
    int16_t y = 0;
    int16_t width = 0;
    int16_t height = 0;
    uint8_t level = 0;
    uint8_t mode = 0;
    std::vector<uint8_t> payload;
    bool withCursor = false;
    CursorSeed cursor;
};

inline void PutBE(std::vector<uint8_t>& out, uint32_t v, int bytes) {
    for (int i = bytes - 1; i >= 0; --i) out.push_back(static_cast<uint8_t>(v >> (8 * i)));
}

inline std::vector<uint8_t> EncodeDecoderInput(uint32_t frameCapacity, const std::vector<FrameSeed>& frames) {
    std::vector<uint8_t> out;
    PutBE(out, frameCapacity, 4);
    for (const FrameSeed& f : frames) {
        PutBE(out, static_cast<uint16_t>(f.x), 2);
        PutBE(out, static_cast<uint16_t>(f.y), 2);
        PutBE(out, static_cast<uint16_t>(f.width), 2);
        PutBE(out, static_cast<uint16_t>(f.height), 2);
        out.push_back(f.level);
        out.push_back(f.mode);
        out.push_back(f.withCursor ? kFlagCursor : 0);
        PutBE(out, static_cast<uint32_t>(f.payload.size()), 4);
        out.insert(out.end(), f.payload.begin(), f.payload.end());
        if (f.withCursor) {
            PutBE(out, static_cast<uint32_t>(f.cursor.x), 4);
            PutBE(out, static_cast<uint32_t>(f.cursor.y), 4);
            out.push_back(f.cursor.width);
            out.push_back(f.cursor.height);
            out.push_back(f.cursor.type);
            out.insert(out.end(), f.cursor.shape.begin(), f.cursor.shape.end());
        }
    }
    return out;
}

}  // namespace fuzz
