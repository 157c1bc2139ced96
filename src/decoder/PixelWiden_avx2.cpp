// 16 pixels at a time, of either depth: each frame word is built as two
// 16-bit halves, blue << 8 below and green | red << 8 above, by shifts within
// 16-bit lanes (which drop the bits a colour does not own) and two masks, and
// the halves are interleaved into words; the source's quadwords are first
// put in the order that the in-lane interleave needs.
//
// Nothing here calls an inline function of another header: a copy built for
// AVX2 could be the one the linker keeps for everybody.
#include "decoder/PixelWiden_avx2.h"

#if defined(MOVANI_SIMD_AVX2)
#if !defined(__AVX2__)
#error "PixelWiden_avx2.cpp is built with -mavx2 on x86 (src/CMakeLists.txt)"
#endif
#include <immintrin.h>

#include <cstring>

namespace pixel_avx2 {
namespace {
inline uint32_t Word555(uint32_t v) { return (v << 11 & 0xF800) | (v << 14 & 0xF80000) | (v << 17 & 0xF8000000); }
inline uint32_t Word222(uint32_t v) { return (v << 14 & 0xC000) | (v << 20 & 0xC00000) | (v << 26 & 0xC0000000); }

// 16 pixels, a tile's row.
[[gnu::always_inline]] inline void Block555(const uint8_t* src, uint8_t* dst, __m256i green, __m256i red) {
    const __m256i v = _mm256_permute4x64_epi64(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(src)),
                                               _MM_SHUFFLE(3, 1, 2, 0));
    const __m256i low = _mm256_slli_epi16(v, 11);
    const __m256i high = _mm256_or_si256(_mm256_and_si256(_mm256_srli_epi16(v, 2), green),
                                         _mm256_and_si256(_mm256_slli_epi16(v, 1), red));
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(dst), _mm256_unpacklo_epi16(low, high));
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(dst + 32), _mm256_unpackhi_epi16(low, high));
}

[[gnu::always_inline]] inline void Block222(const uint8_t* src, uint8_t* dst, __m256i green, __m256i red) {
    const __m256i v = _mm256_permute4x64_epi64(
        _mm256_cvtepu8_epi16(_mm_loadu_si128(reinterpret_cast<const __m128i*>(src))), _MM_SHUFFLE(3, 1, 2, 0));
    const __m256i low = _mm256_slli_epi16(v, 14);
    const __m256i high = _mm256_or_si256(_mm256_and_si256(_mm256_slli_epi16(v, 4), green),
                                         _mm256_and_si256(_mm256_slli_epi16(v, 10), red));
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(dst), _mm256_unpacklo_epi16(low, high));
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(dst + 32), _mm256_unpackhi_epi16(low, high));
}

[[gnu::always_inline]] inline void Row555(const uint8_t* src, uint8_t* dst, size_t n, __m256i green, __m256i red) {
    size_t i = 0;
    for (; i + 16 <= n; i += 16) Block555(src + 2 * i, dst + 4 * i, green, red);
    for (; i < n; ++i) {
        uint16_t v;
        std::memcpy(&v, src + 2 * i, sizeof v);
        const uint32_t w = Word555(v);
        std::memcpy(dst + 4 * i, &w, sizeof w);
    }
}

[[gnu::always_inline]] inline void Row222(const uint8_t* src, uint8_t* dst, size_t n, __m256i green, __m256i red) {
    size_t i = 0;
    for (; i + 16 <= n; i += 16) Block222(src + i, dst + 4 * i, green, red);
    for (; i < n; ++i) {
        const uint32_t w = Word222(src[i]);
        std::memcpy(dst + 4 * i, &w, sizeof w);
    }
}
}  // namespace

void Rgb555Rows(const uint8_t* src, size_t srcStride, uint8_t* dst, size_t dstStride, size_t rows, size_t n) {
    const __m256i green = _mm256_set1_epi16(0x00F8);
    const __m256i red = _mm256_set1_epi16(static_cast<short>(0xF800));
    if (n == 16) {
        // A tile: one block a row, no loop within it.
        for (size_t r = 0; r < rows; ++r, src += srcStride, dst += dstStride) Block555(src, dst, green, red);
        return;
    }
    for (size_t r = 0; r < rows; ++r, src += srcStride, dst += dstStride) Row555(src, dst, n, green, red);
}

void Rgb222Rows(const uint8_t* src, size_t srcStride, uint8_t* dst, size_t dstStride, size_t rows, size_t n) {
    const __m256i green = _mm256_set1_epi16(0x00C0);
    const __m256i red = _mm256_set1_epi16(static_cast<short>(0xC000));
    if (n == 16) {
        for (size_t r = 0; r < rows; ++r, src += srcStride, dst += dstStride) Block222(src, dst, green, red);
        return;
    }
    for (size_t r = 0; r < rows; ++r, src += srcStride, dst += dstStride) Row222(src, dst, n, green, red);
}

void Rgb555(const uint8_t* src, uint8_t* dst, size_t n) { Rgb555Rows(src, 0, dst, 0, 1, n); }

void Rgb222(const uint8_t* src, uint8_t* dst, size_t n) { Rgb222Rows(src, 0, dst, 0, 1, n); }
}  // namespace pixel_avx2
#endif
