#include "decoder/pilot3/BitPlanes.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstring>

#include "decoder/SimdPaths.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#include "decoder/pilot3/BitPlanes_avx2.h"
#include "decoder/pilot3/BitPlanes_gfni.h"

// The AVX2 loops go with the SSE2 ones: they share their block layout.
#if defined(MOVANI_SIMD_AVX2) && defined(__SSE2__)
#define PILOT3_AVX2_PATHS 1
#endif

static_assert(std::endian::native == std::endian::little, "pixels are stored as little-endian words");

namespace pilot3 {
namespace {
constexpr size_t kPixelsPerByte = 8;
constexpr size_t kPixelBytes = 4;

#if defined(PILOT3_AVX2_PATHS)
// The two-block loop of the level in force, or none below AVX2; asked once
// per call, not per block.
using Block2Loop = void (*)(const uint8_t*, const uint8_t*, size_t, bool, size_t, uint8_t*, uint8_t*, size_t);
Block2Loop WideLoop() {
    if (simd_paths::Current() != simd_paths::Level::kAvx2) return nullptr;
    return simd_paths::Gfni() ? pilot3_gfni::Block2 : pilot3_avx2::Block2;
}
#endif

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
        const size_t at = (base + k) * planeSize + j / kPixelsPerByte;
        if (at < planes.size() && (planes[at] >> (j % kPixelsPerByte) & 1) != 0) v |= 0x80u >> k;
    }
    return v;
}

#if defined(__SSE2__)
constexpr size_t kBlockGroups = 16;
constexpr size_t kBlockLineBytes = 32 * kPixelBytes;  // contiguous output

// Swaps, between the bytes of a and b, the bits of a at the positions with bit
// `shift` set and the bits of b at the positions with it clear.
template <int shift>
inline void SwapBits(__m128i& a, __m128i& b, __m128i mask) {
    const __m128i t = _mm_and_si128(_mm_xor_si128(_mm_srli_epi16(a, shift), b), mask);
    b = _mm_xor_si128(b, t);
    a = _mm_xor_si128(a, _mm_slli_epi16(t, shift));
}

// The colour byte of 128 pixels (groups g .. g + 15) from planes base .. base + 7:
// byte v of lane[i] belongs to pixel 8 (g + v) + i. Each byte column of the
// eight plane registers is an 8 x 8 bit matrix, transposed across registers.
inline void LaneBlock(const uint8_t* planes, size_t planeSize, size_t base, size_t g, __m128i lane[8]) {
    for (size_t i = 0; i < 8; ++i) {
        lane[i] = _mm_loadu_si128(reinterpret_cast<const __m128i*>(planes + (base + 7 - i) * planeSize + g));
    }
    const __m128i m4 = _mm_set1_epi8(0x0F);
    const __m128i m2 = _mm_set1_epi8(0x33);
    const __m128i m1 = _mm_set1_epi8(0x55);
    for (size_t i = 0; i < 4; ++i) SwapBits<4>(lane[i], lane[i + 4], m4);
    for (size_t i : {0, 1, 4, 5}) SwapBits<2>(lane[i], lane[i + 2], m2);
    for (size_t i = 0; i < 8; i += 2) SwapBits<1>(lane[i], lane[i + 1], m1);
}

