// The inverse DCT of two blocks at once, one in each half of 512-bit rows,
// by idct_avx2.h's steps: the butterflies, the largest part of the
// transform, take half the instructions a block. And the AVX2 colour
// conversion (colour_avx2.h) with its pixels written by a store that leaves
// byte 0 of each alone. Reading the frame to keep that byte puts a load of
// a line far from the last one, often not in cache, before every store; a
// masked store waits for nothing. (A flat block's fill by masked stores
// measured slower than its reads and plain stores, so it has none.)
//
// Nothing here calls an inline function of a header other than
// colour_avx2.h and idct_avx2.h: a copy built for AVX-512 could be the one
// the linker keeps for everybody.
#include "decoder/aspeed/ast2100_avx512.h"

#if defined(MOVANI_SIMD_AVX2)
#if !defined(__AVX512BW__)
#error "ast2100_avx512.cpp is built with -mavx512bw on x86 (src/CMakeLists.txt)"
#endif
// Before the headers that bring the intrinsics in.
#include "decoder/Avx512Intrinsics.h"
#include "decoder/aspeed/colour_avx2.h"
#include "decoder/aspeed/idct_avx2.h"

namespace ast2100_avx512 {
using namespace idct_avx2;

namespace {

// Row r of both blocks: block 0's eight coefficients, then block 1's.
AVX2_INLINE __m512i Rows(const int32_t* d0, const int32_t* d1, int r) {
    const __m256i low = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(d0 + r * 8));
    const __m256i high = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(d1 + r * 8));
    return _mm512_shuffle_i64x2(_mm512_castsi256_si512(low), _mm512_castsi256_si512(high), 0x44);
}

// ast2100_avx2's transform on two blocks.
AVX2_INLINE void TransformPair(int32_t* d0, uint8_t* s0, int32_t* d1, uint8_t* s1) {
    __m512i in[8];
#pragma GCC unroll 8
    for (int r = 0; r < 8; ++r) in[r] = Rows(d0, d1, r);
#pragma GCC unroll 4
    for (int k = 0; k < 4; ++k) {
        _mm512_storeu_si512(d0 + k * 16, _mm512_setzero_si512());
        _mm512_storeu_si512(d1 + k * 16, _mm512_setzero_si512());
    }
    __m512i out[8];
    ShortcutPasses(in, _mm512_set1_epi32(kLimitBias), out);
    StoreSamplePair(out, s0, s1);
}

// Bytes 1 to 3 of each of the eight pixels. The 512-bit form, as the level
// promises no 256-bit masked store (AVX-512 VL); the masked-off bytes are
// neither read nor written.
struct KeepByMask {
    AVX2_INLINE static void Store(uint8_t* at, __m256i pixels) {
        _mm512_mask_storeu_epi8(at, __mmask64{0xEEEEEEEE}, _mm512_castsi256_si512(pixels));
    }
};
}  // namespace

void IdctPairAndClear(int32_t* d0, uint8_t* s0, int32_t* d1, uint8_t* s1) { TransformPair(d0, s0, d1, s1); }

void ConvertBlock(int layout, const uint8_t* s, uint8_t* const* rows) {
    colour_avx2::ConvertBlock<KeepByMask>(layout, s, rows);
}

}  // namespace ast2100_avx512
#endif
