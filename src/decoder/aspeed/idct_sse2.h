// The inverse DCT butterfly, transposes and range-limited stores shared by
// the SSE2 units of both ASPEED formats, which use the same integer
// transform, four lanes of 32 bits at a time (or eight of 16 bits, where a
// caller has shown that they give the same bits). Included only by units
// built for SSE2 or more (*_sse2.cpp, *_avx2.cpp): everything here has
// internal linkage and stays in the unit that includes it.
//
// The 32-bit products are made of 16-bit ones (SSE2 has no 32-bit low
// multiply), and wrap exactly like the portable forms.
#pragma once
#if !defined(__SSE2__)
#error "idct_sse2.h is for units built with -msse2 or more (src/CMakeLists.txt)"
#endif
#include <emmintrin.h>

#include <cstdint>

#define SSE2_INLINE [[gnu::always_inline]] inline

namespace idct_sse2 {
namespace {

// The range limit p[128 + ((x >> 3) & 1023)] of the 1408-byte table is
// clamp((((x >> 3) + 512) & 1023) - 384, 0, 255). Every output of the
// second pass holds its DC input once, unmultiplied, so the +512 enters
// there as +4096; modulo 1024 the index is the same even where the sum
// wraps. The -384 is taken after packing to words, the clamp by the packs.
constexpr int32_t kLimitBias = 512 << 3;
constexpr int16_t kLimitOffset = 384;

// Low 32 bits of each lane times a constant 0 <= k < 65536, from 16-bit
// halves: x * k = (xh * k) << 16 + xl * k. mullo gives xl * k's low half in
// the even 16-bit lanes and xh * k's low half in the odd ones, already in
// place; mulhi adds xl * k's high half.
SSE2_INLINE __m128i MulLo(__m128i x, int32_t k) {
    const __m128i kk = _mm_set1_epi16(static_cast<int16_t>(k));
    return _mm_add_epi32(_mm_mullo_epi16(x, kk), _mm_slli_epi32(_mm_mulhi_epu16(x, kk), 16));
}
// (x * k) >> 8, wrapping, for |k| < 65536.
SSE2_INLINE __m128i Mul(__m128i x, int32_t k) {
    const __m128i p = MulLo(x, k < 0 ? -k : k);
    return _mm_srai_epi32(k < 0 ? _mm_sub_epi32(_mm_setzero_si128(), p) : p, 8);
}
// (x * k) >> 8 for x that fits in 16 bits (sign-extended lanes): one
// multiply-add of (x, sign) by (k, 0), |k| < 32768.
SSE2_INLINE __m128i MulShort(__m128i x, int32_t k) {
    return _mm_srai_epi32(_mm_madd_epi16(x, _mm_set1_epi32(k & 0xFFFF)), 8);
}

// The lanes of a pass: 32 bits, wrapping like the portable forms, or 16 bits
// (8 at a time) where the caller has shown that every value multiplied fits
// in them.
struct Lanes32 {
    SSE2_INLINE static __m128i Add(__m128i a, __m128i b) { return _mm_add_epi32(a, b); }
    SSE2_INLINE static __m128i Sub(__m128i a, __m128i b) { return _mm_sub_epi32(a, b); }
    template <int32_t K>
    SSE2_INLINE static __m128i Mul(__m128i x) {
        return idct_sse2::Mul(x, K);
    }
    template <int32_t K>
    SSE2_INLINE static __m128i MulShort(__m128i x) {
        return idct_sse2::MulShort(x, K);
    }
};
struct Lanes16 {
    SSE2_INLINE static __m128i Add(__m128i a, __m128i b) { return _mm_add_epi16(a, b); }
    SSE2_INLINE static __m128i Sub(__m128i a, __m128i b) { return _mm_sub_epi16(a, b); }
    // (x * K) >> 8 exactly, for K = 256 a + m with |m| < 128: a * x plus the
    // high half of x * (m << 8).
    template <int32_t K>
    SSE2_INLINE static __m128i Mul(__m128i x) {
        constexpr int32_t a = K + 128 >= 0 ? (K + 128) / 256 : -((255 - (K + 128)) / 256);
        constexpr int32_t m = K - 256 * a;
        static_assert(m > -128 && m < 128 && (a == 1 || a == 2 || a == 3 || a == -3));
        const __m128i high = _mm_mulhi_epi16(x, _mm_set1_epi16(static_cast<int16_t>(m * 256)));
        if constexpr (a == 1) return _mm_add_epi16(high, x);
        if constexpr (a == 2) return _mm_add_epi16(high, _mm_add_epi16(x, x));
        const __m128i three = _mm_add_epi16(_mm_add_epi16(x, x), x);
        return a == 3 ? _mm_add_epi16(high, three) : _mm_sub_epi16(high, three);
    }
    template <int32_t K>
    SSE2_INLINE static __m128i MulShort(__m128i x) {
        return Mul<K>(x);
    }
};

// A product of an input or the difference of two, in the short form where
// kShortDiffs allows it.
template <class L, bool kShortDiffs, int32_t K>
SSE2_INLINE __m128i MulDiff(__m128i x) {
    if constexpr (kShortDiffs) {
        return L::template MulShort<K>(x);
    } else {
        return L::template Mul<K>(x);
    }
}

// One 8-point pass in place, v[0..7] the inputs and then the outputs, in the
// lanes L. kShortDiffs: the inputs are below 2^14 in magnitude, so the
// differences of two of them fit in 16 bits and three of the five products
// take the short form. kUpperZero: inputs 4 to 7 are zero and are not read;
// the sums and products then lose their zero terms, which changes no bit
// (with z10 = -v3, (-v3) * -669 is v3 * 669 modulo 2^32).
template <class L, bool kShortDiffs, bool kUpperZero>
SSE2_INLINE void Butterfly(__m128i* v) {
    __m128i tmp10, tmp11, tmp12, tmp13, z5, t10, t11, t12, o7;
    if constexpr (kUpperZero) {
        tmp10 = tmp11 = v[0];
        tmp13 = v[2];
        tmp12 = L::Sub(MulDiff<L, kShortDiffs, 362>(v[2]), tmp13);
        const __m128i d13 = L::Sub(v[1], v[3]);
        o7 = L::Add(v[1], v[3]);
        t11 = L::template Mul<362>(d13);
        z5 = L::template Mul<473>(d13);
        t10 = L::Sub(MulDiff<L, kShortDiffs, 277>(v[1]), z5);
        t12 = L::Add(MulDiff<L, kShortDiffs, 669>(v[3]), z5);
    } else {
        tmp10 = L::Add(v[0], v[4]);
        tmp11 = L::Sub(v[0], v[4]);
        tmp13 = L::Add(v[2], v[6]);
        tmp12 = L::Sub(MulDiff<L, kShortDiffs, 362>(L::Sub(v[2], v[6])), tmp13);
        const __m128i z13 = L::Add(v[5], v[3]), z10 = L::Sub(v[5], v[3]);
        const __m128i z11 = L::Add(v[1], v[7]), z12 = L::Sub(v[1], v[7]);
        o7 = L::Add(z11, z13);
        t11 = L::template Mul<362>(L::Sub(z11, z13));
        z5 = L::template Mul<473>(L::Add(z10, z12));
        t10 = L::Sub(MulDiff<L, kShortDiffs, 277>(z12), z5);
        t12 = L::Add(MulDiff<L, kShortDiffs, -669>(z10), z5);
    }
    const __m128i e0 = L::Add(tmp10, tmp13), e3 = L::Sub(tmp10, tmp13);
    const __m128i e1 = L::Add(tmp11, tmp12), e2 = L::Sub(tmp11, tmp12);
    const __m128i o6 = L::Sub(t12, o7);
    const __m128i o5 = L::Sub(t11, o6);
    const __m128i o4 = L::Add(t10, o5);
    v[0] = L::Add(e0, o7);
    v[7] = L::Sub(e0, o7);
    v[1] = L::Add(e1, o6);
    v[6] = L::Sub(e1, o6);
    v[2] = L::Add(e2, o5);
    v[5] = L::Sub(e2, o5);
    v[4] = L::Add(e3, o4);
    v[3] = L::Sub(e3, o4);
}

// A 4 x 4 block of 32-bit lanes transposed.
SSE2_INLINE void Transpose4(__m128i& a, __m128i& b, __m128i& c, __m128i& d) {
    const __m128i ab0 = _mm_unpacklo_epi32(a, b), ab1 = _mm_unpackhi_epi32(a, b);
    const __m128i cd0 = _mm_unpacklo_epi32(c, d), cd1 = _mm_unpackhi_epi32(c, d);
    a = _mm_unpacklo_epi64(ab0, cd0);
    b = _mm_unpackhi_epi64(ab0, cd0);
    c = _mm_unpacklo_epi64(ab1, cd1);
    d = _mm_unpackhi_epi64(ab1, cd1);
}

// Four rows of samples from the second pass's outputs of those rows (col[c]
// lane j: row j, column c, biased by kLimitBias) through the range limit,
// row by row into out[0..31].
SSE2_INLINE void StoreFourRows(__m128i col[8], uint8_t* out) {
    const __m128i mask = _mm_set1_epi32(1023);
#pragma GCC unroll 8
    for (int c = 0; c < 8; ++c) col[c] = _mm_and_si128(_mm_srai_epi32(col[c], 3), mask);
    // 0..1023 fits 16 bits: pack column pairs, then 4 x 8 to rows.
    const __m128i c01 = _mm_packs_epi32(col[0], col[1]), c23 = _mm_packs_epi32(col[2], col[3]);
    const __m128i c45 = _mm_packs_epi32(col[4], col[5]), c67 = _mm_packs_epi32(col[6], col[7]);
    const __m128i t0 = _mm_unpacklo_epi16(c01, c23), t1 = _mm_unpackhi_epi16(c01, c23);
    const __m128i t2 = _mm_unpacklo_epi16(c45, c67), t3 = _mm_unpackhi_epi16(c45, c67);
    const __m128i u0 = _mm_unpacklo_epi16(t0, t1), u1 = _mm_unpackhi_epi16(t0, t1);
    const __m128i u2 = _mm_unpacklo_epi16(t2, t3), u3 = _mm_unpackhi_epi16(t2, t3);
    const __m128i offset = _mm_set1_epi16(kLimitOffset);
    const __m128i row0 = _mm_sub_epi16(_mm_unpacklo_epi64(u0, u2), offset);
    const __m128i row1 = _mm_sub_epi16(_mm_unpackhi_epi64(u0, u2), offset);
    const __m128i row2 = _mm_sub_epi16(_mm_unpacklo_epi64(u1, u3), offset);
    const __m128i row3 = _mm_sub_epi16(_mm_unpackhi_epi64(u1, u3), offset);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out), _mm_packus_epi16(row0, row1));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 16), _mm_packus_epi16(row2, row3));
}

