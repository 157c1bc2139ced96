// Entered only when simd_paths::Current() is kAvx2: RLE_Uncompress with
// 32-byte literal copies and run stores (same results, compression.h).
#pragma once

#include "decoder/SimdPaths.h"

#if defined(MOVANI_SIMD_AVX2)
namespace rle_avx2 {
int Uncompress(const unsigned char* in, unsigned char* out, unsigned int insize, unsigned int outsize,
               unsigned int* outlen);
}  // namespace rle_avx2
#endif
