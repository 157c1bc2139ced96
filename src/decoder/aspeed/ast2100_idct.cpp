// The fast integer inverse DCT of the Independent JPEG Group's library (the
// Arai-Agui-Nakajima factorisation): 5 multiplications per 8-point pass by
// constants of 8 fraction bits, without rounding and without extra scaling
// between the two passes, so the output is 8 times the samples and the last
// step divides by 8 by a shift. The dequantised inputs are integers, which
// costs precision on fine quantisers (a cross-check against libjpeg-turbo's
// accurate transform measures it); this is the transform the format's
// pictures are made for, and it is reproduced to the bit.
//
// All arithmetic wraps in 32 bits, so that a damaged stream gives the same
// result on every build instead of undefined behaviour. The range limit
// p[128 + ((x >> 3) & 1023)] of the 1408-byte table is computed as
// clamp((((x >> 3) + 512) & 1023) - 384, 0, 255), which is the same function
// and packs into bytes with saturation.
#include "decoder/aspeed/ast2100_idct.h"

#include "decoder/SimdPaths.h"
#include "decoder/aspeed/ast2100_avx2.h"
#include "decoder/aspeed/ast2100_tables.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#define IDCT_INLINE [[gnu::always_inline]] inline

namespace ast2100_idct {
namespace {

// FIX(1.414213562), FIX(1.847759065), FIX(1.082392200), FIX(2.613125930) at 8 bits.
constexpr int32_t k1414 = 362, k1847 = 473, k1082 = 277, k2613 = 669;

// (x * k) >> 8, wrapping.
IDCT_INLINE uint32_t M(uint32_t x, int32_t k) {
    return static_cast<uint32_t>(static_cast<int32_t>(x * static_cast<uint32_t>(k)) >> 8);
}

IDCT_INLINE void Butterfly(const uint32_t i[8], uint32_t out[8]) {
    const uint32_t tmp10 = i[0] + i[4];
    const uint32_t tmp11 = i[0] - i[4];
    const uint32_t tmp13 = i[2] + i[6];
    const uint32_t tmp12 = M(i[2] - i[6], k1414) - tmp13;
    const uint32_t e0 = tmp10 + tmp13, e3 = tmp10 - tmp13;
    const uint32_t e1 = tmp11 + tmp12, e2 = tmp11 - tmp12;

    const uint32_t z13 = i[5] + i[3], z10 = i[5] - i[3];
    const uint32_t z11 = i[1] + i[7], z12 = i[1] - i[7];
    const uint32_t o7 = z11 + z13;
    const uint32_t t11 = M(z11 - z13, k1414);
    const uint32_t z5 = M(z10 + z12, k1847);
    const uint32_t t10 = M(z12, k1082) - z5;
    const uint32_t t12 = M(z10, -k2613) + z5;
    const uint32_t o6 = t12 - o7;
    const uint32_t o5 = t11 - o6;
    const uint32_t o4 = t10 + o5;

    out[0] = e0 + o7;
    out[7] = e0 - o7;
    out[1] = e1 + o6;
    out[6] = e1 - o6;
    out[2] = e2 + o5;
    out[5] = e2 - o5;
    out[4] = e3 + o4;
    out[3] = e3 - o4;
}

#if defined(__SSE2__)
// Low 32 bits of each lane times a constant 0 <= k < 65536, from 16-bit
// halves: x * k = (xh * k) << 16 + xl * k. mullo gives xl * k's low half in
// the even 16-bit lanes and xh * k's low half in the odd ones, already in
// place; mulhi adds xl * k's high half.
IDCT_INLINE __m128i MulLo(__m128i x, int32_t k) {
    const __m128i kk = _mm_set1_epi16(static_cast<int16_t>(k));
    return _mm_add_epi32(_mm_mullo_epi16(x, kk), _mm_slli_epi32(_mm_mulhi_epu16(x, kk), 16));
}
// (x * k) >> 8, wrapping, for |k| < 65536.
IDCT_INLINE __m128i Mv(__m128i x, int32_t k) {
    const __m128i p = MulLo(x, k < 0 ? -k : k);
    return _mm_srai_epi32(k < 0 ? _mm_sub_epi32(_mm_setzero_si128(), p) : p, 8);
}

IDCT_INLINE void ButterflyV(const __m128i i[8], __m128i out[8]) {
    const __m128i tmp10 = _mm_add_epi32(i[0], i[4]);
    const __m128i tmp11 = _mm_sub_epi32(i[0], i[4]);
    const __m128i tmp13 = _mm_add_epi32(i[2], i[6]);
    const __m128i tmp12 = _mm_sub_epi32(Mv(_mm_sub_epi32(i[2], i[6]), k1414), tmp13);
    const __m128i e0 = _mm_add_epi32(tmp10, tmp13), e3 = _mm_sub_epi32(tmp10, tmp13);
    const __m128i e1 = _mm_add_epi32(tmp11, tmp12), e2 = _mm_sub_epi32(tmp11, tmp12);

    const __m128i z13 = _mm_add_epi32(i[5], i[3]), z10 = _mm_sub_epi32(i[5], i[3]);
    const __m128i z11 = _mm_add_epi32(i[1], i[7]), z12 = _mm_sub_epi32(i[1], i[7]);
    const __m128i o7 = _mm_add_epi32(z11, z13);
    const __m128i t11 = Mv(_mm_sub_epi32(z11, z13), k1414);
    const __m128i z5 = Mv(_mm_add_epi32(z10, z12), k1847);
    const __m128i t10 = _mm_sub_epi32(Mv(z12, k1082), z5);
    const __m128i t12 = _mm_add_epi32(Mv(z10, -k2613), z5);
    const __m128i o6 = _mm_sub_epi32(t12, o7);
    const __m128i o5 = _mm_sub_epi32(t11, o6);
    const __m128i o4 = _mm_add_epi32(t10, o5);

    out[0] = _mm_add_epi32(e0, o7);
    out[7] = _mm_sub_epi32(e0, o7);
    out[1] = _mm_add_epi32(e1, o6);
    out[6] = _mm_sub_epi32(e1, o6);
    out[2] = _mm_add_epi32(e2, o5);
    out[5] = _mm_sub_epi32(e2, o5);
    out[4] = _mm_add_epi32(e3, o4);
    out[3] = _mm_sub_epi32(e3, o4);
}

IDCT_INLINE void Transpose(__m128i& a, __m128i& b, __m128i& c, __m128i& d) {
    const __m128i ab0 = _mm_unpacklo_epi32(a, b), ab1 = _mm_unpackhi_epi32(a, b);
    const __m128i cd0 = _mm_unpacklo_epi32(c, d), cd1 = _mm_unpackhi_epi32(c, d);
    a = _mm_unpacklo_epi64(ab0, cd0);
    b = _mm_unpackhi_epi64(ab0, cd0);
    c = _mm_unpacklo_epi64(ab1, cd1);
    d = _mm_unpackhi_epi64(ab1, cd1);
}

// The 10-bit limit index of an output whose +4096 (the +512 before the
// shift) was added at the DC input of pass 2: every output moves by it, and
// modulo 1024 the index is the same even where the sum wraps. The -384 is
// taken after packing to words.
constexpr int32_t kLimitBias = 512 << 3;
constexpr int16_t kLimitOffset = 384;
IDCT_INLINE __m128i LimitIndex(__m128i x) { return _mm_and_si128(_mm_srli_epi32(x, 3), _mm_set1_epi32(1023)); }
#endif

}  // namespace

void IdctScalar(const int32_t* d, uint8_t* samples) {
    uint32_t ws[64];
    for (int c = 0; c < 8; ++c) {
        uint32_t in[8];
        for (int r = 0; r < 8; ++r) in[r] = static_cast<uint32_t>(d[r * 8 + c]);
        // A column without AC terms is flat: the butterfly gives in[0] eight times.
        if ((in[1] | in[2] | in[3] | in[4] | in[5] | in[6] | in[7]) == 0) {
            for (int r = 0; r < 8; ++r) ws[r * 8 + c] = in[0];
            continue;
        }
        uint32_t out[8];
        Butterfly(in, out);
        for (int r = 0; r < 8; ++r) ws[r * 8 + c] = out[r];
    }
    const uint8_t* limit = ast2100_tables::RangeLimit() + 128;
    for (int r = 0; r < 8; ++r) {
        uint32_t out[8];
        Butterfly(ws + r * 8, out);
        for (int c = 0; c < 8; ++c) samples[r * 8 + c] = limit[(out[c] >> 3) & 0x3FF];
    }
}

void IDCT_transform(const int32_t* d, uint8_t* samples) {
#if defined(MOVANI_SIMD_AVX2)
    if (simd_paths::Current() == simd_paths::Level::kAvx2) {
        ast2100_avx2::Idct(d, samples);
        return;
    }
#endif
#if defined(__SSE2__)
    if (!simd_paths::Enabled()) {
        IdctScalar(d, samples);
        return;
    }
    // Pass 1, four columns at a time: vector r holds row r of those columns.
    __m128i ws[2][8];
    // Unrolled so that the vectors stay in registers at -O2 as well.
#pragma GCC unroll 8
    for (int h = 0; h < 2; ++h) {
        __m128i in[8];
#pragma GCC unroll 8
        for (int r = 0; r < 8; ++r) in[r] = _mm_loadu_si128(reinterpret_cast<const __m128i*>(d + r * 8 + h * 4));
        // Columns without AC terms are flat, as in the portable form.
        const __m128i ac = _mm_or_si128(_mm_or_si128(_mm_or_si128(in[1], in[2]), _mm_or_si128(in[3], in[4])),
                                        _mm_or_si128(_mm_or_si128(in[5], in[6]), in[7]));
        if (_mm_movemask_epi8(_mm_cmpeq_epi32(ac, _mm_setzero_si128())) == 0xFFFF) {
#pragma GCC unroll 8
            for (int r = 0; r < 8; ++r) ws[h][r] = in[0];
            continue;
        }
        const __m128i high = _mm_or_si128(_mm_or_si128(in[4], in[5]), _mm_or_si128(in[6], in[7]));
        if (_mm_movemask_epi8(_mm_cmpeq_epi32(high, _mm_setzero_si128())) == 0xFFFF) {
            // Rows 4 to 7 zero: the same butterfly with the zeros folded in.
            const __m128i zero = _mm_setzero_si128();
            const __m128i low[8] = {in[0], in[1], in[2], in[3], zero, zero, zero, zero};
            ButterflyV(low, ws[h]);
            continue;
        }
        ButterflyV(in, ws[h]);
    }
    // Pass 2, four rows at a time: transposed, vector c holds column c of them.
#pragma GCC unroll 8
    for (int g = 0; g < 2; ++g) {
        __m128i col[8];
#pragma GCC unroll 8
        for (int h = 0; h < 2; ++h) {
            __m128i a = ws[h][g * 4], b = ws[h][g * 4 + 1], c = ws[h][g * 4 + 2], e = ws[h][g * 4 + 3];
            Transpose(a, b, c, e);
            col[h * 4] = a;
            col[h * 4 + 1] = b;
            col[h * 4 + 2] = c;
            col[h * 4 + 3] = e;
        }
        col[0] = _mm_add_epi32(col[0], _mm_set1_epi32(kLimitBias));
        __m128i out[8];
        ButterflyV(col, out);
#pragma GCC unroll 8
        for (__m128i& o : out) o = LimitIndex(o);
        // Back to rows: out[c] lane j is row 4g + j, column c.
        Transpose(out[0], out[1], out[2], out[3]);
        Transpose(out[4], out[5], out[6], out[7]);
        const __m128i offset = _mm_set1_epi16(kLimitOffset);
        const __m128i r0 = _mm_sub_epi16(_mm_packs_epi32(out[0], out[4]), offset);
        const __m128i r1 = _mm_sub_epi16(_mm_packs_epi32(out[1], out[5]), offset);
        const __m128i r2 = _mm_sub_epi16(_mm_packs_epi32(out[2], out[6]), offset);
        const __m128i r3 = _mm_sub_epi16(_mm_packs_epi32(out[3], out[7]), offset);
        const __m128i r01 = _mm_packus_epi16(r0, r1);
        const __m128i r23 = _mm_packus_epi16(r2, r3);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(samples + g * 32), r01);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(samples + g * 32 + 16), r23);
    }
#else
    IdctScalar(d, samples);
#endif
}

}  // namespace ast2100_idct