// Pass 2 on the outputs of pass 1 (v[h][r]: row r, columns 4h..4h+3), four
// rows at a time after a transpose (vector c holds column c of them), into
// the 64 range-limited samples. kRightZero: columns 4 to 7 are zero and are
// not read.
template <bool kRightZero>
SSE2_INLINE void SecondPass(__m128i (&v)[2][8], uint8_t* samples) {
#pragma GCC unroll 2
    for (int g = 0; g < 2; ++g) {
        __m128i col[8];
#pragma GCC unroll 2
        for (int h = 0; h < (kRightZero ? 1 : 2); ++h) {
            col[h * 4] = v[h][g * 4];
            col[h * 4 + 1] = v[h][g * 4 + 1];
            col[h * 4 + 2] = v[h][g * 4 + 2];
            col[h * 4 + 3] = v[h][g * 4 + 3];
            Transpose4(col[h * 4], col[h * 4 + 1], col[h * 4 + 2], col[h * 4 + 3]);
        }
        col[0] = _mm_add_epi32(col[0], _mm_set1_epi32(kLimitBias));
        Butterfly<Lanes32, false, kRightZero>(col);
        StoreFourRows(col, samples + g * 32);
    }
}

// Whether all four lanes are zero.
SSE2_INLINE bool AllZero(__m128i v) { return _mm_movemask_epi8(_mm_cmpeq_epi32(v, _mm_setzero_si128())) == 0xFFFF; }

