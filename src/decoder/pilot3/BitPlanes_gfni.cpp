// The GFNI form of the plane assembly, for processors with AVX2 and GFNI: the
// eight plane bytes of a pixel group are first gathered into one 64-bit
// word (a byte transpose by unpacking), whose 8 x 8 bit transpose is then one
// affine instruction, where the other forms need three rounds of masked swaps.
// Two blocks of 128 pixels at once, one in each half of the registers, with
// the same layout as the AVX2 form.
//
// Nothing here calls an inline function of another header but the AVX2-only
// Rgb565_avx2.h: a copy built for GFNI could be the one the linker keeps for
// everybody.
#include "decoder/pilot3/BitPlanes_gfni.h"

#if defined(MOVANI_SIMD_AVX2)
#if !defined(__AVX2__) || !defined(__GFNI__)
#error "BitPlanes_gfni.cpp is built with -mavx2 -mgfni on x86 (src/CMakeLists.txt)"
#endif
#include <immintrin.h>

#include "decoder/pilot3/BitPlanes.h"
#include "decoder/pilot3/Rgb565_avx2.h"

#define GFNI_INLINE [[gnu::always_inline]] inline

namespace pilot3_gfni {
namespace {
using pilot3::kPlanesHigh;
using pilot3::kPlanesLow;
using pilot3::kPlanesTop;

// The colour byte of 2 x 16 groups from planes base .. base + 7. Register
// 4 s1 + 2 s2 + s3 holds, in the half of each block, the pixel bytes of its
// groups 8 s1 + 4 s2 + 2 s3 and the one after (8 pixels in each 64-bit word).
GFNI_INLINE void ColourBlock(const uint8_t* planesLo, const uint8_t* planesHi, size_t planeSize, size_t base,
                             size_t g, __m256i out[8]) {
    __m256i p[8];
    for (size_t r = 0; r < 8; ++r) {
        const size_t at = (base + r) * planeSize + g;
        p[r] = _mm256_inserti128_si256(
            _mm256_castsi128_si256(_mm_loadu_si128(reinterpret_cast<const __m128i*>(planesLo + at))),
            _mm_loadu_si128(reinterpret_cast<const __m128i*>(planesHi + at)), 1);
    }
    // a[2 k + s1]: bytes of planes 2k and 2k + 1 for groups 8 s1 ..
    __m256i a[8];
    for (size_t k = 0; k < 4; ++k) {
        a[2 * k] = _mm256_unpacklo_epi8(p[2 * k], p[2 * k + 1]);
        a[2 * k + 1] = _mm256_unpackhi_epi8(p[2 * k], p[2 * k + 1]);
    }
    // b[4 m + 2 s1 + s2]: planes 4m .. 4m + 3 for groups 8 s1 + 4 s2 ..
    __m256i b[8];
    for (size_t m = 0; m < 2; ++m) {
        for (size_t s1 = 0; s1 < 2; ++s1) {
            const __m256i x = a[4 * m + s1];
            const __m256i y = a[4 * m + 2 + s1];
            b[4 * m + 2 * s1] = _mm256_unpacklo_epi16(x, y);
            b[4 * m + 2 * s1 + 1] = _mm256_unpackhi_epi16(x, y);
        }
    }
    // Byte r of each word is plane base + r; the affine step with the bytes
    // 1 << i makes byte i of the word pixel i's byte, plane base + k at bit 7 - k.
    const __m256i bits = _mm256_set1_epi64x(0x8040201008040201LL);
    for (size_t i = 0; i < 4; ++i) {
        out[2 * i] = _mm256_gf2p8affine_epi64_epi8(bits, _mm256_unpacklo_epi32(b[i], b[4 + i]), 0);
        out[2 * i + 1] = _mm256_gf2p8affine_epi64_epi8(bits, _mm256_unpackhi_epi32(b[i], b[4 + i]), 0);
    }
}

// Frame pixels 0, c0, c1, c2; group q of a block lands at line q / 4, pixel
// 8 (q % 4) of that block's output.
GFNI_INLINE void StoreBlock(const __m256i c0[8], const __m256i c1[8], const __m256i c2[8], uint8_t* outLo,
                            uint8_t* outHi, size_t stride) {
    const __m256i zero = _mm256_setzero_si256();
    for (size_t i = 0; i < 8; ++i) {
        const size_t first = 2 * i;  // group 8 s1 + 4 s2 + 2 s3 with i = 4 s1 + 2 s2 + s3
        const __m256i lo0 = _mm256_unpacklo_epi8(zero, c0[i]);
        const __m256i lo1 = _mm256_unpacklo_epi8(c1[i], c2[i]);
        const __m256i hi0 = _mm256_unpackhi_epi8(zero, c0[i]);
        const __m256i hi1 = _mm256_unpackhi_epi8(c1[i], c2[i]);
        const __m256i px[2][2] = {{_mm256_unpacklo_epi16(lo0, lo1), _mm256_unpackhi_epi16(lo0, lo1)},
                                  {_mm256_unpacklo_epi16(hi0, hi1), _mm256_unpackhi_epi16(hi0, hi1)}};
        for (size_t h = 0; h < 2; ++h) {
            const size_t q = first + h;
            const size_t at = (q / 4) * stride + (q % 4) * 32;
            _mm256_storeu_si256(reinterpret_cast<__m256i*>(outLo + at),
                                _mm256_permute2x128_si256(px[h][0], px[h][1], 0x20));
            _mm256_storeu_si256(reinterpret_cast<__m256i*>(outHi + at),
                                _mm256_permute2x128_si256(px[h][0], px[h][1], 0x31));
        }
    }
}

}  // namespace

void Block2(const uint8_t* planesLo, const uint8_t* planesHi, size_t planeSize, bool top, size_t g,
            uint8_t* outLo, uint8_t* outHi, size_t stride) {
    __m256i b0[8];
    __m256i b1[8];
    ColourBlock(planesLo, planesHi, planeSize, kPlanesHigh, g, b0);
    ColourBlock(planesLo, planesHi, planeSize, kPlanesLow, g, b1);
    if (top) {
        __m256i b2[8];
        ColourBlock(planesLo, planesHi, planeSize, kPlanesTop, g, b2);
        StoreBlock(b0, b1, b2, outLo, outHi, stride);
        return;
    }
    // RGB565 of v = b0 | b1 << 8, as in the other forms.
    __m256i blue[8];
    __m256i green[8];
    __m256i red[8];
    pilot3_rgb565::Split(b0, b1, blue, green, red);
    StoreBlock(blue, green, red, outLo, outHi, stride);
}

}  // namespace pilot3_gfni
#endif
