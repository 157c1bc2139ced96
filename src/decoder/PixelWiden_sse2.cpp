// Each pixel's frame word is built as two 16-bit halves, blue << 8 below and
// green | red << 8 above, by shifts within 16-bit lanes (which drop the bits
// a colour does not own) and two masks, and the halves are interleaved into
// words. Nothing here calls an inline function of another header: a copy
// built for SSE2 could be the one the linker keeps for everybody.
#include "decoder/PixelWiden_sse2.h"

#if defined(MOVANI_SIMD_SSE2)
#if !defined(__SSE2__)
#error "PixelWiden_sse2.cpp is built with -msse2 on x86 (src/CMakeLists.txt)"
#endif
#include <emmintrin.h>

#include <cstring>

namespace pixel_sse2 {
namespace {
inline uint32_t Word555(uint32_t v) { return (v << 11 & 0xF800) | (v << 14 & 0xF80000) | (v << 17 & 0xF8000000); }
inline uint32_t Word222(uint32_t v) { return (v << 14 & 0xC000) | (v << 20 & 0xC00000) | (v << 26 & 0xC0000000); }

[[gnu::always_inline]] inline void StoreWords(uint8_t* dst, __m128i low, __m128i high) {
    _mm_storeu_si128(reinterpret_cast<__m128i*>(dst), _mm_unpacklo_epi16(low, high));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + 16), _mm_unpackhi_epi16(low, high));
}
}  // namespace

void Rgb555Rows(const uint8_t* src, size_t srcStride, uint8_t* dst, size_t dstStride, size_t rows, size_t n) {
    const __m128i green = _mm_set1_epi16(0x00F8);
    const __m128i red = _mm_set1_epi16(static_cast<short>(0xF800));
    for (size_t r = 0; r < rows; ++r, src += srcStride, dst += dstStride) {
        size_t i = 0;
        for (; i + 8 <= n; i += 8) {
            const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(src + 2 * i));
            const __m128i low = _mm_slli_epi16(v, 11);
            const __m128i high =
                _mm_or_si128(_mm_and_si128(_mm_srli_epi16(v, 2), green), _mm_and_si128(_mm_slli_epi16(v, 1), red));
            StoreWords(dst + 4 * i, low, high);
        }
        for (; i < n; ++i) {
            uint16_t v;
            std::memcpy(&v, src + 2 * i, sizeof v);
            const uint32_t w = Word555(v);
            std::memcpy(dst + 4 * i, &w, sizeof w);
        }
    }
}

void Rgb222Rows(const uint8_t* src, size_t srcStride, uint8_t* dst, size_t dstStride, size_t rows, size_t n) {
    const __m128i green = _mm_set1_epi16(0x00C0);
    const __m128i red = _mm_set1_epi16(static_cast<short>(0xC000));
    const __m128i zero = _mm_setzero_si128();
    for (size_t r = 0; r < rows; ++r, src += srcStride, dst += dstStride) {
        size_t i = 0;
        for (; i + 8 <= n; i += 8) {
            const __m128i v = _mm_unpacklo_epi8(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(src + i)), zero);
            const __m128i low = _mm_slli_epi16(v, 14);
            const __m128i high =
                _mm_or_si128(_mm_and_si128(_mm_slli_epi16(v, 4), green), _mm_and_si128(_mm_slli_epi16(v, 10), red));
            StoreWords(dst + 4 * i, low, high);
        }
        for (; i < n; ++i) {
            const uint32_t w = Word222(src[i]);
            std::memcpy(dst + 4 * i, &w, sizeof w);
        }
    }
}

void Rgb555(const uint8_t* src, uint8_t* dst, size_t n) { Rgb555Rows(src, 0, dst, 0, 1, n); }

void Rgb222(const uint8_t* src, uint8_t* dst, size_t n) { Rgb222Rows(src, 0, dst, 0, 1, n); }
}  // namespace pixel_sse2
#endif