// Frame pixels 0, c0, c1, c2 of 128 pixels from three colour lanes into 32
// registers of 4 pixels; register m holds pixels 4 m .. 4 m + 3, and lands at
// out + (m / 8) * stride + (m % 8) * 16.
inline void StoreBlock(const __m128i c0[8], const __m128i c1[8], const __m128i c2[8], uint8_t* out, size_t stride) {
    const __m128i zero = _mm_setzero_si128();
    for (size_t half = 0; half < 2; ++half) {
        // x[i][q] dword d: pixel 8 (4 q + d) + 4 half + i.
        __m128i x[4][4];
        for (size_t i = 0; i < 4; ++i) {
            const size_t l = 4 * half + i;
            const __m128i lo0 = _mm_unpacklo_epi8(zero, c0[l]);
            const __m128i hi0 = _mm_unpackhi_epi8(zero, c0[l]);
            const __m128i lo1 = _mm_unpacklo_epi8(c1[l], c2[l]);
            const __m128i hi1 = _mm_unpackhi_epi8(c1[l], c2[l]);
            x[i][0] = _mm_unpacklo_epi16(lo0, lo1);
            x[i][1] = _mm_unpackhi_epi16(lo0, lo1);
            x[i][2] = _mm_unpacklo_epi16(hi0, hi1);
            x[i][3] = _mm_unpackhi_epi16(hi0, hi1);
        }
        for (size_t q = 0; q < 4; ++q) {
            const __m128i t0 = _mm_unpacklo_epi32(x[0][q], x[1][q]);
            const __m128i t1 = _mm_unpackhi_epi32(x[0][q], x[1][q]);
            const __m128i t2 = _mm_unpacklo_epi32(x[2][q], x[3][q]);
            const __m128i t3 = _mm_unpackhi_epi32(x[2][q], x[3][q]);
            const __m128i r[4] = {_mm_unpacklo_epi64(t0, t2), _mm_unpackhi_epi64(t0, t2), _mm_unpacklo_epi64(t1, t3),
                                  _mm_unpackhi_epi64(t1, t3)};
            for (size_t d = 0; d < 4; ++d) {
                const size_t m = 2 * (4 * q + d) + half;
                _mm_storeu_si128(reinterpret_cast<__m128i*>(out + (m / 8) * stride + (m % 8) * 16), r[d]);
            }
        }
    }
}

// 128 frame pixels of groups g .. g + 15, in lines of 32 pixels `stride` bytes apart.
void Block(const uint8_t* planes, size_t planeSize, bool top, size_t g, uint8_t* out, size_t stride) {
    __m128i b0[8];
    __m128i b1[8];
    LaneBlock(planes, planeSize, kPlanesHigh, g, b0);
    LaneBlock(planes, planeSize, kPlanesLow, g, b1);
    if (top) {
        __m128i b2[8];
        LaneBlock(planes, planeSize, kPlanesTop, g, b2);
        StoreBlock(b0, b1, b2, out, stride);
        return;
    }
    // RGB565 of v = b0 | b1 << 8, one byte per colour: blue = b0 << 3,
    // green = (b0 >> 5 | (b1 AND 7) << 3) << 2, red = b1 AND 0xF8.
    const __m128i f8 = _mm_set1_epi8(static_cast<char>(0xF8));
    const __m128i x1c = _mm_set1_epi8(0x1C);
    const __m128i e0 = _mm_set1_epi8(static_cast<char>(0xE0));
    __m128i blue[8];
    __m128i green[8];
    __m128i red[8];
    for (size_t v = 0; v < 8; ++v) {
        blue[v] = _mm_and_si128(_mm_slli_epi16(b0[v], 3), f8);
        green[v] = _mm_or_si128(_mm_and_si128(_mm_srli_epi16(b0[v], 3), x1c), _mm_and_si128(_mm_slli_epi16(b1[v], 5), e0));
        red[v] = _mm_and_si128(b1[v], f8);
    }
    StoreBlock(blue, green, red, out, stride);
}

#endif
}  // namespace

void AssembleTileLines(std::span<const uint8_t> planes, size_t planeCount, size_t first, std::span<uint8_t> out,
                       size_t stride) {
    constexpr size_t kSide = 32;
    constexpr size_t kTilePixels = kSide * kSide;
    constexpr size_t kLineBytes = kSide * kPixelBytes;
    const size_t planeSize = kTilePixels / kPixelsPerByte;
    if (first % kTileBandLines != 0 || first + kTileBandLines > kSide || stride < kLineBytes ||
        out.size() < (kTileBandLines - 1) * stride + kLineBytes || planes.size() < planeCount * planeSize) {
        return;
    }
#if defined(__SSE2__)
    static_assert(kBlockGroups * kPixelsPerByte == kTileBandLines * kSide, "a block is a band of a tile");
    if (simd_paths::Enabled()) {
        Block(planes.data(), planeSize, planeCount == 32, first * kSide / kPixelsPerByte, out.data(), stride);
        return;
    }
#endif
    std::array<uint8_t, kLineBytes> line;
    for (size_t y = 0; y < kTileBandLines; ++y) {
        AssemblePlanes(planes, kTilePixels, planeCount, (first + y) * kSide, kSide, line);
        std::memcpy(out.data() + y * stride, line.data(), kLineBytes);
    }
}

