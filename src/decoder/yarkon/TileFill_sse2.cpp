// Rows of 5 to 16 pixels as 16-byte stores, the last one placed to end where
// the row does and overlapping the one before where the width needs it:
// writing the same colour twice changes nothing. Nothing here calls an
// inline function of another header: a copy built for SSE2 could be the one
// the linker keeps for everybody.
#include "decoder/yarkon/TileFill_sse2.h"

#if defined(MOVANI_SIMD_SSE2)
#if !defined(__SSE2__)
#error "TileFill_sse2.cpp is built with -msse2 on x86 (src/CMakeLists.txt)"
#endif
#include <emmintrin.h>

namespace yarkon_sse2 {
namespace {
constexpr unsigned kPixelBytes = 4;
constexpr unsigned kTileSide = 16;
}  // namespace

void FillWide(uint8_t* at, size_t rowBytes, unsigned width, unsigned height, uint32_t word) {
    const __m128i v = _mm_set1_epi32(static_cast<int>(word));
    const unsigned last = (width - 4) * kPixelBytes;
    for (unsigned r = 0; r < height; ++r, at += rowBytes) {
        for (unsigned o = 0; o < last; o += 16) _mm_storeu_si128(reinterpret_cast<__m128i*>(at + o), v);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(at + last), v);
    }
}

void FillTile(uint8_t* at, size_t rowBytes, uint32_t word) {
    const __m128i v = _mm_set1_epi32(static_cast<int>(word));
    for (unsigned r = 0; r < kTileSide; ++r, at += rowBytes) {
        for (unsigned o = 0; o < kTileSide * kPixelBytes; o += 16) {
            _mm_storeu_si128(reinterpret_cast<__m128i*>(at + o), v);
        }
    }
}
}  // namespace yarkon_sse2
#endif
