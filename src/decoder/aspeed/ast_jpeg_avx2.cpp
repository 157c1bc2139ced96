// AVX2 form of the older ASPEED colour conversion: the arithmetic of the
// SSE2 form (ast_jpeg_sse2), sixteen pixels a vector. The chroma samples are
// doubled before the terms are computed, so that lane i holds the term of
// pixel i; the unpacks into 32-bit pairs and the packs back are both within
// 128-bit lanes, so they leave the pixels in order.
//
// Nothing here calls an inline function of another header: a copy built for
// AVX2 could be the one the linker keeps for everybody.
#include "decoder/aspeed/ast_jpeg_avx2.h"

#include "decoder/SimdPaths.h"

#if defined(MOVANI_SIMD_AVX2)
#if !defined(__AVX2__)
#error "ast_jpeg_avx2.cpp is built with -mavx2 on x86 (src/CMakeLists.txt)"
#endif
#include <immintrin.h>

#define AVX2_INLINE [[gnu::always_inline]] inline

namespace ast_jpeg_avx2 {
namespace {

constexpr int kCbOffset = 4 * 64;
constexpr int kCrOffset = 5 * 64;

struct ChromaTerms {
    __m256i b, g, r;
};

// Eight samples, each twice, less 128.
AVX2_INLINE __m256i Doubled(const uint8_t* row) {
    const __m128i v = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(row));
    return _mm256_sub_epi16(_mm256_cvtepu8_epi16(_mm_unpacklo_epi8(v, v)), _mm256_set1_epi16(128));
}

// The terms of ast_jpeg_sse2, one lane a pixel:
//   2c + ((c + 32) >> 6), (409 cr + 128) >> 8, (128 - 100 cb - 208 cr) >> 8.
AVX2_INLINE ChromaTerms Terms(const uint8_t* cbRow, const uint8_t* crRow) {
    const __m256i cb = Doubled(cbRow);
    const __m256i cr = Doubled(crRow);
    const __m256i toB = _mm256_add_epi16(_mm256_add_epi16(cb, cb),
                                         _mm256_srai_epi16(_mm256_add_epi16(cb, _mm256_set1_epi16(32)), 6));
    const __m256i one = _mm256_set1_epi16(1);
    const __m256i kR = _mm256_set1_epi32(128 << 16 | 409);
    const __m256i rLo = _mm256_srai_epi32(_mm256_madd_epi16(_mm256_unpacklo_epi16(cr, one), kR), 8);
    const __m256i rHi = _mm256_srai_epi32(_mm256_madd_epi16(_mm256_unpackhi_epi16(cr, one), kR), 8);
    const __m256i kG = _mm256_set1_epi32(static_cast<int32_t>(static_cast<uint32_t>(-208) << 16 | (-100 & 0xFFFF)));
    const __m256i g128 = _mm256_set1_epi32(128);
    const __m256i gLo = _mm256_srai_epi32(_mm256_add_epi32(_mm256_madd_epi16(_mm256_unpacklo_epi16(cb, cr), kG), g128), 8);
    const __m256i gHi = _mm256_srai_epi32(_mm256_add_epi32(_mm256_madd_epi16(_mm256_unpackhi_epi16(cb, cr), kG), g128), 8);
    return {toB, _mm256_packs_epi32(gLo, gHi), _mm256_packs_epi32(rLo, rHi)};
}

// One row of 16 pixels into `px` (64 bytes): 16-bit wrapping adds and the
// saturating pack as the limit, as in the SSE2 form.
AVX2_INLINE void Row(const uint8_t* yLeft, const uint8_t* yRight, const ChromaTerms& t, uint8_t* px) {
    const __m128i y8 = _mm_unpacklo_epi64(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(yLeft)),
                                          _mm_loadl_epi64(reinterpret_cast<const __m128i*>(yRight)));
    const __m256i y = _mm256_cvtepu8_epi16(y8);
    const __m256i zero = _mm256_setzero_si256();
    // Lane h: blue then green of pixels 8h..8h+7; red then zeros.
    const __m256i bg = _mm256_packus_epi16(_mm256_add_epi16(y, t.b), _mm256_add_epi16(y, t.g));
    const __m256i r = _mm256_packus_epi16(_mm256_add_epi16(y, t.r), zero);
    const __m256i bgPairs = _mm256_unpacklo_epi8(bg, _mm256_bsrli_epi128(bg, 8));
    const __m256i r0Pairs = _mm256_unpacklo_epi8(r, zero);
    const __m256i p0 = _mm256_unpacklo_epi16(bgPairs, r0Pairs);  // pixels 0-3 | 8-11
    const __m256i p1 = _mm256_unpackhi_epi16(bgPairs, r0Pairs);  // pixels 4-7 | 12-15
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(px), _mm256_permute2x128_si256(p0, p1, 0x20));
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(px + 32), _mm256_permute2x128_si256(p0, p1, 0x31));
}

}  // namespace

void ConvertMacroblock(const uint8_t* yuv, uint8_t* const* rows) {
    for (int cr = 0; cr < 8; ++cr) {
        const ChromaTerms t = Terms(yuv + kCbOffset + cr * 8, yuv + kCrOffset + cr * 8);
        for (int r = cr * 2; r < cr * 2 + 2; ++r) {
            const uint8_t* yRow = yuv + ((r >> 3) * 2) * 64 + (r & 7) * 8;
            Row(yRow, yRow + 64, t, rows[r]);
        }
    }
}

}  // namespace ast_jpeg_avx2
#endif
