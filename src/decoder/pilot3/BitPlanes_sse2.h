// Entered only when simd_paths::Current() is kSse2 or above.
#pragma once
#include <cstddef>
#include <cstdint>

#include "decoder/SimdPaths.h"

#if defined(MOVANI_SIMD_SSE2)
namespace pilot3_sse2 {
// Frame pixels of the 128 pixels at byte `g` of the planes (planeSize bytes
// apart), 32 planes when `top`, in 4 lines of 32 pixels `stride` bytes apart.
void Block(const uint8_t* planes, size_t planeSize, bool top, size_t g, uint8_t* out, size_t stride);
}  // namespace pilot3_sse2
#endif
