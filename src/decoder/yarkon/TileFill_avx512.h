// Entered only when simd_paths::Avx512Vbmi() is true (AVX-512 F, BW, VBMI and
// GFNI): the Yarkon decoder's fills with masked stores, a tile's row or any
// part of one in a single store (YarkonVideoDecoder.cpp has the plain forms).
#pragma once
#include <cstddef>
#include <cstdint>

#include "decoder/SimdPaths.h"

#if defined(MOVANI_SIMD_AVX2)
namespace yarkon_avx512 {
// A whole 16 x 16 tile of `word` from `at`, rows `rowBytes` apart.
void FillTile(uint8_t* at, size_t rowBytes, uint32_t word);
// The `count` two-byte subrectangle records (position, size) of a tile whose
// 16 x 16 pixels from `tile` lie wholly in the frame, all of `word`, until
// one that reaches out of the tile: returns its index, or `count`.
unsigned DrawSubrects(uint8_t* tile, size_t rowBytes, const uint8_t* records, unsigned count, uint32_t word);
}  // namespace yarkon_avx512
#endif