// Of a unit of 16-bit coefficients (the older format): which quarters are
// zero, bit 0 columns 4 to 7, bit 1 rows 4 to 7; kOnlyDc when only the DC
// term is set (or none).
constexpr int kOnlyDc = 4;
SSE2_INLINE int ZeroParts(const int16_t* coef) {
    auto row = [coef](int r) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(coef + r * 8)); };
    const __m128i bottom = _mm_or_si128(_mm_or_si128(row(4), row(5)), _mm_or_si128(row(6), row(7)));
    const __m128i below0 = _mm_or_si128(_mm_or_si128(_mm_or_si128(row(1), row(2)), row(3)), bottom);
    const __m128i row0 = row(0);
    const __m128i ac = _mm_or_si128(below0, _mm_and_si128(row0, _mm_setr_epi16(0, -1, -1, -1, -1, -1, -1, -1)));
    const __m128i zero = _mm_setzero_si128();
    if (_mm_movemask_epi8(_mm_cmpeq_epi16(ac, zero)) == 0xFFFF) return kOnlyDc;
    const int columns = _mm_movemask_epi8(_mm_cmpeq_epi16(_mm_or_si128(below0, row0), zero));
    const bool rightZero = (columns & 0xFF00) == 0xFF00;
    const bool bottomZero = _mm_movemask_epi8(_mm_cmpeq_epi16(bottom, zero)) == 0xFFFF;
    return (rightZero ? 1 : 0) | (bottomZero ? 2 : 0);
}

// A unit with only its DC term `dc`: both passes give its dequantised value
// 64 times, so the unit is one range-limited sample. The product in the
// vector unit, so that it is single precision also where the scalar float
// arithmetic is x87's (32-bit builds).
SSE2_INLINE void StoreFlat(int16_t dc, const float* q, const uint8_t* rangeLimit, uint8_t* out) {
    const int32_t d = _mm_cvttss_si32(_mm_mul_ss(_mm_cvtsi32_ss(_mm_setzero_ps(), dc), _mm_load_ss(q)));
    const __m128i sample = _mm_set1_epi8(static_cast<char>(rangeLimit[128 + ((d >> 3) & 0x3FF)]));
#pragma GCC unroll 4
    for (int i = 0; i < 64; i += 16) _mm_storeu_si128(reinterpret_cast<__m128i*>(out + i), sample);
}

}  // namespace
}  // namespace idct_sse2
