// Inverse DCT of the AST2100 JPEG blocks.
#pragma once
#include <cstdint>

namespace ast2100_idct {

// Dequantised coefficients (natural order, the scale factors folded in) to
// 64 samples, row-major. The AVX2 or SSE2 form where the target and the
// processor have it (simd_paths::Current()).
void IDCT_transform(const int32_t* d, uint8_t* samples);
// The portable form; both give the same bits for every input.
void IdctScalar(const int32_t* d, uint8_t* samples);

}  // namespace ast2100_idct
