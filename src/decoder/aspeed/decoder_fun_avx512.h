// The inverse DCT of the older ASPEED decoder on two units at once, for
// processors with AVX-512 (simd_paths::Avx512Vbmi()); the same bits as
// decoder_fun_avx2::Idct on each unit.
#pragma once
#include <cstdint>

namespace decoder_fun_avx512 {

// decoder_fun_avx2::Idct of c0 into out0 and of c1 into out1, both with the slot `q`.
void IdctPair(const int16_t* c0, const int16_t* c1, const float* q, const uint8_t* rangeLimit, uint8_t* out0,
              uint8_t* out1);

}  // namespace decoder_fun_avx512
