// Entered only when simd_paths::Current() is kAvx2: the Yarkon decoder's
// tile fills in 32-byte stores (YarkonVideoDecoder.cpp has the plain forms).
#pragma once
#include <cstddef>
#include <cstdint>

#include "decoder/SimdPaths.h"

#if defined(MOVANI_SIMD_AVX2)
namespace yarkon_avx2 {
// A whole 16 x 16 tile of `word` from `at`, rows `rowBytes` apart.
void FillTile(uint8_t* at, size_t rowBytes, uint32_t word);
// A 16 x 16 tile wholly in the frame from `tile`: `background`, and the
// `count` two-byte subrectangle records (position, size) in `foreground`;
// true when some reach out of the tile, which are drawn only inside it.
bool DrawTwoColourTile(uint8_t* tile, size_t rowBytes, uint32_t background, uint32_t foreground,
                       const uint8_t* records, unsigned count);
}  // namespace yarkon_avx2
#endif
