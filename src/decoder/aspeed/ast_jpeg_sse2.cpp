// SSE2 form of the older ASPEED colour conversion: the chroma terms of a
// chroma row computed once for the two pixel rows it serves, 16-bit
// wrapping sums as the table form takes them, and the saturating pack as the
// limit.
//
// Nothing here calls an inline function of another header: a copy built for
// SSE2 could be the one the linker keeps for everybody, and a 32-bit build's
// baseline has no SSE2.
#include "decoder/aspeed/ast_jpeg_sse2.h"

#include "decoder/SimdPaths.h"

#if defined(MOVANI_SIMD_SSE2)
#if !defined(__SSE2__)
#error "ast_jpeg_sse2.cpp is built with -msse2 on x86 (src/CMakeLists.txt)"
#endif
#include <emmintrin.h>

#define SSE2_INLINE [[gnu::always_inline]] inline

namespace ast_jpeg_sse2 {
namespace {

constexpr int kCbOffset = 4 * 64;
constexpr int kCrOffset = 5 * 64;

// The chroma terms of one chroma row (8 samples), computed instead of looked
// up; the tables' rules reduce exactly to these (c = sample - 128):
//   (132096 c + 32768) >> 16 = 2c + ((c + 32) >> 6)
//   (104704 c + 32768) >> 16 = (409 c + 128) >> 8
//   ((32768 - 25600 cb) + (-53248 cr)) >> 16 = (128 - 100 cb - 208 cr) >> 8
// Each term twice, once for each pixel of its pair: lo for pixels 0-7, hi for 8-15.
struct ChromaTerms {
    __m128i bLo, bHi, gLo, gHi, rLo, rHi;
};
SSE2_INLINE ChromaTerms Terms(const uint8_t* cbRow, const uint8_t* crRow) {
    const __m128i zero = _mm_setzero_si128();
    const __m128i bias = _mm_set1_epi16(128);
    const __m128i cb = _mm_sub_epi16(_mm_unpacklo_epi8(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(cbRow)), zero), bias);
    const __m128i cr = _mm_sub_epi16(_mm_unpacklo_epi8(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(crRow)), zero), bias);
    const __m128i toB = _mm_add_epi16(_mm_add_epi16(cb, cb), _mm_srai_epi16(_mm_add_epi16(cb, _mm_set1_epi16(32)), 6));
    // 32-bit sums from pairs (sample, 1) or (cb, cr) times constant pairs.
    const __m128i one = _mm_set1_epi16(1);
    const __m128i kR = _mm_setr_epi16(409, 128, 409, 128, 409, 128, 409, 128);
    const __m128i rLo = _mm_srai_epi32(_mm_madd_epi16(_mm_unpacklo_epi16(cr, one), kR), 8);
    const __m128i rHi = _mm_srai_epi32(_mm_madd_epi16(_mm_unpackhi_epi16(cr, one), kR), 8);
    const __m128i toR = _mm_packs_epi32(rLo, rHi);
    const __m128i kG = _mm_setr_epi16(-100, -208, -100, -208, -100, -208, -100, -208);
    const __m128i g128 = _mm_set1_epi32(128);
    const __m128i gLo = _mm_srai_epi32(_mm_add_epi32(_mm_madd_epi16(_mm_unpacklo_epi16(cb, cr), kG), g128), 8);
    const __m128i gHi = _mm_srai_epi32(_mm_add_epi32(_mm_madd_epi16(_mm_unpackhi_epi16(cb, cr), kG), g128), 8);
    const __m128i toG = _mm_packs_epi32(gLo, gHi);
    return {_mm_unpacklo_epi16(toB, toB), _mm_unpackhi_epi16(toB, toB), _mm_unpacklo_epi16(toG, toG),
            _mm_unpackhi_epi16(toG, toG), _mm_unpacklo_epi16(toR, toR), _mm_unpackhi_epi16(toR, toR)};
}

// One row of 16 pixels into `px` (64 bytes) with 16-bit wrapping adds and
// the saturating pack as the limit.
SSE2_INLINE void Row(const uint8_t* yLeft, const uint8_t* yRight, const ChromaTerms& t, uint8_t* px) {
    const __m128i zero = _mm_setzero_si128();
    const __m128i yl = _mm_unpacklo_epi8(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(yLeft)), zero);
    const __m128i yr = _mm_unpacklo_epi8(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(yRight)), zero);
    const __m128i b = _mm_packus_epi16(_mm_add_epi16(yl, t.bLo), _mm_add_epi16(yr, t.bHi));
    const __m128i g = _mm_packus_epi16(_mm_add_epi16(yl, t.gLo), _mm_add_epi16(yr, t.gHi));
    const __m128i r = _mm_packus_epi16(_mm_add_epi16(yl, t.rLo), _mm_add_epi16(yr, t.rHi));
    const __m128i bgLo = _mm_unpacklo_epi8(b, g), bgHi = _mm_unpackhi_epi8(b, g);
    const __m128i r0Lo = _mm_unpacklo_epi8(r, zero), r0Hi = _mm_unpackhi_epi8(r, zero);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(px), _mm_unpacklo_epi16(bgLo, r0Lo));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(px + 16), _mm_unpackhi_epi16(bgLo, r0Lo));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(px + 32), _mm_unpacklo_epi16(bgHi, r0Hi));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(px + 48), _mm_unpackhi_epi16(bgHi, r0Hi));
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

}  // namespace ast_jpeg_sse2
#endif
