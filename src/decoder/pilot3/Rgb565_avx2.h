// The RGB565 colour bytes of the AVX2 and GFNI plane assemblies, from the
// two transposed pixel bytes (v = b0 | b1 << 8). Included only by units
// built for AVX2 (*_avx2.cpp, *_gfni.cpp): everything here has internal
// linkage and stays in the unit that includes it.
#pragma once
#if !defined(__AVX2__)
#error "Rgb565_avx2.h is for units built with -mavx2 or more (src/CMakeLists.txt)"
#endif
#include <immintrin.h>

#include <cstddef>

namespace pilot3_rgb565 {
namespace {

[[gnu::always_inline]] inline void Split(const __m256i b0[8], const __m256i b1[8], __m256i blue[8], __m256i green[8],
                                         __m256i red[8]) {
    const __m256i f8 = _mm256_set1_epi8(static_cast<char>(0xF8));
    const __m256i x1c = _mm256_set1_epi8(0x1C);
    const __m256i e0 = _mm256_set1_epi8(static_cast<char>(0xE0));
    for (size_t v = 0; v < 8; ++v) {
        blue[v] = _mm256_and_si256(_mm256_slli_epi16(b0[v], 3), f8);
        green[v] = _mm256_or_si256(_mm256_and_si256(_mm256_srli_epi16(b0[v], 3), x1c),
                                   _mm256_and_si256(_mm256_slli_epi16(b1[v], 5), e0));
        red[v] = _mm256_and_si256(b1[v], f8);
    }
}

}  // namespace
}  // namespace pilot3_rgb565
