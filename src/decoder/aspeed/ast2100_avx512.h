// Entered only when simd_paths::Avx512Vbmi() is true (AVX-512 F, BW, VBMI and
// GFNI): the AST2100 inverse DCT of two blocks at once, and the colour
// conversion writing its pixels with byte-masked stores, so that byte 0
// stays as it was without the frame being read.
#pragma once
#include <cstdint>

#include "decoder/SimdPaths.h"

#if defined(MOVANI_SIMD_AVX2)
namespace ast2100_avx512 {
// ast2100_avx2::IdctAndClear on d0 into s0 and on d1 into s1.
void IdctPairAndClear(int32_t* d0, uint8_t* s0, int32_t* d1, uint8_t* s1);
// ast2100_avx2::ConvertBlock, the same pixels.
void ConvertBlock(int layout, const uint8_t* samples, uint8_t* const* rows);
}  // namespace ast2100_avx512
#endif
