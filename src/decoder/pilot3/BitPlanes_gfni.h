// Entered only when simd_paths::Gfni() is true (AVX2 and GFNI).
#pragma once
#include <cstddef>
#include <cstdint>

#include "decoder/SimdPaths.h"

#if defined(MOVANI_SIMD_AVX2)
namespace pilot3_gfni {
// As pilot3_avx2::Block2, bit for bit.
void Block2(const uint8_t* planesLo, const uint8_t* planesHi, size_t planeSize, bool top, size_t g, uint8_t* outLo,
            uint8_t* outHi, size_t stride);
}  // namespace pilot3_gfni
#endif
