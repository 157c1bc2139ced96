// Entered only when simd_paths::Current() is kAvx2: pixels widened to the
// frame buffer's 0, blue, green, red bytes, 16 at a time.
#pragma once
#include <cstddef>
#include <cstdint>

#include "decoder/SimdPaths.h"

#if defined(MOVANI_SIMD_AVX2)
namespace pixel_avx2 {
// n little-endian 16-bit pixels 0rrrrrgggggbbbbb (Hermon's and Yarkon's), each
// 5-bit colour to the top of its byte.
void Rgb555(const uint8_t* src, uint8_t* dst, size_t n);
// n 8-bit pixels 00rrggbb (Hermon's), each 2-bit colour to the top of its byte.
void Rgb222(const uint8_t* src, uint8_t* dst, size_t n);
// The same for `rows` rows of n pixels, source rows `srcStride` bytes apart
// and frame rows `dstStride` bytes apart: a tile in one call.
void Rgb555Rows(const uint8_t* src, size_t srcStride, uint8_t* dst, size_t dstStride, size_t rows, size_t n);
void Rgb222Rows(const uint8_t* src, size_t srcStride, uint8_t* dst, size_t dstStride, size_t rows, size_t n);
}  // namespace pixel_avx2
#endif
