// Hermon video: a whole screen of raw pixels or a list of 16 x 16 tiles, with
// 8-bit (2 bits per colour) or 16-bit (5 bits per colour) pixels, widened to
// the frame buffer's 0, blue, green, red bytes.
#pragma once
#include <array>
#include <cstddef>
#include <cstdint>
#include <span>

#include "decoder/FrameBuffer.h"
#include "decoder/RMDecoder.h"
#include "decoder/SimdPaths.h"
#include "decoder/hermon/HermonConstants.h"

class HermonVideoDecoder : public RMDecoder {
public:
    HermonVideoDecoder(Decodeinfo decodeInfo, unsigned char* payload, unsigned char* frame, size_t frameLength);

    int Decode(UpdateBlocks_t& updates) override;
    int MixedCursor(CursorInfo cursor) override;
    unsigned char* GetDecodedFrame() override;

    // Converts the whole pixels of `src` that fit into `dst` (4 bytes each);
    // 8-bit rule when `depth` is nonzero, else 16-bit. Returns the pixels written.
    static size_t ConvertVierwerPixelFormat(unsigned char depth, std::span<const uint8_t> src,
                                            std::span<uint8_t> dst);
    // Copies a converted tile to tile position (row, column); the parts outside
    // the frame's row length or capacity are clipped. False when nothing was inside.
    bool SetRect(unsigned char row, unsigned char column, std::span<const uint8_t> tile);
    // The frame's row length in bytes, and the frame address of a tile's top
    // left when all of the tile lies in the frame (else null).
    size_t RowBytes() const;
    uint8_t* TileInside(unsigned char row, unsigned char column) const;

private:
    // The widening loops of `level`, the portable ones at kPortable.
    void ChooseWidening(simd_paths::Level level);
    // ConvertVierwerPixelFormat with the loop of the vector level chosen for the frame.
    size_t Convert(bool eightBit, std::span<const uint8_t> src, std::span<uint8_t> dst) const;
    void DecodeFullScreen(bool eightBit, std::span<const uint8_t> data);
    void DecodeTiles(bool eightBit, uint32_t tileCount, std::span<const uint8_t> data, UpdateBlocks_t& updates);

    unsigned char* payload_;
    FrameBuffer frame_;
    std::array<uint8_t, hermon::kTilePixels * hermon::kFramePixelBytes> tile_{};
    // The widening loops of the frame being decoded.
    using Widen = void (*)(const uint8_t*, uint8_t*, size_t);
    Widen widen16_ = nullptr;
    Widen widen8_ = nullptr;
    // The same for a whole tile: rows of source and frame pixels with their strides.
    using WidenRows = void (*)(const uint8_t*, size_t, uint8_t*, size_t, size_t, size_t);
    WidenRows rows16_ = nullptr;
    WidenRows rows8_ = nullptr;
};
