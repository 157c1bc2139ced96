// Constants of the Yarkon payload: the compression kinds, the tile list and
// the hextile variant its tiles are coded in.
#pragma once
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>

namespace yarkon {

// Payload byte 0; any other value is already the tile list's kind byte.
inline constexpr uint8_t kHuffmanPayload = 255;
inline constexpr uint8_t kRlePayload = 254;
// Kind byte, compressed length and decompressed length before a compressed list.
inline constexpr size_t kCompressedHeaderSize = 9;

// Tile list: kind byte, 16-bit tile count, 32-bit header value.
inline constexpr size_t kTileListHeaderSize = 7;
inline constexpr uint8_t kFullScreenKind = 0;
// Tile record: column, row and 16-bit data length before the data.
inline constexpr size_t kTileRecordHeaderSize = 4;

inline constexpr unsigned kTileSize = 16;
inline constexpr unsigned kTilePixels = kTileSize * kTileSize;
inline constexpr unsigned kSourcePixelBytes = 2;
inline constexpr unsigned kFramePixelBytes = 4;
inline constexpr unsigned kRawTileBytes = kTilePixels * kSourcePixelBytes;

// Hextile flag bits of a tile's first byte.
inline constexpr uint8_t kRaw = 1;
inline constexpr uint8_t kBackgroundSpecified = 2;
inline constexpr uint8_t kForegroundSpecified = 4;
inline constexpr uint8_t kAnySubrects = 8;
inline constexpr uint8_t kSubrectsColoured = 16;

// The bits b to b + n of a word, at entry n << 4 | b: a subrectangle
// record's columns at ColumnSpan and its rows at RowSpan, with bits above 15
// where it reaches out of its tile.
struct SpanBits {
    uint32_t of[256];
};
inline constexpr SpanBits kSpanBits = [] {
    SpanBits bits{};
    for (unsigned i = 0; i < 256; ++i) bits.of[i] = ((2u << (i >> 4)) - 1) << (i & 0x0F);
    return bits;
}();

// Size of the decompression buffer: the longest tile list accepted.
inline constexpr uint32_t kBufferSize = 0x500000;

// The pixel rule's five bits a channel, widened by a shift (PixelWord).
inline constexpr uint32_t kChannelMask = 0x1F;
inline constexpr int kChannelShift = 3;

// What follows has internal linkage: the units built for a vector level
// call it too, and a copy built for one level must never stand in for the
// plain one.
namespace {

// A subrectangle record's position and size bytes: its column and row in the
// tile, its width and height.
struct Subrect {
    unsigned x, y, width, height;
};
constexpr Subrect Unpack(unsigned position, unsigned size) {
    return {position >> 4, position & 0x0F, (size >> 4) + 1, (size & 0x0F) + 1};
}
// Its columns' and its rows' entries of kSpanBits.
constexpr unsigned ColumnSpan(unsigned position, unsigned size) { return (size & 0xF0) | position >> 4; }
constexpr unsigned RowSpan(unsigned position, unsigned size) { return (size << 4 | (position & 0x0F)) & 0xFF; }

// The 16-bit pixel v in frame-buffer byte order: 0, blue, green, red, five
// bits each widened by a shift; bit 15 is ignored. Built as one word in the
// host's byte order so that a pixel is a single store.
inline uint32_t PixelWord(uint16_t v) {
    const uint32_t blue = (v & kChannelMask) << kChannelShift;
    const uint32_t green = ((v >> 5) & kChannelMask) << kChannelShift;
    const uint32_t red = ((v >> 10) & kChannelMask) << kChannelShift;
    if constexpr (std::endian::native == std::endian::little) {
        return blue << 8 | green << 16 | red << 24;
    } else {
        return blue << 16 | green << 8 | red;
    }
}
inline void ConvertPixel(uint16_t v, uint8_t* dst) {
    const uint32_t word = PixelWord(v);
    std::memcpy(dst, &word, sizeof word);
}

}  // namespace
}  // namespace yarkon
