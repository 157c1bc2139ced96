// Palette pixels with SSE2: four looked-up entries to a store.
//
// Nothing here calls an inline function of another header: in a 32-bit
// build a copy built for SSE2 could be the one the linker keeps for everybody.
#include "decoder/pilot3/Palette_sse2.h"

#if defined(MOVANI_SIMD_SSE2)
#if !defined(__SSE2__)
#error "Palette_sse2.cpp is built with -msse2 on x86 (src/CMakeLists.txt)"
#endif
#include <emmintrin.h>

namespace pilot3_sse2 {
namespace {
[[gnu::always_inline]] inline __m128i Quad(const uint32_t* palette, const uint8_t* s) {
    const __m128i a = _mm_unpacklo_epi32(_mm_cvtsi32_si128(static_cast<int>(palette[s[0]])),
                                         _mm_cvtsi32_si128(static_cast<int>(palette[s[1]])));
    const __m128i b = _mm_unpacklo_epi32(_mm_cvtsi32_si128(static_cast<int>(palette[s[2]])),
                                         _mm_cvtsi32_si128(static_cast<int>(palette[s[3]])));
    return _mm_unpacklo_epi64(a, b);
}
}  // namespace

size_t PalettePixels(const uint32_t* palette, const uint8_t*, const uint8_t* s, uint8_t* d, size_t n) {
    size_t i = 0;
    for (; i + 8 <= n; i += 8) {
        _mm_storeu_si128(reinterpret_cast<__m128i*>(d + 4 * i), Quad(palette, s + i));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(d + 4 * i + 16), Quad(palette, s + i + 4));
    }
    return i;
}
}  // namespace pilot3_sse2
#endif
