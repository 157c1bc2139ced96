// The SSE2 form of the plane assembly: 128 pixels at a time. The 8 x 8 bit
// matrices are the byte columns of eight plane registers, transposed across
// the registers by three rounds of masked swaps, and the colour bytes are
// then interleaved into frame pixels.
//
// Nothing here calls an inline function of another header: in a 32-bit
// build a copy built for SSE2 could be the one the linker keeps for everybody.
#include "decoder/pilot3/BitPlanes_sse2.h"

#if defined(MOVANI_SIMD_SSE2)
#if !defined(__SSE2__)
#error "BitPlanes_sse2.cpp is built with -msse2 on x86 (src/CMakeLists.txt)"
#endif
#include <emmintrin.h>

#include "decoder/pilot3/BitPlanes.h"

#define SSE2_INLINE [[gnu::always_inline]] inline

namespace pilot3_sse2 {
namespace {
using pilot3::kPlanesHigh;
using pilot3::kPlanesLow;
using pilot3::kPlanesTop;

// Swaps, between the bytes of a and b, the bits of a at the positions with bit
// `shift` set and the bits of b at the positions with it clear.
template <int shift>
SSE2_INLINE void SwapBits(__m128i& a, __m128i& b, __m128i mask) {
    const __m128i t = _mm_and_si128(_mm_xor_si128(_mm_srli_epi16(a, shift), b), mask);
    b = _mm_xor_si128(b, t);
    a = _mm_xor_si128(a, _mm_slli_epi16(t, shift));
}

// The colour byte of 128 pixels (groups g .. g + 15) from planes base .. base + 7:
// byte v of lane[i] belongs to pixel 8 (g + v) + i. Each byte column of the
// eight plane registers is an 8 x 8 bit matrix, transposed across registers.
SSE2_INLINE void LaneBlock(const uint8_t* planes, size_t planeSize, size_t base, size_t g, __m128i lane[8]) {
    for (size_t i = 0; i < 8; ++i) {
        lane[i] = _mm_loadu_si128(reinterpret_cast<const __m128i*>(planes + (base + 7 - i) * planeSize + g));
    }
    const __m128i m4 = _mm_set1_epi8(0x0F);
    const __m128i m2 = _mm_set1_epi8(0x33);
    const __m128i m1 = _mm_set1_epi8(0x55);
    constexpr size_t kPairs2[4] = {0, 1, 4, 5};
    for (size_t i = 0; i < 4; ++i) SwapBits<4>(lane[i], lane[i + 4], m4);
    for (size_t i = 0; i < 4; ++i) SwapBits<2>(lane[kPairs2[i]], lane[kPairs2[i] + 2], m2);
    for (size_t i = 0; i < 8; i += 2) SwapBits<1>(lane[i], lane[i + 1], m1);
}

// Frame pixels 0, c0, c1, c2 of 128 pixels from three colour lanes into 32
// registers of 4 pixels; register m holds pixels 4 m .. 4 m + 3, and lands at
// out + (m / 8) * stride + (m % 8) * 16.
SSE2_INLINE void StoreBlock(const __m128i c0[8], const __m128i c1[8], const __m128i c2[8], uint8_t* out,
                            size_t stride) {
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
}  // namespace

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
}  // namespace pilot3_sse2
#endif
