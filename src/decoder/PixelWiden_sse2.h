// Entered only when simd_paths::Current() is kSse2 or above: pixels widened
// to the frame buffer's 0, blue, green, red bytes, 8 at a time. The same
// rules as the AVX2 forms (PixelWiden_avx2.h), for processors without AVX2
// and for the 32-bit builds, whose other units have no SSE2.
#pragma once
#include <cstddef>
#include <cstdint>

#include "decoder/SimdPaths.h"

#if defined(MOVANI_SIMD_SSE2)
namespace pixel_sse2 {
// n little-endian 16-bit pixels 0rrrrrgggggbbbbb, each 5-bit colour to the top of its byte.
void Rgb555(const uint8_t* src, uint8_t* dst, size_t n);
// n 8-bit pixels 00rrggbb, each 2-bit colour to the top of its byte.
void Rgb222(const uint8_t* src, uint8_t* dst, size_t n);
// The same for `rows` rows of n pixels, source rows `srcStride` bytes apart
// and frame rows `dstStride` bytes apart: a tile in one call.
void Rgb555Rows(const uint8_t* src, size_t srcStride, uint8_t* dst, size_t dstStride, size_t rows, size_t n);
void Rgb222Rows(const uint8_t* src, size_t srcStride, uint8_t* dst, size_t dstStride, size_t rows, size_t n);
}  // namespace pixel_sse2
#endif
