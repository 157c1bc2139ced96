// A subrectangle's row, of any width from 1 to 16 pixels, is one store under
// a mask of its width, where the plain forms need up to four overlapping
// stores for narrow ones; masked-off pixels are neither written nor able to
// fault. Nothing here calls an inline function of another header: a copy
// built for AVX-512 could be the one the linker keeps for everybody.
#include "decoder/yarkon/TileFill_avx512.h"

#if defined(MOVANI_SIMD_AVX2)
#if !defined(__AVX512F__)
#error "TileFill_avx512.cpp is built with -mavx512f on x86 (src/CMakeLists.txt)"
#endif
#include <immintrin.h>

namespace yarkon_avx512 {
namespace {
constexpr unsigned kTileSide = 16;
}  // namespace

void FillTile(uint8_t* at, size_t rowBytes, uint32_t word) {
    const __m512i v = _mm512_set1_epi32(static_cast<int>(word));
    for (unsigned r = 0; r < kTileSide; ++r, at += rowBytes) _mm512_storeu_si512(at, v);
}

unsigned DrawSubrects(uint8_t* tile, size_t rowBytes, const uint8_t* records, unsigned count, uint32_t word) {
    const __m512i v = _mm512_set1_epi32(static_cast<int>(word));
    for (unsigned k = 0; k < count; ++k, records += 2) {
        const unsigned position = records[0];
        const unsigned size = records[1];
        // Either end past column or row 15 carries into bit 4.
        if ((((position >> 4) + (size >> 4)) | ((position & 0x0F) + (size & 0x0F))) & 0x10) return k;
        const __mmask16 columns = static_cast<__mmask16>((2u << (size >> 4)) - 1);
        uint8_t* const first = tile + rowBytes * (position & 0x0F) + (position >> 4) * 4;
        const unsigned last = size & 0x0F;
        // The first and the last row without a loop (the same row for one row).
        _mm512_mask_storeu_epi32(first, columns, v);
        _mm512_mask_storeu_epi32(first + rowBytes * last, columns, v);
        for (unsigned r = 1; r < last; ++r) _mm512_mask_storeu_epi32(first + rowBytes * r, columns, v);
    }
    return count;
}
}  // namespace yarkon_avx512
#endif
