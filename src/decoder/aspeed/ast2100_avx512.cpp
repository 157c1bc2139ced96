// The AVX2 colour conversion (colour_avx2.h) with its pixels written by a
// store that leaves byte 0 of each alone. Reading the frame to keep that
// byte puts a load of a line far from the last one, often not in cache,
// before every store; a masked store waits for nothing. (A flat block's fill
// by masked stores measured slower than its reads and plain stores, so it
// has none.) Nothing here calls an inline function of a header other than
// colour_avx2.h: a copy built for AVX-512 could be the one the linker keeps
// for everybody.
#include "decoder/aspeed/ast2100_avx512.h"

#if defined(MOVANI_SIMD_AVX2)
#if !defined(__AVX512BW__)
#error "ast2100_avx512.cpp is built with -mavx512bw on x86 (src/CMakeLists.txt)"
#endif
#include "decoder/aspeed/colour_avx2.h"

namespace ast2100_avx512 {
namespace {
// Bytes 1 to 3 of each of the eight pixels. The 512-bit form, as the level
// promises no 256-bit masked store (AVX-512 VL); the masked-off bytes are
// neither read nor written.
struct KeepByMask {
    AVX2_INLINE static void Store(uint8_t* at, __m256i pixels) {
        _mm512_mask_storeu_epi8(at, __mmask64{0xEEEEEEEE}, _mm512_castsi256_si512(pixels));
    }
};
}  // namespace

void ConvertBlock(int layout, const uint8_t* s, uint8_t* const* rows) {
    colour_avx2::ConvertBlock<KeepByMask>(layout, s, rows);
}

}  // namespace ast2100_avx512
#endif
