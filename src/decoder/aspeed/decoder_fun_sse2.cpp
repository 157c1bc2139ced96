// SSE2 form of the older ASPEED dequantisation and inverse DCT.
//
// The coefficients are dequantised in single precision and truncated, as
// the portable form does, four lanes at a time. Inputs below
// kNarrowInputLimit (every undamaged stream's) run the 32-bit transform in
// registers, where 32 bits give exactly the portable form's results and the
// differences of two inputs take the short multiplies of the first pass;
// larger ones, only in damaged streams, go to the 64-bit transform of
// decoder_fun. Zero quarters of the unit (columns or rows 4 to 7) are left
// out of the work: zero coefficients dequantise to zero.
//
// Nothing here calls an inline function of a header other than the SSE2-only
// idct_sse2.h: a copy built for SSE2 could be the one the linker keeps for
// everybody, and a 32-bit build's baseline has no SSE2.
#include "decoder/aspeed/decoder_fun_sse2.h"

#include "decoder/SimdPaths.h"
#include "decoder/aspeed/decoder_fun.h"

#if defined(MOVANI_SIMD_SSE2)
#if !defined(__SSE2__)
#error "decoder_fun_sse2.cpp is built with -msse2 on x86 (src/CMakeLists.txt)"
#endif
#include "decoder/aspeed/idct_sse2.h"

namespace decoder_fun_sse2 {
namespace {
using namespace idct_sse2;

// kRightZero: columns 4 to 7 of the coefficients are zero; kBottomZero:
// rows 4 to 7 are.
template <bool kRightZero, bool kBottomZero>
[[gnu::noinline]] void Transform(const int16_t* coef, const float* q, const uint8_t* rangeLimit, uint8_t* out) {
    constexpr int kRows = kBottomZero ? 4 : 8;
    // v[h][r]: row r, columns 4h..4h+3, as 32-bit lanes.
    __m128i v[2][8];
    // The range test on the values packed to 16 bits with saturation, which
    // keeps them outside the narrow range when they are.
    __m128i most = _mm_setzero_si128();
    __m128i least = _mm_setzero_si128();
#pragma GCC unroll 8
    for (int r = 0; r < 8; ++r) {
        if (r >= kRows) {
            v[0][r] = v[1][r] = _mm_setzero_si128();
            continue;
        }
        const __m128i c = _mm_loadu_si128(reinterpret_cast<const __m128i*>(coef + r * 8));
        const __m128i lo = _mm_srai_epi32(_mm_unpacklo_epi16(c, c), 16);
        // Truncation toward zero, as the scalar conversion.
        v[0][r] = _mm_cvttps_epi32(_mm_mul_ps(_mm_cvtepi32_ps(lo), _mm_loadu_ps(q + r * 8)));
        if constexpr (kRightZero) {
            v[1][r] = _mm_setzero_si128();
        } else {
            const __m128i hi = _mm_srai_epi32(_mm_unpackhi_epi16(c, c), 16);
            v[1][r] = _mm_cvttps_epi32(_mm_mul_ps(_mm_cvtepi32_ps(hi), _mm_loadu_ps(q + r * 8 + 4)));
        }
        const __m128i packed = _mm_packs_epi32(v[0][r], v[1][r]);
        most = _mm_max_epi16(most, packed);
        least = _mm_min_epi16(least, packed);
    }
    const __m128i large = _mm_or_si128(_mm_cmpgt_epi16(most, _mm_set1_epi16(kNarrowInputLimit - 1)),
                                       _mm_cmplt_epi16(least, _mm_set1_epi16(-(kNarrowInputLimit - 1))));
    if (_mm_movemask_epi8(large) != 0) {
        int32_t d[64];
        for (int r = 0; r < 8; ++r)
            for (int h = 0; h < 2; ++h) _mm_storeu_si128(reinterpret_cast<__m128i*>(d + r * 8 + h * 4), v[h][r]);
        IdctDequantisedWide(d, rangeLimit, out);
        return;
    }
    // Pass 1, four columns at a time. Columns without AC terms are flat: the
    // butterfly would give their DC term eight times.
#pragma GCC unroll 2
    for (int h = 0; h < (kRightZero ? 1 : 2); ++h) {
        __m128i acTerms = _mm_or_si128(_mm_or_si128(v[h][1], v[h][2]), v[h][3]);
        if constexpr (!kBottomZero)
            acTerms = _mm_or_si128(acTerms, _mm_or_si128(_mm_or_si128(v[h][4], v[h][5]), _mm_or_si128(v[h][6], v[h][7])));
        if (AllZero(acTerms)) {
#pragma GCC unroll 8
            for (int r = 1; r < 8; ++r) v[h][r] = v[h][0];
        } else {
            Butterfly<Lanes32, true, kBottomZero>(v[h]);
        }
    }
    SecondPass<kRightZero>(v, out);
}

}  // namespace

void Idct(const int16_t* coef, const float* q, const uint8_t* rangeLimit, uint8_t* out) {
    using Variant = void (*)(const int16_t*, const float*, const uint8_t*, uint8_t*);
    // One indirect call instead of a chain of branches on the parts.
    static constexpr Variant kVariants[4] = {Transform<false, false>, Transform<true, false>, Transform<false, true>,
                                             Transform<true, true>};
    const int parts = ZeroParts(coef);
    if (parts == kOnlyDc) {
        StoreFlat(coef[0], q, rangeLimit, out);
        return;
    }
    kVariants[parts](coef, q, rangeLimit, out);
}

}  // namespace decoder_fun_sse2
#endif
