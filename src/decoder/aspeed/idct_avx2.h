// The inverse DCT butterfly, transposes and range-limited stores shared by
// the AVX2 units of both ASPEED formats, which use the same integer
// transform. Included only by *_avx2.cpp files: everything here is built for
// AVX2 and stays in the unit that includes it.
#pragma once
#if !defined(__AVX2__)
#error "idct_avx2.h is for units built with -mavx2 (src/CMakeLists.txt)"
#endif
#include <immintrin.h>

#include <cstdint>

#define AVX2_INLINE [[gnu::always_inline]] inline

namespace idct_avx2 {
namespace {

constexpr int32_t kLimitBias = 512 << 3;
constexpr int16_t kLimitOffset = 384;

// The lane operations of the butterfly and the transpose, for one block in
// a 256-bit register per row and, in units built for AVX-512, two blocks in
// a 512-bit one (the second block's row in the upper half): every step works
// within 128-bit lanes but the last of the transpose, so both forms share
// the steps.
AVX2_INLINE __m256i Add(__m256i a, __m256i b) { return _mm256_add_epi32(a, b); }
AVX2_INLINE __m256i Sub(__m256i a, __m256i b) { return _mm256_sub_epi32(a, b); }
AVX2_INLINE __m256i Or(__m256i a, __m256i b) { return _mm256_or_si256(a, b); }
AVX2_INLINE bool AnyBits(__m256i a) { return !_mm256_testz_si256(a, a); }
// Lanes 4 to 7 (columns 4 to 7 of a row) zero, of each block.
AVX2_INLINE bool RightZero(__m256i a) {
    const __m128i right = _mm256_extracti128_si256(a, 1);
    return _mm_testz_si128(right, right);
}
// (x * k) >> 8.
AVX2_INLINE __m256i Mul(__m256i x, int32_t k) {
    return _mm256_srai_epi32(_mm256_mullo_epi32(x, _mm256_set1_epi32(k)), 8);
}
AVX2_INLINE __m256i UnpackLo32(__m256i a, __m256i b) { return _mm256_unpacklo_epi32(a, b); }
AVX2_INLINE __m256i UnpackHi32(__m256i a, __m256i b) { return _mm256_unpackhi_epi32(a, b); }
AVX2_INLINE __m256i UnpackLo64(__m256i a, __m256i b) { return _mm256_unpacklo_epi64(a, b); }
AVX2_INLINE __m256i UnpackHi64(__m256i a, __m256i b) { return _mm256_unpackhi_epi64(a, b); }
// The low (kHigh false) or high 128-bit lanes of a and b, of each block.
template <bool kHigh>
AVX2_INLINE __m256i Halves(__m256i a, __m256i b) {
    return _mm256_permute2x128_si256(a, b, kHigh ? 0x31 : 0x20);
}
#if defined(__AVX512F__)
AVX2_INLINE __m512i Add(__m512i a, __m512i b) { return _mm512_add_epi32(a, b); }
AVX2_INLINE __m512i Sub(__m512i a, __m512i b) { return _mm512_sub_epi32(a, b); }
AVX2_INLINE __m512i Or(__m512i a, __m512i b) { return _mm512_or_si512(a, b); }
AVX2_INLINE bool AnyBits(__m512i a) { return _mm512_test_epi32_mask(a, a) != 0; }
AVX2_INLINE bool RightZero(__m512i a) { return (_mm512_test_epi32_mask(a, a) & 0xF0F0) == 0; }
AVX2_INLINE __m512i Mul(__m512i x, int32_t k) {
    return _mm512_srai_epi32(_mm512_mullo_epi32(x, _mm512_set1_epi32(k)), 8);
}
AVX2_INLINE __m512i UnpackLo32(__m512i a, __m512i b) { return _mm512_unpacklo_epi32(a, b); }
AVX2_INLINE __m512i UnpackHi32(__m512i a, __m512i b) { return _mm512_unpackhi_epi32(a, b); }
AVX2_INLINE __m512i UnpackLo64(__m512i a, __m512i b) { return _mm512_unpacklo_epi64(a, b); }
AVX2_INLINE __m512i UnpackHi64(__m512i a, __m512i b) { return _mm512_unpackhi_epi64(a, b); }
template <bool kHigh>
AVX2_INLINE __m512i Halves(__m512i a, __m512i b) {
    const __m512i pick = kHigh ? _mm512_setr_epi64(2, 3, 10, 11, 6, 7, 14, 15) : _mm512_setr_epi64(0, 1, 8, 9, 4, 5, 12, 13);
    return _mm512_permutex2var_epi64(a, pick, b);
}
#endif

template <class V>
AVX2_INLINE void Butterfly(const V v[8], V out[8]) {
    const V tmp10 = Add(v[0], v[4]);
    const V tmp11 = Sub(v[0], v[4]);
    const V tmp13 = Add(v[2], v[6]);
    const V tmp12 = Sub(Mul(Sub(v[2], v[6]), 362), tmp13);
    const V e0 = Add(tmp10, tmp13), e3 = Sub(tmp10, tmp13);
    const V e1 = Add(tmp11, tmp12), e2 = Sub(tmp11, tmp12);

    const V z13 = Add(v[5], v[3]), z10 = Sub(v[5], v[3]);
    const V z11 = Add(v[1], v[7]), z12 = Sub(v[1], v[7]);
    const V o7 = Add(z11, z13);
    const V t11 = Mul(Sub(z11, z13), 362);
    const V z5 = Mul(Add(z10, z12), 473);
    const V t10 = Sub(Mul(z12, 277), z5);
    const V t12 = Add(Mul(z10, -669), z5);
    const V o6 = Sub(t12, o7);
    const V o5 = Sub(t11, o6);
    const V o4 = Add(t10, o5);

    out[0] = Add(e0, o7);
    out[7] = Sub(e0, o7);
    out[1] = Add(e1, o6);
    out[6] = Sub(e1, o6);
    out[2] = Add(e2, o5);
    out[5] = Sub(e2, o5);
    out[4] = Add(e3, o4);
    out[3] = Sub(e3, o4);
}

// r[i] lane j to c[j] lane i, of each block.
template <class V>
AVX2_INLINE void Transpose(const V r[8], V c[8]) {
    V t[8], u[8];
#pragma GCC unroll 4
    for (int k = 0; k < 4; ++k) {
        t[2 * k] = UnpackLo32(r[2 * k], r[2 * k + 1]);
        t[2 * k + 1] = UnpackHi32(r[2 * k], r[2 * k + 1]);
    }
#pragma GCC unroll 2
    for (int h = 0; h < 2; ++h) {
        // Rows 4h..4h+3: u[4h + j] holds columns j and j + 4.
        u[4 * h] = UnpackLo64(t[4 * h], t[4 * h + 2]);
        u[4 * h + 1] = UnpackHi64(t[4 * h], t[4 * h + 2]);
        u[4 * h + 2] = UnpackLo64(t[4 * h + 1], t[4 * h + 3]);
        u[4 * h + 3] = UnpackHi64(t[4 * h + 1], t[4 * h + 3]);
    }
#pragma GCC unroll 4
    for (int j = 0; j < 4; ++j) {
        c[j] = Halves<false>(u[j], u[4 + j]);
        c[j + 4] = Halves<true>(u[j], u[4 + j]);
    }
}

// Both passes of the AST2100 decoders, with their shortcuts for zero rows
// and columns, taken only where every block in the registers allows them;
// `bias` is added to the DC input of pass 2.
template <class V>
AVX2_INLINE void ShortcutPasses(const V in[8], V bias, V out[8]) {
    const V zero{};
    const V ac = Or(Or(Or(in[1], in[2]), Or(in[3], in[4])), Or(Or(in[5], in[6]), in[7]));
    const V high = Or(Or(in[4], in[5]), Or(in[6], in[7]));
    V ws[8];
    if (!AnyBits(ac)) {
        // Rows 1 to 7 all zero: every column is flat, as in the portable form.
#pragma GCC unroll 8
        for (int r = 0; r < 8; ++r) ws[r] = in[0];
    } else if (!AnyBits(high)) {
        // Rows 4 to 7 zero, as in most blocks: the same butterfly with the
        // zeros folded in by the compiler (adding zero is exact).
        const V low[8] = {in[0], in[1], in[2], in[3], zero, zero, zero, zero};
        Butterfly(low, ws);
    } else {
        Butterfly(in, ws);
    }
    V col[8];
    Transpose(ws, col);
    col[0] = Add(col[0], bias);
    // Columns 4 to 7 zero, as in many blocks: they stay zero through pass 1,
    // and pass 2 leaves out their terms (the compiler folds the zeros).
    if (RightZero(Or(in[0], ac))) {
        const V left[8] = {col[0], col[1], col[2], col[3], zero, zero, zero, zero};
        Butterfly(left, out);
    } else {
        Butterfly(col, out);
    }
}

// Samples of the second pass's results (res[c] lane r is sample (r, c))
// through the range limit, row by row into out[64].
AVX2_INLINE void StoreSamples(__m256i res[8], uint8_t* out) {
    // Each to its 10-bit limit index, then words.
    const __m256i mask = _mm256_set1_epi32(1023);
#pragma GCC unroll 8
    for (int c = 0; c < 8; ++c) res[c] = _mm256_and_si256(_mm256_srli_epi32(res[c], 3), mask);
    const __m256i offset = _mm256_set1_epi16(kLimitOffset);
    const __m256i w01 = _mm256_sub_epi16(_mm256_packs_epi32(res[0], res[1]), offset);
    const __m256i w23 = _mm256_sub_epi16(_mm256_packs_epi32(res[2], res[3]), offset);
    const __m256i w45 = _mm256_sub_epi16(_mm256_packs_epi32(res[4], res[5]), offset);
    const __m256i w67 = _mm256_sub_epi16(_mm256_packs_epi32(res[6], res[7]), offset);
    // Byte 4c + r of a lane is sample (r, c) of its four rows and columns.
    const __m256i t4x4 = _mm256_setr_epi8(0, 4, 8, 12, 1, 5, 9, 13, 2, 6, 10, 14, 3, 7, 11, 15,  //
                                          0, 4, 8, 12, 1, 5, 9, 13, 2, 6, 10, 14, 3, 7, 11, 15);
    const __m256i left = _mm256_shuffle_epi8(_mm256_packus_epi16(w01, w23), t4x4);
    const __m256i right = _mm256_shuffle_epi8(_mm256_packus_epi16(w45, w67), t4x4);
    const __m256i lo = _mm256_unpacklo_epi32(left, right);  // rows 0, 1 | 4, 5
    const __m256i hi = _mm256_unpackhi_epi32(left, right);  // rows 2, 3 | 6, 7
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(out), _mm256_permute2x128_si256(lo, hi, 0x20));
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + 32), _mm256_permute2x128_si256(lo, hi, 0x31));
}

