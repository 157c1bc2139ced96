// Entered only when simd_paths::Avx512Vbmi() is true (AVX-512 F, BW, VBMI and
// GFNI): the Yarkon decoder's tile fills a row in one store
// (YarkonVideoDecoder.cpp has the plain forms).
#pragma once
#include <cstddef>
#include <cstdint>

#include "decoder/SimdPaths.h"

#if defined(MOVANI_SIMD_AVX2)
namespace yarkon_avx512 {
// A whole 16 x 16 tile of `word` from `at`, rows `rowBytes` apart.
void FillTile(uint8_t* at, size_t rowBytes, uint32_t word);
// A 16 x 16 tile wholly in the frame from `tile`: `background`, and the
// `count` two-byte subrectangle records (position, size) in `foreground`;
// true when some reach out of the tile, which are drawn only inside it.
bool DrawTwoColourTile(uint8_t* tile, size_t rowBytes, uint32_t background, uint32_t foreground,
                       const uint8_t* records, unsigned count);
// The `count` four-byte coloured records (colour, position, size) of that
// tile, in order, up to one reaching out of the tile: returns its index, or
// `count`.
unsigned DrawColouredSubrects(uint8_t* tile, size_t rowBytes, const uint8_t* records, unsigned count);
}  // namespace yarkon_avx512
#endif
