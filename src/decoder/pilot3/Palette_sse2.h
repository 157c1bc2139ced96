// Entered only when simd_paths::Current() is kSse2 or above.
#pragma once
#include <cstddef>
#include <cstdint>

#include "decoder/SimdPaths.h"

#if defined(MOVANI_SIMD_SSE2)
namespace pilot3_sse2 {
// The palette pixels (4 bytes each) of the first n - n % 8 indices at s into
// d, four to a store; returns how many it wrote. The byte tables are not read.
size_t PalettePixels(const uint32_t* palette, const uint8_t* paletteBytes, const uint8_t* s, uint8_t* d, size_t n);
}  // namespace pilot3_sse2
#endif