#if defined(__AVX512F__)
// StoreSamples on two blocks, each block's 64 samples from its half.
AVX2_INLINE void StoreSamplePair(__m512i res[8], uint8_t* s0, uint8_t* s1) {
    const __m512i mask = _mm512_set1_epi32(1023);
#pragma GCC unroll 8
    for (int c = 0; c < 8; ++c) res[c] = _mm512_and_si512(_mm512_srli_epi32(res[c], 3), mask);
    const __m512i offset = _mm512_set1_epi16(kLimitOffset);
    const __m512i w01 = _mm512_sub_epi16(_mm512_packs_epi32(res[0], res[1]), offset);
    const __m512i w23 = _mm512_sub_epi16(_mm512_packs_epi32(res[2], res[3]), offset);
    const __m512i w45 = _mm512_sub_epi16(_mm512_packs_epi32(res[4], res[5]), offset);
    const __m512i w67 = _mm512_sub_epi16(_mm512_packs_epi32(res[6], res[7]), offset);
    const __m512i t4x4 = _mm512_broadcast_i32x4(_mm_setr_epi8(0, 4, 8, 12, 1, 5, 9, 13, 2, 6, 10, 14, 3, 7, 11, 15));
    const __m512i left = _mm512_shuffle_epi8(_mm512_packus_epi16(w01, w23), t4x4);
    const __m512i right = _mm512_shuffle_epi8(_mm512_packus_epi16(w45, w67), t4x4);
    const __m512i lo = _mm512_unpacklo_epi32(left, right);  // rows 0, 1 | 4, 5 of each block
    const __m512i hi = _mm512_unpackhi_epi32(left, right);  // rows 2, 3 | 6, 7
    _mm512_storeu_si512(s0, _mm512_permutex2var_epi64(lo, _mm512_setr_epi64(0, 1, 8, 9, 2, 3, 10, 11), hi));
    _mm512_storeu_si512(s1, _mm512_permutex2var_epi64(lo, _mm512_setr_epi64(4, 5, 12, 13, 6, 7, 14, 15), hi));
}
#endif

}  // namespace
}  // namespace idct_avx2
