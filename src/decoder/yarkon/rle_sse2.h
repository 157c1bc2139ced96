// Entered only when simd_paths::Current() is kSse2 or above: RLE_Uncompress
// with 16-byte literal copies and run stores (same results, compression.h).
#pragma once

#include "decoder/SimdPaths.h"

#if defined(MOVANI_SIMD_SSE2)
namespace rle_sse2 {
int Uncompress(const unsigned char* in, unsigned char* out, unsigned int insize, unsigned int outsize,
               unsigned int* outlen);
}  // namespace rle_sse2
#endif
