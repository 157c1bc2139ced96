// Entered only when simd_paths::Avx512Vbmi() is true (AVX-512 F, BW, VBMI and GFNI).
#pragma once
#include <cstddef>
#include <cstdint>

#include "decoder/SimdPaths.h"

#if defined(MOVANI_SIMD_AVX2)
namespace pilot3_avx512 {
// Frame pixels of the 512 pixels at byte `g` of the planes (planeSize bytes
// apart), 32 planes when `top`, in 16 lines of 32 pixels `stride` bytes apart.
void Block4(const uint8_t* planes, size_t planeSize, bool top, size_t g, uint8_t* out, size_t stride);
}  // namespace pilot3_avx512
#endif
