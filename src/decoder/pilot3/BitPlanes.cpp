/*
 * Turns bit-plane data into 4-byte frame pixels, for a run of a screen or for line bands of 32 x
 * 32 tiles. A PlaneLoops table, picked from the CPU level, says which vector loops exist;
 * AssemblePlanes runs them widest first, then a scalar 8-pixel transpose, then a bounds-checked
 * rule for single pixels. The tile functions check sizes themselves and hand a whole band to one
 * vector loop, falling back to AssemblePlanes line by line. No state is kept between calls, so a
 * caller with many tiles can choose the loops once and pass them in.
 */
#include "decoder/pilot3/BitPlanes.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstring>

#include "decoder/SimdPaths.h"
#include "decoder/pilot3/BitPlanes_avx2.h"
#include "decoder/pilot3/BitPlanes_avx512.h"
#include "decoder/pilot3/BitPlanes_gfni.h"
#include "decoder/pilot3/BitPlanes_sse2.h"

// The pixel bytes 0, b0, b1, b2 are built by shifts into a word that StorePixel copies unchanged,
// so the zero byte comes first in memory only on a little-endian machine.
static_assert(std::endian::native == std::endian::little, "pixels are stored as little-endian words");

namespace pilot3 {
namespace {
constexpr size_t kPixelsPerByte = 8;
constexpr size_t kPixelBytes = 4;

constexpr size_t kBlockGroups = 16;                    // 128 pixels
constexpr size_t kWideBlockGroups = 4 * kBlockGroups;  // 512 pixels
constexpr size_t kBlockLineBytes = 32 * kPixelBytes;   // contiguous output

inline void StorePixel(uint8_t* dst, uint32_t pixel) { std::memcpy(dst, &pixel, sizeof pixel); }

// Byte r of the result is the byte of plane (base + 7 - r) at `group`, so
// that after the transpose pixel i's byte has plane base + k at bit 7 - k.
inline uint64_t Gather(const uint8_t* planes, size_t planeSize, size_t base, size_t group) {
    uint64_t x = 0;
    for (size_t k = 0; k < 8; ++k) {
        x |= static_cast<uint64_t>(planes[(base + k) * planeSize + group]) << (8 * (7 - k));
    }
    return x;
}

// Transposes the 8 x 8 bit matrix with bit (8 r + c) at row r, column c.
constexpr uint64_t kSwap1 = 0x00AA00AA00AA00AAULL;
constexpr uint64_t kSwap2 = 0x0000CCCC0000CCCCULL;
constexpr uint64_t kSwap4 = 0x00000000F0F0F0F0ULL;
// Three rounds swap across the diagonal: single bits in 2 x 2 cells, then 2 x 2 cells in 4 x 4,
// then the 4 x 4 quarters. The shifts 7, 14 and 28 are the distances between partners: x = 2 (row
// 0, column 1) gives t = 2 and becomes 0x100, row 1, column 0.
inline uint64_t Transpose8(uint64_t x) {
    uint64_t t = (x ^ (x >> 7)) & kSwap1;
    x = x ^ t ^ (t << 7);
    t = (x ^ (x >> 14)) & kSwap2;
    x = x ^ t ^ (t << 14);
    t = (x ^ (x >> 28)) & kSwap4;
    return x ^ t ^ (t << 28);
}

inline uint32_t Lane(uint64_t x, size_t i) { return static_cast<uint32_t>(x >> (8 * i)) & 0xFF; }

// The slow rule for one pixel byte, with reads outside the planes as 0.
uint32_t PixelByte(std::span<const uint8_t> planes, size_t planeSize, size_t base, size_t j) {
    uint32_t v = 0;
    for (size_t k = 0; k < 8; ++k) {
        // For the pixels after the last whole group, j / 8 equals planeSize and the index runs
        // into the following plane. With 12 pixels planeSize is 1, so pixel 9 reads bit 1 of byte
        // 9 for plane 8.
        const size_t at = (base + k) * planeSize + j / kPixelsPerByte;
        if (at < planes.size() && (planes[at] >> (j % kPixelsPerByte) & 1) != 0) v |= 0x80u >> k;
    }
    return v;
}

}  // namespace

PlaneLoops ChoosePlaneLoops() {
    PlaneLoops loops;
#if defined(MOVANI_SIMD_SSE2)
    const simd_paths::Level level = simd_paths::Current();
    // All pointers stay null here, which sends the callers to their scalar paths.
    if (level == simd_paths::Level::kPortable) return loops;
    loops.block = pilot3_sse2::Block;
#if defined(MOVANI_SIMD_AVX2)
    if (level == simd_paths::Level::kAvx2) {
        loops.block2 = simd_paths::Gfni() ? pilot3_gfni::Block2 : pilot3_avx2::Block2;
        if (simd_paths::Avx512Vbmi()) loops.block4 = pilot3_avx512::Block4;
    }
#endif
#endif
    return loops;
}

void AssembleTileLines(std::span<const uint8_t> planes, size_t planeCount, size_t first, std::span<uint8_t> out,
                       size_t stride, const PlaneLoops& loops) {
    constexpr size_t kSide = 32;
    constexpr size_t kTilePixels = kSide * kSide;
    constexpr size_t kLineBytes = kSide * kPixelBytes;
    const size_t planeSize = kTilePixels / kPixelsPerByte;
    const size_t lines = TileBandLines(loops);
    // The vector loops take raw pointers and check nothing, so every bound is settled here. The
    // last line needs only its 128 bytes, not a full stride: a 4-line band needs 3 * stride + 128.
    if (first % lines != 0 || first + lines > kSide || stride < kLineBytes ||
        out.size() < (lines - 1) * stride + kLineBytes || planes.size() < planeCount * planeSize) {
        return;
    }
    static_assert(kBlockGroups * kPixelsPerByte == kTileBandLines * kSide, "a block is a band of a tile");
    static_assert(kWideBlockGroups * kPixelsPerByte == kTileWideBandLines * kSide, "so is a wide block");
    const bool top = planeCount == 32;
    const size_t g = first * kSide / kPixelsPerByte;
    if (loops.block4 != nullptr) {
        loops.block4(planes.data(), planeSize, top, g, out.data(), stride);
        return;
    }
    if (loops.block != nullptr) {
        loops.block(planes.data(), planeSize, top, g, out.data(), stride);
        return;
    }
    std::array<uint8_t, kLineBytes> line;
    for (size_t y = 0; y < kTileBandLines; ++y) {
        // A run of 32 pixels is shorter than any vector block, so this goes through the 8-pixel
        // groups.
        AssemblePlanes(planes, kTilePixels, planeCount, (first + y) * kSide, kSide, line, loops);
        std::memcpy(out.data() + y * stride, line.data(), kLineBytes);
    }
}

void AssembleTileLinesPair(std::span<const uint8_t> planes, std::span<const uint8_t> nextPlanes, size_t planeCount,
                           size_t first, std::span<uint8_t> out, std::span<uint8_t> nextOut, size_t stride) {
    AssembleTileLinesPair(planes, nextPlanes, planeCount, first, out, nextOut, stride, ChoosePlaneLoops());
}

void AssembleTileLinesPair(std::span<const uint8_t> planes, std::span<const uint8_t> nextPlanes, size_t planeCount,
                           size_t first, std::span<uint8_t> out, std::span<uint8_t> nextOut, size_t stride,
                           const PlaneLoops& loops) {
    PlaneLoops band = loops;
    // With block4 left in, the fallback calls below would work in bands of 16 lines instead of the
    // 4 promised here.
    band.block4 = nullptr;
    constexpr size_t kSide = 32;
    constexpr size_t kLineBytes = kSide * kPixelBytes;
    const size_t planeSize = kSide * kSide / kPixelsPerByte;
    const auto fits = [&](std::span<const uint8_t> p, std::span<uint8_t> o) {
        return o.size() >= (kTileBandLines - 1) * stride + kLineBytes && p.size() >= planeCount * planeSize;
    };
    if (band.block2 != nullptr && first % kTileBandLines == 0 && first + kTileBandLines <= kSide &&
        stride >= kLineBytes && fits(planes, out) && fits(nextPlanes, nextOut)) {
        band.block2(planes.data(), nextPlanes.data(), planeSize, planeCount == 32, first * kSide / kPixelsPerByte,
                    out.data(), nextOut.data(), stride);
        return;
    }
    // Each tile is checked again on its own, so one that fails its size test does not keep the
    // other from being written.
    AssembleTileLines(planes, planeCount, first, out, stride, band);
    AssembleTileLines(nextPlanes, planeCount, first, nextOut, stride, band);
}

size_t PlaneAreaSize(size_t pixels, size_t planeCount) {
    // The extra byte is the one the last plane's leftover pixels read: 12 pixels of 16 planes need
    // 17 bytes, as plane 15 reads byte 15 + 1.
    return planeCount * (pixels / kPixelsPerByte) + (pixels % kPixelsPerByte != 0 ? 1 : 0);
}

void AssemblePlanes(std::span<const uint8_t> planes, size_t pixels, size_t planeCount, size_t first,
                    size_t count, std::span<uint8_t> out) {
    AssemblePlanes(planes, pixels, planeCount, first, count, out, ChoosePlaneLoops());
}

void AssemblePlanes(std::span<const uint8_t> planes, size_t pixels, size_t planeCount, size_t first,
                    size_t count, std::span<uint8_t> out, const PlaneLoops& loops) {
    const bool top = planeCount == 32;
    const size_t planeSize = pixels / kPixelsPerByte;
    // Clamping first before the subtraction keeps pixels - first from wrapping around.
    first = std::min(first, pixels);
    count = std::min({count, pixels - first, out.size() / kPixelBytes});
    uint8_t* o = out.data();
    size_t j = first;
    const size_t end = first + count;

    // Whole groups of 8 pixels, when every plane they read is there.
    if (planes.size() >= planeCount * planeSize && first % kPixelsPerByte == 0) {
        const uint8_t* p = planes.data();
        // The widest loop first; each takes what fits of its block size.
        constexpr size_t kWidePixels = kWideBlockGroups * kPixelsPerByte;
        constexpr size_t kPixels = kBlockGroups * kPixelsPerByte;
        for (; loops.block4 != nullptr && j + kWidePixels <= end && j / kPixelsPerByte + kWideBlockGroups <= planeSize;
             j += kWidePixels, o += kWidePixels * kPixelBytes) {
            loops.block4(p, planeSize, top, j / kPixelsPerByte, o, kBlockLineBytes);
        }
        for (; loops.block2 != nullptr && j + 2 * kPixels <= end && j / kPixelsPerByte + 2 * kBlockGroups <= planeSize;
             j += 2 * kPixels, o += 2 * kPixels * kPixelBytes) {
            // The second block is the next 16 bytes of the same planes, so its pixels go 512 bytes
            // further on.
            loops.block2(p, p + kBlockGroups, planeSize, top, j / kPixelsPerByte, o, o + kPixels * kPixelBytes,
                         kBlockLineBytes);
        }
        for (; loops.block != nullptr && j + kPixels <= end && j / kPixelsPerByte + kBlockGroups <= planeSize;
             j += kPixels, o += kPixels * kPixelBytes) {
            loops.block(p, planeSize, top, j / kPixelsPerByte, o, kBlockLineBytes);
        }
        for (; j + kPixelsPerByte <= end && j / kPixelsPerByte < planeSize; j += kPixelsPerByte) {
            const size_t g = j / kPixelsPerByte;
            const uint64_t b0 = Transpose8(Gather(p, planeSize, kPlanesHigh, g));
            const uint64_t b1 = Transpose8(Gather(p, planeSize, kPlanesLow, g));
            // Planes 24..31 exist only in the 32-plane form; reading them for 16 planes would
            // leave the checked area.
            const uint64_t b2 = top ? Transpose8(Gather(p, planeSize, kPlanesTop, g)) : 0;
            for (size_t i = 0; i < kPixelsPerByte; ++i, o += kPixelBytes) {
                // RGB565 fields move to the top of their bytes with zeros below: 0xFFFF becomes
                // 0xF8FCF800.
                StorePixel(o, top ? Bgr888Pixel(Lane(b0, i), Lane(b1, i), Lane(b2, i))
                                  : Rgb565Pixel(Lane(b0, i) | Lane(b1, i) << 8));
            }
        }
    }
    for (; j < end; ++j, o += kPixelBytes) {
        const uint32_t b0 = PixelByte(planes, planeSize, kPlanesHigh, j);
        const uint32_t b1 = PixelByte(planes, planeSize, kPlanesLow, j);
        StorePixel(o, top ? Bgr888Pixel(b0, b1, PixelByte(planes, planeSize, kPlanesTop, j)) : Rgb565Pixel(b0 | b1 << 8));
    }
}
}  // namespace pilot3
