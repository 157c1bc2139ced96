// Entered only when simd_paths::Avx512Vbmi() is true (AVX-512 F, BW, VBMI and GFNI).
#pragma once
#include <cstddef>
#include <cstdint>

#include "decoder/SimdPaths.h"

#if defined(MOVANI_SIMD_AVX2)
namespace pilot3_avx512 {
// Decodes the codes of a chunk that ends at `end` from c into out[n ..]
// while at least kReadMargin bytes of the data can be read from c (readEnd is
// the data's end), more than 3 bytes of the chunk remain and at least
// kOutputMargin bytes below `limit`; returns the new n and leaves c after the
// codes decoded. Bytes of out up to n + kOutputMargin may be written over.
// DecodeCounting stores nothing, it only counts.
inline constexpr size_t kReadMargin = 128;
inline constexpr size_t kOutputMargin = 320;
size_t DecodeStoring(const uint8_t*& c, const uint8_t* end, const uint8_t* readEnd, uint8_t* out, size_t n,
                     size_t limit);
size_t DecodeCounting(const uint8_t*& c, const uint8_t* end, const uint8_t* readEnd, uint8_t* out, size_t n,
                      size_t limit);
}  // namespace pilot3_avx512
#endif
