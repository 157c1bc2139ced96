// Entered only when simd_paths::Current() is kAvx2.
#pragma once
#include <cstddef>
#include <cstdint>

#include "decoder/SimdPaths.h"

#if defined(MOVANI_SIMD_AVX2)
namespace pilot3_avx2 {
// Pixels of the 128-pixel blocks at byte `g` of the planes at planesLo and at
// planesHi (planes planeSize bytes apart), 32 planes when `top`, each block to
// its own lines (16 pixels a line, `stride` bytes apart).
void Block2(const uint8_t* planesLo, const uint8_t* planesHi, size_t planeSize, bool top, size_t g, uint8_t* outLo,
            uint8_t* outHi, size_t stride);
}  // namespace pilot3_avx2
#endif
