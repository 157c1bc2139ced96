// The AVX2 colour conversion of the older ASPEED decoder. Built for AVX2 on
// x86 targets only (MOVANI_SIMD_AVX2) and entered only through the pointer
// chosen for simd_paths::Level::kAvx2.
#pragma once
#include <cstdint>

namespace ast_jpeg_avx2 {

// ast_jpeg_sse2::ConvertMacroblock with a whole 16-pixel row in one vector:
// the same bits.
void ConvertMacroblock(const uint8_t* yuv, uint8_t* const* rows);

}  // namespace ast_jpeg_avx2
