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
}  // namespace

void Rgb555(const uint8_t* src, uint8_t* dst, size_t n) {
    const __m256i blue = _mm256_set1_epi32(0xF800);
    const __m256i green = _mm256_set1_epi32(0xF80000);
    const __m256i red = _mm256_set1_epi32(static_cast<int>(0xF8000000u));
    size_t i = 0;
    for (; i + 8 <= n; i += 8) {
        const __m256i v = _mm256_cvtepu16_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i*>(src + 2 * i)));
        const __m256i w = _mm256_or_si256(
            _mm256_or_si256(_mm256_and_si256(_mm256_slli_epi32(v, 11), blue), _mm256_and_si256(_mm256_slli_epi32(v, 14), green)),
            _mm256_and_si256(_mm256_slli_epi32(v, 17), red));
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(dst + 4 * i), w);
    }
    for (; i < n; ++i) {
        uint16_t v;
        std::memcpy(&v, src + 2 * i, sizeof v);
        const uint32_t w = Word555(v);
        std::memcpy(dst + 4 * i, &w, sizeof w);
    }
}

void Rgb222(const uint8_t* src, uint8_t* dst, size_t n) {
    const __m256i blue = _mm256_set1_epi32(0xC000);
    const __m256i green = _mm256_set1_epi32(0xC00000);
    const __m256i red = _mm256_set1_epi32(static_cast<int>(0xC0000000u));
    size_t i = 0;
    for (; i + 8 <= n; i += 8) {
        const __m256i v = _mm256_cvtepu8_epi32(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(src + i)));
        const __m256i w = _mm256_or_si256(
            _mm256_or_si256(_mm256_and_si256(_mm256_slli_epi32(v, 14), blue), _mm256_and_si256(_mm256_slli_epi32(v, 20), green)),
            _mm256_and_si256(_mm256_slli_epi32(v, 26), red));
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(dst + 4 * i), w);
    }
    for (; i < n; ++i) {
        const uint32_t w = Word222(src[i]);
        std::memcpy(dst + 4 * i, &w, sizeof w);
    }
}
}  // namespace pixel_avx2
#endif
