// Assembly of Pilot3 pixels from bit planes.
//
// For P pixels each plane is P / 8 bytes and holds, for pixel j, bit (j AND 7)
// of its byte j / 8; the planes lie one after the other. A pixel takes planes
// 8..15 as the bits 7..0 of its byte b0 and planes 0..7 as those of b1; with
// 32 planes, b2 takes planes 24..31 (planes 16..23 carry nothing) and the frame
// pixel is 0, b0, b1, b2; with 16 planes b0 | b1 << 8 is an RGB565 value.
//
// Eight pixels are done at once: the eight plane bytes that hold them form an
// 8 x 8 bit matrix whose transpose is the eight pixel bytes. With SSE2, 128
// pixels at a time (256 with AVX2 or GFNI, 512 with AVX-512), in loops of
// their own units chosen once per call or per frame (PlaneLoops).
//
// When P is not a multiple of 8 the last pixels read byte P / 8 of each plane,
// which is the first byte of the next one, as the controller lays them out.
#pragma once
#include <cstddef>
#include <cstdint>
#include <span>

namespace pilot3 {
// First plane of each pixel byte.
inline constexpr size_t kPlanesLow = 0;   // b1
inline constexpr size_t kPlanesHigh = 8;  // b0
inline constexpr size_t kPlanesTop = 24;  // b2 (32 planes only)

// Bytes of the plane area that assembling `pixels` pixels of `planeCount` planes reads.
size_t PlaneAreaSize(size_t pixels, size_t planeCount);

// The vector loops of one level; those the level lacks are null.
struct PlaneLoops {
    // 128 pixels at byte g of the planes (planeSize bytes apart), 32 planes
    // when `top`, in 4 lines of 32 pixels `stride` bytes apart.
    void (*block)(const uint8_t* planes, size_t planeSize, bool top, size_t g, uint8_t* out, size_t stride) = nullptr;
    // Two such blocks, each from its own planes to its own lines.
    void (*block2)(const uint8_t* planesLo, const uint8_t* planesHi, size_t planeSize, bool top, size_t g,
                   uint8_t* outLo, uint8_t* outHi, size_t stride) = nullptr;
    // 512 pixels in 16 lines of 32.
    void (*block4)(const uint8_t* planes, size_t planeSize, bool top, size_t g, uint8_t* out, size_t stride) = nullptr;
};
// The loops of the level in force (simd_paths), asked once.
PlaneLoops ChoosePlaneLoops();

// The frame pixel of a 16-plane pixel (RGB565, v = b0 | b1 << 8) and of a 32-plane one.
inline uint32_t Rgb565Pixel(uint32_t v) { return (v & 0x1F) << 11 | (v >> 5 & 0x3F) << 18 | (v >> 11 & 0x1F) << 27; }
inline uint32_t Bgr888Pixel(uint32_t b0, uint32_t b1, uint32_t b2) { return b0 << 8 | b1 << 16 | b2 << 24; }

// Writes frame pixels [first, first + count) of a screen of `pixels` pixels,
// 4 bytes each, into `out`; `first` is a multiple of 8. `planeCount` is 16 or
// 32. Plane bytes beyond `planes` read as 0, and nothing is written past `out`.
void AssemblePlanes(std::span<const uint8_t> planes, size_t pixels, size_t planeCount, size_t first,
                    size_t count, std::span<uint8_t> out);
// The same with the loops chosen by the caller.
void AssemblePlanes(std::span<const uint8_t> planes, size_t pixels, size_t planeCount, size_t first,
                    size_t count, std::span<uint8_t> out, const PlaneLoops& loops);

// Tiles are assembled in bands of this many lines (128 pixels).
inline constexpr size_t kTileBandLines = 4;
// With the 512-bit loops, in bands of this many.
inline constexpr size_t kTileWideBandLines = 16;
// The band of the loops.
inline size_t TileBandLines(const PlaneLoops& loops) {
    return loops.block4 != nullptr ? kTileWideBandLines : kTileBandLines;
}

// Writes lines [first, first + TileBandLines(loops)) of the 32 x 32 frame
// pixels of a tile whose planes (128 bytes each, all of them there) are
// `planes` into `out`, one line of 128 bytes every `stride` bytes; `first` is
// a multiple of the band. Does nothing when `out` is too short for the band.
void AssembleTileLines(std::span<const uint8_t> planes, size_t planeCount, size_t first, std::span<uint8_t> out,
                       size_t stride, const PlaneLoops& loops);
// Lines [first, first + 4) of two tiles at once (their planes and lines
// apart) where the loops have a form for it.
void AssembleTileLinesPair(std::span<const uint8_t> planes, std::span<const uint8_t> nextPlanes, size_t planeCount,
                           size_t first, std::span<uint8_t> out, std::span<uint8_t> nextOut, size_t stride,
                           const PlaneLoops& loops);
// The same with the loops of the current vector level.
void AssembleTileLinesPair(std::span<const uint8_t> planes, std::span<const uint8_t> nextPlanes, size_t planeCount,
                           size_t first, std::span<uint8_t> out, std::span<uint8_t> nextOut, size_t stride);
}  // namespace pilot3
