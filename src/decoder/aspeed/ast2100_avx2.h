// The AVX2 inner loops of the AST2100 decoder. Built for AVX2 on x86 targets
// only (MOVANI_SIMD_AVX2) and called only at simd_paths::Level::kAvx2; each
// gives the same bits as the portable form it stands for.
#pragma once
#include <cstdint>

namespace ast2100_avx2 {

// ast2100_idct::IdctScalar, leaving all 64 coefficients zero for the next
// unit.
void IdctAndClear(int32_t* d, uint8_t* samples);

// One block of ast2100_colour::ConvertBlock: rows[r] is pixel row r of the
// block, null where the row does not fit (left to the caller). `layout` as
// ast2100_colour::Layout: 0 4:4:4, 1 4:2:0, 2 VQ samples in 4:2:0.
void ConvertBlock(int layout, const uint8_t* samples, uint8_t* const* rows);

}  // namespace ast2100_avx2
