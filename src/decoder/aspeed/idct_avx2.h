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

// (x * k) >> 8.
AVX2_INLINE __m256i Mul(__m256i x, int32_t k) {
    return _mm256_srai_epi32(_mm256_mullo_epi32(x, _mm256_set1_epi32(k)), 8);
}

AVX2_INLINE void Butterfly(const __m256i v[8], __m256i out[8]) {
    const __m256i tmp10 = _mm256_add_epi32(v[0], v[4]);
    const __m256i tmp11 = _mm256_sub_epi32(v[0], v[4]);
    const __m256i tmp13 = _mm256_add_epi32(v[2], v[6]);
    const __m256i tmp12 = _mm256_sub_epi32(Mul(_mm256_sub_epi32(v[2], v[6]), 362), tmp13);
    const __m256i e0 = _mm256_add_epi32(tmp10, tmp13), e3 = _mm256_sub_epi32(tmp10, tmp13);
    const __m256i e1 = _mm256_add_epi32(tmp11, tmp12), e2 = _mm256_sub_epi32(tmp11, tmp12);

    const __m256i z13 = _mm256_add_epi32(v[5], v[3]), z10 = _mm256_sub_epi32(v[5], v[3]);
    const __m256i z11 = _mm256_add_epi32(v[1], v[7]), z12 = _mm256_sub_epi32(v[1], v[7]);
    const __m256i o7 = _mm256_add_epi32(z11, z13);
    const __m256i t11 = Mul(_mm256_sub_epi32(z11, z13), 362);
    const __m256i z5 = Mul(_mm256_add_epi32(z10, z12), 473);
    const __m256i t10 = _mm256_sub_epi32(Mul(z12, 277), z5);
    const __m256i t12 = _mm256_add_epi32(Mul(z10, -669), z5);
    const __m256i o6 = _mm256_sub_epi32(t12, o7);
    const __m256i o5 = _mm256_sub_epi32(t11, o6);
    const __m256i o4 = _mm256_add_epi32(t10, o5);

    out[0] = _mm256_add_epi32(e0, o7);
    out[7] = _mm256_sub_epi32(e0, o7);
    out[1] = _mm256_add_epi32(e1, o6);
    out[6] = _mm256_sub_epi32(e1, o6);
    out[2] = _mm256_add_epi32(e2, o5);
    out[5] = _mm256_sub_epi32(e2, o5);
    out[4] = _mm256_add_epi32(e3, o4);
    out[3] = _mm256_sub_epi32(e3, o4);
}

// r[i] lane j to c[j] lane i.
AVX2_INLINE void Transpose(const __m256i r[8], __m256i c[8]) {
    __m256i t[8], u[8];
#pragma GCC unroll 4
    for (int k = 0; k < 4; ++k) {
        t[2 * k] = _mm256_unpacklo_epi32(r[2 * k], r[2 * k + 1]);
        t[2 * k + 1] = _mm256_unpackhi_epi32(r[2 * k], r[2 * k + 1]);
    }
#pragma GCC unroll 2
    for (int h = 0; h < 2; ++h) {
        // Rows 4h..4h+3: u[4h + j] holds columns j and j + 4.
        u[4 * h] = _mm256_unpacklo_epi64(t[4 * h], t[4 * h + 2]);
        u[4 * h + 1] = _mm256_unpackhi_epi64(t[4 * h], t[4 * h + 2]);
        u[4 * h + 2] = _mm256_unpacklo_epi64(t[4 * h + 1], t[4 * h + 3]);
        u[4 * h + 3] = _mm256_unpackhi_epi64(t[4 * h + 1], t[4 * h + 3]);
    }
#pragma GCC unroll 4
    for (int j = 0; j < 4; ++j) {
        c[j] = _mm256_permute2x128_si256(u[j], u[4 + j], 0x20);
        c[j + 4] = _mm256_permute2x128_si256(u[j], u[4 + j], 0x31);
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

}  // namespace
}  // namespace idct_avx2
