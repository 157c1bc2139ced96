// AVX2 form of the older ASPEED dequantisation and inverse DCT.
//
// A whole block lives in eight registers: dequantised row by row, pass 1 on
// the rows as loaded (eight columns at once), a transpose, pass 2 (eight rows
// at once), and the samples transposed back as bytes.
//
// The arithmetic is 32-bit even for inputs of kNarrowInputLimit or more,
// which the other forms take to 64 bits: wrapping changes no sample. Only
// bits 3 to 12 of an output reach the samples. Sums are exact modulo 2^32;
// a product of a value exact modulo 2^32 wraps by a multiple of 2^32, which
// the shift by 8 (exact on multiples of 256) makes 2^24; no product in a
// butterfly takes another's result, so pass 1 is exact modulo 2^24; in pass
// 2 a product of such a value is off by a multiple of 2^16 * k, so every
// output is exact modulo 2^16.
//
// The portable form's shortcut for flat columns is left out: the butterfly
// of a column with only its DC term gives that term eight times anyway. Zero
// quarters of the block enter as zero registers, whose terms the compiler
// drops; adding or multiplying zero changes no bit.
//
// The range limit p[128 + ((x >> 3) & 1023)] is
// clamp((((x >> 3) + 512) & 1023) - 384, 0, 255); the +512 is folded into the
// DC input of pass 2 as +4096, which every output holds once unmultiplied.
//
// Nothing here calls an inline function of a header other than the vector
// headers idct_avx2.h and idct_sse2.h, whose functions have internal
// linkage: a copy built for AVX2 could be the one the linker keeps for
// everybody.
#include "decoder/aspeed/decoder_fun_avx2.h"

#include "decoder/SimdPaths.h"

#if defined(MOVANI_SIMD_AVX2)
#if !defined(__AVX2__) || !defined(__BMI2__)
#error "decoder_fun_avx2.cpp is built with -mavx2 -mbmi2 on x86 (src/CMakeLists.txt)"
#endif
#include "decoder/aspeed/idct_avx2.h"
#include "decoder/aspeed/idct_sse2.h"

namespace decoder_fun_avx2 {
namespace {
using namespace idct_avx2;

template <bool kRightZero, bool kBottomZero>
AVX2_INLINE void Transform(const int16_t* coef, const float* q, uint8_t* out) {
    constexpr int kRows = kBottomZero ? 4 : 8;
    const __m256i zero = _mm256_setzero_si256();
    __m256i in[8];
#pragma GCC unroll 8
    for (int r = 0; r < 8; ++r) {
        if (r >= kRows) {
            in[r] = zero;
            continue;
        }
        const __m256i c = _mm256_cvtepi16_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i*>(coef + r * 8)));
        // Truncation toward zero, as the scalar conversion.
        in[r] = _mm256_cvttps_epi32(_mm256_mul_ps(_mm256_cvtepi32_ps(c), _mm256_loadu_ps(q + r * 8)));
    }

    __m256i ws[8], col[8], res[8];
    Butterfly(in, ws);
    Transpose(ws, col);
    if constexpr (kRightZero) {
        // Columns 4 to 7 of every row stay zero through pass 1.
        col[4] = col[5] = col[6] = col[7] = zero;
    }
    col[0] = _mm256_add_epi32(col[0], _mm256_set1_epi32(kLimitBias));
    Butterfly(col, res);
    StoreSamples(res, out);
}

}  // namespace

// Three forms only: a branch on every combination of zero quarters goes
// either way from unit to unit and costs more than the terms it leaves out.
void IdctOfParts(const int16_t* coef, int parts, const float* q, const uint8_t* rangeLimit, uint8_t* out) {
    if (parts == idct_sse2::kOnlyDc) {
        idct_sse2::StoreFlat(coef[0], q, rangeLimit, out);
    } else if (parts == 3) {
        Transform<true, true>(coef, q, out);
    } else {
        Transform<false, false>(coef, q, out);
    }
}

void Idct(const int16_t* coef, const float* q, const uint8_t* rangeLimit, uint8_t* out) {
    IdctOfParts(coef, idct_sse2::ZeroParts(coef), q, rangeLimit, out);
}

}  // namespace decoder_fun_avx2

#endif
