// The AVX2 form of the plane assembly: two blocks of 128 pixels at once, one
// in each half of the 256-bit registers.
//
// Nothing here calls an inline function of another header but the AVX2-only
// Rgb565_avx2.h: a copy built for AVX2 could be the one the linker keeps for
// everybody.
#include "decoder/pilot3/BitPlanes_avx2.h"

#if defined(MOVANI_SIMD_AVX2)
#if !defined(__AVX2__)
#error "BitPlanes_avx2.cpp is built with -mavx2 on x86 (src/CMakeLists.txt)"
#endif
#include <immintrin.h>

#include "decoder/pilot3/Rgb565_avx2.h"

#include "decoder/pilot3/BitPlanes.h"

#define AVX2_INLINE [[gnu::always_inline]] inline

namespace pilot3_avx2 {
namespace {
using pilot3::kPlanesHigh;
using pilot3::kPlanesLow;
using pilot3::kPlanesTop;

// The same for two blocks of 128 pixels at once, one in each half of the
// 256-bit registers: the planes of the low one at planesLo, of the high one at
// planesHi (both with planes planeSize bytes apart), the pixels of each to its
// own lines.
template <int shift>
AVX2_INLINE void SwapBits2(__m256i& a, __m256i& b, __m256i mask) {
    const __m256i t = _mm256_and_si256(_mm256_xor_si256(_mm256_srli_epi16(a, shift), b), mask);
    b = _mm256_xor_si256(b, t);
    a = _mm256_xor_si256(a, _mm256_slli_epi16(t, shift));
}

AVX2_INLINE void LaneBlock2(const uint8_t* planesLo, const uint8_t* planesHi, size_t planeSize, size_t base,
                             size_t g, __m256i lane[8]) {
    for (size_t i = 0; i < 8; ++i) {
        const size_t at = (base + 7 - i) * planeSize + g;
        lane[i] = _mm256_inserti128_si256(
            _mm256_castsi128_si256(_mm_loadu_si128(reinterpret_cast<const __m128i*>(planesLo + at))),
            _mm_loadu_si128(reinterpret_cast<const __m128i*>(planesHi + at)), 1);
    }
    const __m256i m4 = _mm256_set1_epi8(0x0F);
    const __m256i m2 = _mm256_set1_epi8(0x33);
    const __m256i m1 = _mm256_set1_epi8(0x55);
    for (size_t i = 0; i < 4; ++i) SwapBits2<4>(lane[i], lane[i + 4], m4);
    for (size_t i : {0, 1, 4, 5}) SwapBits2<2>(lane[i], lane[i + 2], m2);
    for (size_t i = 0; i < 8; i += 2) SwapBits2<1>(lane[i], lane[i + 1], m1);
}

AVX2_INLINE void StoreBlock2(const __m256i c0[8], const __m256i c1[8], const __m256i c2[8], uint8_t* outLo,
                              uint8_t* outHi, size_t stride) {
    const __m256i zero = _mm256_setzero_si256();
    for (size_t half = 0; half < 2; ++half) {
        __m256i x[4][4];
        for (size_t i = 0; i < 4; ++i) {
            const size_t l = 4 * half + i;
            const __m256i lo0 = _mm256_unpacklo_epi8(zero, c0[l]);
            const __m256i hi0 = _mm256_unpackhi_epi8(zero, c0[l]);
            const __m256i lo1 = _mm256_unpacklo_epi8(c1[l], c2[l]);
            const __m256i hi1 = _mm256_unpackhi_epi8(c1[l], c2[l]);
            x[i][0] = _mm256_unpacklo_epi16(lo0, lo1);
            x[i][1] = _mm256_unpackhi_epi16(lo0, lo1);
            x[i][2] = _mm256_unpacklo_epi16(hi0, hi1);
            x[i][3] = _mm256_unpackhi_epi16(hi0, hi1);
        }
        for (size_t q = 0; q < 4; ++q) {
            const __m256i t0 = _mm256_unpacklo_epi32(x[0][q], x[1][q]);
            const __m256i t1 = _mm256_unpackhi_epi32(x[0][q], x[1][q]);
            const __m256i t2 = _mm256_unpacklo_epi32(x[2][q], x[3][q]);
            const __m256i t3 = _mm256_unpackhi_epi32(x[2][q], x[3][q]);
            const __m256i r[4] = {_mm256_unpacklo_epi64(t0, t2), _mm256_unpackhi_epi64(t0, t2),
                                  _mm256_unpacklo_epi64(t1, t3), _mm256_unpackhi_epi64(t1, t3)};
            for (size_t d = 0; d < 4; ++d) {
                const size_t m = 2 * (4 * q + d) + half;
                const size_t at = (m / 8) * stride + (m % 8) * 16;
                _mm_storeu_si128(reinterpret_cast<__m128i*>(outLo + at), _mm256_castsi256_si128(r[d]));
                _mm_storeu_si128(reinterpret_cast<__m128i*>(outHi + at), _mm256_extracti128_si256(r[d], 1));
            }
        }
    }
}

}  // namespace

void Block2(const uint8_t* planesLo, const uint8_t* planesHi, size_t planeSize, bool top, size_t g,
            uint8_t* outLo, uint8_t* outHi, size_t stride) {
    __m256i b0[8];
    __m256i b1[8];
    LaneBlock2(planesLo, planesHi, planeSize, kPlanesHigh, g, b0);
    LaneBlock2(planesLo, planesHi, planeSize, kPlanesLow, g, b1);
    if (top) {
        __m256i b2[8];
        LaneBlock2(planesLo, planesHi, planeSize, kPlanesTop, g, b2);
        StoreBlock2(b0, b1, b2, outLo, outHi, stride);
        return;
    }
    // RGB565 of v = b0 | b1 << 8, as in the other forms.
    __m256i blue[8];
    __m256i green[8];
    __m256i red[8];
    pilot3_rgb565::Split(b0, b1, blue, green, red);
    StoreBlock2(blue, green, red, outLo, outHi, stride);
}

}  // namespace pilot3_avx2
#endif
