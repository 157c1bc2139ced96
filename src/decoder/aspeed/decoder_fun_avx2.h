// The AVX2 inverse DCT of the older ASPEED decoder. Built for AVX2 on x86
// targets only (MOVANI_SIMD_AVX2) and called only at simd_paths::Level::kAvx2;
// it gives the same bits as decoder_fun::IDCT_transform's other forms.
#pragma once
#include <cstdint>

namespace decoder_fun_avx2 {

// Dequantises the 64 coefficients with the slot `q` and inverse-transforms
// them into 64 samples, every input range included; `rangeLimit` is the
// range-limit table from its zero entry.
void Idct(const int16_t* coef, const float* q, const uint8_t* rangeLimit, uint8_t* out);
// The same with the unit's zero parts already found (idct_sse2::ZeroParts).
void IdctOfParts(const int16_t* coef, int parts, const float* q, const uint8_t* rangeLimit, uint8_t* out);

}  // namespace decoder_fun_avx2
