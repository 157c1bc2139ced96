#include "decoder/pilot3/BitPlanes.h"

#include <algorithm>
#include <bit>
#include <cstring>

#include "decoder/SimdPaths.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

static_assert(std::endian::native == std::endian::little, "pixels are stored as little-endian words");

namespace pilot3 {
namespace {
constexpr size_t kPixelsPerByte = 8;
constexpr size_t kPlanesLow = 0;    // b1
constexpr size_t kPlanesHigh = 8;   // b0
constexpr size_t kPlanesTop = 24;   // b2 (32 planes only)
constexpr size_t kPixelBytes = 4;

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

inline __m128i Transpose8x2(__m128i x) {
    __m128i t = _mm_and_si128(_mm_xor_si128(x, _mm_srli_epi64(x, 7)), _mm_set1_epi64x(kSwap1));
    x = _mm_xor_si128(x, _mm_xor_si128(t, _mm_slli_epi64(t, 7)));
    t = _mm_and_si128(_mm_xor_si128(x, _mm_srli_epi64(x, 14)), _mm_set1_epi64x(kSwap2));
    x = _mm_xor_si128(x, _mm_xor_si128(t, _mm_slli_epi64(t, 14)));
    t = _mm_and_si128(_mm_xor_si128(x, _mm_srli_epi64(x, 28)), _mm_set1_epi64x(kSwap4));
    return _mm_xor_si128(x, _mm_xor_si128(t, _mm_slli_epi64(t, 28)));
}

// The colour byte of 128 pixels (groups g .. g + 15) from planes base .. base + 7:
// lane[v] holds pixels 16 v .. 16 v + 15.
inline void LaneBlock(const uint8_t* planes, size_t planeSize, size_t base, size_t g, __m128i lane[8]) {
    __m128i w[8];
    for (size_t r = 0; r < 8; ++r) {
        w[r] = _mm_loadu_si128(reinterpret_cast<const __m128i*>(planes + (base + 7 - r) * planeSize + g));
    }
    __m128i a[8];
    for (size_t r = 0; r < 4; ++r) {
        a[2 * r] = _mm_unpacklo_epi8(w[2 * r], w[2 * r + 1]);
        a[2 * r + 1] = _mm_unpackhi_epi8(w[2 * r], w[2 * r + 1]);
    }
    const __m128i b[8] = {_mm_unpacklo_epi16(a[0], a[2]), _mm_unpackhi_epi16(a[0], a[2]),
                          _mm_unpacklo_epi16(a[1], a[3]), _mm_unpackhi_epi16(a[1], a[3]),
                          _mm_unpacklo_epi16(a[4], a[6]), _mm_unpackhi_epi16(a[4], a[6]),
                          _mm_unpacklo_epi16(a[5], a[7]), _mm_unpackhi_epi16(a[5], a[7])};
    for (size_t q = 0; q < 4; ++q) {
        lane[2 * q] = Transpose8x2(_mm_unpacklo_epi32(b[q], b[q + 4]));
        lane[2 * q + 1] = Transpose8x2(_mm_unpackhi_epi32(b[q], b[q + 4]));
    }
}

inline void Store4(uint8_t* out, __m128i lo01, __m128i lo23, __m128i hi01, __m128i hi23) {
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out), _mm_unpacklo_epi16(lo01, lo23));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 16), _mm_unpackhi_epi16(lo01, lo23));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 32), _mm_unpacklo_epi16(hi01, hi23));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 48), _mm_unpackhi_epi16(hi01, hi23));
}

// 128 frame pixels of groups g .. g + 15 into out.
void Block(const uint8_t* planes, size_t planeSize, bool top, size_t g, uint8_t* out) {
    __m128i b0[8];
    __m128i b1[8];
    LaneBlock(planes, planeSize, kPlanesHigh, g, b0);
    LaneBlock(planes, planeSize, kPlanesLow, g, b1);
    const __m128i zero = _mm_setzero_si128();
    if (top) {
        __m128i b2[8];
        LaneBlock(planes, planeSize, kPlanesTop, g, b2);
        for (size_t v = 0; v < 8; ++v, out += 16 * kPixelBytes) {
            // 0, b0, b1, b2
            Store4(out, _mm_unpacklo_epi8(zero, b0[v]), _mm_unpacklo_epi8(b1[v], b2[v]), _mm_unpackhi_epi8(zero, b0[v]),
                   _mm_unpackhi_epi8(b1[v], b2[v]));
        }
        return;
    }
    // RGB565 of v = b0 | b1 << 8, one byte per colour: blue = b0 << 3,
    // green = (b0 >> 5 | (b1 AND 7) << 3) << 2, red = b1 AND 0xF8.
    const __m128i f8 = _mm_set1_epi8(static_cast<char>(0xF8));
    const __m128i x1c = _mm_set1_epi8(0x1C);
    const __m128i e0 = _mm_set1_epi8(static_cast<char>(0xE0));
    for (size_t v = 0; v < 8; ++v, out += 16 * kPixelBytes) {
        const __m128i blue = _mm_and_si128(_mm_slli_epi16(b0[v], 3), f8);
        const __m128i green = _mm_or_si128(_mm_and_si128(_mm_srli_epi16(b0[v], 3), x1c),
                                           _mm_and_si128(_mm_slli_epi16(b1[v], 5), e0));
        const __m128i red = _mm_and_si128(b1[v], f8);
        Store4(out, _mm_unpacklo_epi8(zero, blue), _mm_unpacklo_epi8(green, red), _mm_unpackhi_epi8(zero, blue),
               _mm_unpackhi_epi8(green, red));
    }
}
#endif
}  // namespace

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
#if defined(__SSE2__)
        for (; simd_paths::Enabled() && j + kBlockGroups * kPixelsPerByte <= end && j / kPixelsPerByte + kBlockGroups <= planeSize;
             j += kBlockGroups * kPixelsPerByte, o += kBlockGroups * kPixelsPerByte * kPixelBytes) {
            Block(p, planeSize, top, j / kPixelsPerByte, o);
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
