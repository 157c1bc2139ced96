// decoder_fun_avx2's transform with two units in the halves of 512-bit rows,
// by idct_avx2.h's steps, so that the butterflies take half the
// instructions a unit. A pair takes the shortcut both units allow; a unit
// with only its DC term goes alone, as it needs no transform at all.
//
// Nothing here calls an inline function of a header other than the vector
// headers idct_avx2.h and idct_sse2.h, whose functions have internal
// linkage: a copy built for AVX-512 could be the one the linker keeps for
// everybody.
#include "decoder/aspeed/decoder_fun_avx512.h"

#include "decoder/SimdPaths.h"

#if defined(MOVANI_SIMD_AVX2)
#if !defined(__AVX512BW__)
#error "decoder_fun_avx512.cpp is built with -mavx512bw on x86 (src/CMakeLists.txt)"
#endif
// Before the headers that bring the intrinsics in.
#include "decoder/Avx512Intrinsics.h"
#include "decoder/aspeed/decoder_fun_avx2.h"
#include "decoder/aspeed/idct_avx2.h"
#include "decoder/aspeed/idct_sse2.h"

namespace decoder_fun_avx512 {
namespace {
using namespace idct_avx2;

template <bool kRightZero, bool kBottomZero>
AVX2_INLINE void TransformPair(const int16_t* c0, const int16_t* c1, const float* q, uint8_t* out0, uint8_t* out1) {
    constexpr int kRows = kBottomZero ? 4 : 8;
    const __m512i zero = _mm512_setzero_si512();
    __m512i in[8];
#pragma GCC unroll 8
    for (int r = 0; r < 8; ++r) {
        if (r >= kRows) {
            in[r] = zero;
            continue;
        }
        const __m128i row0 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(c0 + r * 8));
        const __m128i row1 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(c1 + r * 8));
        const __m512i c = _mm512_cvtepi16_epi32(_mm256_inserti128_si256(_mm256_castsi128_si256(row0), row1, 1));
        const __m512 slot = _mm512_castps256_ps512(_mm256_loadu_ps(q + r * 8));
        // Truncation toward zero, as the scalar conversion.
        in[r] = _mm512_cvttps_epi32(_mm512_mul_ps(_mm512_cvtepi32_ps(c), _mm512_shuffle_f32x4(slot, slot, 0x44)));
    }

    __m512i ws[8], col[8], res[8];
    Butterfly(in, ws);
    Transpose(ws, col);
    if constexpr (kRightZero) {
        col[4] = col[5] = col[6] = col[7] = zero;
    }
    col[0] = _mm512_add_epi32(col[0], _mm512_set1_epi32(kLimitBias));
    Butterfly(col, res);
    StoreSamplePair(res, out0, out1);
}

}  // namespace

void IdctPair(const int16_t* c0, const int16_t* c1, const float* q, const uint8_t* rangeLimit, uint8_t* out0,
              uint8_t* out1) {
    const int parts0 = idct_sse2::ZeroParts(c0);
    const int parts1 = idct_sse2::ZeroParts(c1);
    if (parts0 == idct_sse2::kOnlyDc || parts1 == idct_sse2::kOnlyDc) {
        decoder_fun_avx2::IdctOfParts(c0, parts0, q, rangeLimit, out0);
        decoder_fun_avx2::IdctOfParts(c1, parts1, q, rangeLimit, out1);
    } else if (parts0 == 3 && parts1 == 3) {
        TransformPair<true, true>(c0, c1, q, out0, out1);
    } else {
        TransformPair<false, false>(c0, c1, q, out0, out1);
    }
}

}  // namespace decoder_fun_avx512

#endif
