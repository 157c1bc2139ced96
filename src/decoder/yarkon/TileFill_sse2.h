// Entered only when simd_paths::Current() is kSse2 or above: the Yarkon
// decoder's fills of solid areas with 16-byte stores (YarkonVideoDecoder.cpp
// has the plain forms and the rules they share).
#pragma once
#include <cstddef>
#include <cstdint>

#include "decoder/SimdPaths.h"

#if defined(MOVANI_SIMD_SSE2)
namespace yarkon_sse2 {
// `width` (5 to 16) x `height` (1 to 16) pixels of `word` from `at`, rows `rowBytes` apart.
void FillWide(uint8_t* at, size_t rowBytes, unsigned width, unsigned height, uint32_t word);
// A whole 16 x 16 tile.
void FillTile(uint8_t* at, size_t rowBytes, uint32_t word);
}  // namespace yarkon_sse2
#endif
