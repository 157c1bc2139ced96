// Inverse DCT of the AST2100 JPEG blocks.
#pragma once
#include <cstdint>

#include "decoder/SimdPaths.h"

namespace ast2100_idct {

// The form of one vector level; every form gives the same bits for every
// input. Dequantised coefficients (natural order, the scale factors folded
// in) to 64 samples, row-major, leaving all 64 coefficients zero for the next
// unit.
using Kernel = void (*)(int32_t* d, uint8_t* samples);
// Chosen once per frame by the decoder.
Kernel KernelFor(simd_paths::Level level);
// The same transform on two units at once (d0 into s0, d1 into s1), where
// the level has such a form; else null.
using PairKernel = void (*)(int32_t* d0, uint8_t* s0, int32_t* d1, uint8_t* s1);
PairKernel PairKernelFor(simd_paths::Level level);

// The form of the level in force (simd_paths::Current()), for callers
// outside a frame.
void IDCT_transform(const int32_t* d, uint8_t* samples);
// The portable form.
void IdctScalar(const int32_t* d, uint8_t* samples);

}  // namespace ast2100_idct