void AssembleTileLinesPair(std::span<const uint8_t> planes, std::span<const uint8_t> nextPlanes, size_t planeCount,
                           size_t first, std::span<uint8_t> out, std::span<uint8_t> nextOut, size_t stride) {
#if defined(PILOT3_AVX2_PATHS)
    constexpr size_t kSide = 32;
    constexpr size_t kLineBytes = kSide * kPixelBytes;
    const size_t planeSize = kSide * kSide / kPixelsPerByte;
    const auto fits = [&](std::span<const uint8_t> p, std::span<uint8_t> o) {
        return o.size() >= (kTileBandLines - 1) * stride + kLineBytes && p.size() >= planeCount * planeSize;
    };
    const Block2Loop wide = WideLoop();
    if (wide != nullptr && first % kTileBandLines == 0 && first + kTileBandLines <= kSide && stride >= kLineBytes &&
        fits(planes, out) && fits(nextPlanes, nextOut)) {
        wide(planes.data(), nextPlanes.data(), planeSize, planeCount == 32,
                            first * kSide / kPixelsPerByte, out.data(), nextOut.data(), stride);
        return;
    }
#endif
    AssembleTileLines(planes, planeCount, first, out, stride);
    AssembleTileLines(nextPlanes, planeCount, first, nextOut, stride);
}

size_t PlaneAreaSize(size_t pixels, size_t planeCount) {
    return planeCount * (pixels / kPixelsPerByte) + (pixels % kPixelsPerByte != 0 ? 1 : 0);
}

void AssemblePlanes(std::span<const uint8_t> planes, size_t pixels, size_t planeCount, size_t first,
                    size_t count, std::span<uint8_t> out) {
    const bool top = planeCount == 32;
    const size_t planeSize = pixels / kPixelsPerByte;
    first = std::min(first, pixels);
    count = std::min({count, pixels - first, out.size() / kPixelBytes});
    uint8_t* o = out.data();
    size_t j = first;
    const size_t end = first + count;

    // Whole groups of 8 pixels, when every plane they read is there.
    if (planes.size() >= planeCount * planeSize && first % kPixelsPerByte == 0) {
        const uint8_t* p = planes.data();
#if defined(PILOT3_AVX2_PATHS)
        const Block2Loop wide = WideLoop();
        for (; wide != nullptr && j + 2 * kBlockGroups * kPixelsPerByte <= end &&
               j / kPixelsPerByte + 2 * kBlockGroups <= planeSize;
             j += 2 * kBlockGroups * kPixelsPerByte, o += 2 * kBlockGroups * kPixelsPerByte * kPixelBytes) {
            wide(p, p + kBlockGroups, planeSize, top, j / kPixelsPerByte, o,
                                o + kBlockGroups * kPixelsPerByte * kPixelBytes, kBlockLineBytes);
        }
#endif
#if defined(__SSE2__)
        const bool simd = simd_paths::Enabled();
        for (; simd && j + kBlockGroups * kPixelsPerByte <= end && j / kPixelsPerByte + kBlockGroups <= planeSize;
             j += kBlockGroups * kPixelsPerByte, o += kBlockGroups * kPixelsPerByte * kPixelBytes) {
            Block(p, planeSize, top, j / kPixelsPerByte, o, kBlockLineBytes);
        }
#endif
        for (; j + kPixelsPerByte <= end && j / kPixelsPerByte < planeSize; j += kPixelsPerByte) {
            const size_t g = j / kPixelsPerByte;
            const uint64_t b0 = Transpose8(Gather(p, planeSize, kPlanesHigh, g));
            const uint64_t b1 = Transpose8(Gather(p, planeSize, kPlanesLow, g));
            const uint64_t b2 = top ? Transpose8(Gather(p, planeSize, kPlanesTop, g)) : 0;
            for (size_t i = 0; i < kPixelsPerByte; ++i, o += kPixelBytes) {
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
