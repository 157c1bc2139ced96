// The SSE2 colour conversion of the older ASPEED decoder. Built for SSE2 on
// x86 targets only (MOVANI_SIMD_SSE2) and entered only through the pointer
// chosen for simd_paths::Level::kSse2 and above, which a 32-bit build
// chooses only when the processor has SSE2.
#pragma once
#include <cstdint>

namespace ast_jpeg_sse2 {

// The 4:2:0 macroblock `yuv` (Y0..Y3 at 0..192, Cb at 256, Cr at 320) as
// pixels (blue, green, red, 0): row r into rows[r], 64 bytes each. The same
// bits as the table form of ast_jpeg.
void ConvertMacroblock(const uint8_t* yuv, uint8_t* const* rows);

}  // namespace ast_jpeg_sse2
