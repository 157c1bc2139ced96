// The SSE2 inverse DCT of the older ASPEED decoder. Built for SSE2 on x86
// targets only (MOVANI_SIMD_SSE2) and entered only through the pointer
// chosen for simd_paths::Level::kSse2, which a 32-bit build chooses only when
// the processor has SSE2; it gives the same bits as decoder_fun's other forms.
#pragma once
#include <cstdint>

namespace decoder_fun_sse2 {

// Dequantises the 64 coefficients with the slot `q` and inverse-transforms
// them into 64 samples, every input range included; `rangeLimit` is the
// range-limit table from its zero entry.
void Idct(const int16_t* coef, const float* q, const uint8_t* rangeLimit, uint8_t* out);

}  // namespace decoder_fun_sse2
