// AVX2 forms of the AST2100 inverse DCT and colour conversion.
//
// The inverse DCT takes a whole block in eight registers: pass 1 runs on the
// rows as loaded (eight columns at once), a transpose, pass 2 (eight rows at
// once), and the samples are transposed back as bytes, which is cheaper than
// as words. The multiplications are 32-bit, so they wrap exactly like the
// portable form. The range limit's +512 is folded into the DC input of pass 2
// as +4096: every output moves by it, and the 10-bit index is the same
// modulo 1024 even where the sum wraps.
//
// The colour conversion is colour_avx2.h's, keeping byte 0 of each pixel by
// reading the frame.
//
// Nothing here calls an inline function of a header other than the AVX2-only
// idct_avx2.h and colour_avx2.h: a copy built for AVX2 could be the one the
// linker keeps for everybody.
#include "decoder/aspeed/ast2100_avx2.h"

#include "decoder/SimdPaths.h"

#if defined(MOVANI_SIMD_AVX2)
#if !defined(__AVX2__) || !defined(__BMI2__)
#error "ast2100_avx2.cpp is built with -mavx2 -mbmi2 on x86 (src/CMakeLists.txt)"
#endif
#include "decoder/aspeed/colour_avx2.h"
#include "decoder/aspeed/idct_avx2.h"

namespace ast2100_avx2 {
using namespace idct_avx2;

namespace {

// Clears d once read.
AVX2_INLINE void Transform(int32_t* d, uint8_t* samples) {
    __m256i in[8];
#pragma GCC unroll 8
    for (int r = 0; r < 8; ++r) in[r] = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(d + r * 8));
#pragma GCC unroll 8
    for (int r = 0; r < 8; ++r) _mm256_storeu_si256(reinterpret_cast<__m256i*>(d + r * 8), _mm256_setzero_si256());
    __m256i out[8];
    ShortcutPasses(in, _mm256_set1_epi32(kLimitBias), out);
    StoreSamples(out, samples);
}

}  // namespace

void IdctAndClear(int32_t* d, uint8_t* samples) { Transform(d, samples); }

namespace {
// Each 32-byte half row read, byte 0 of each pixel kept, and written back.
struct KeepByRead {
    AVX2_INLINE static void Store(uint8_t* at, __m256i pixels) {
        __m256i* o = reinterpret_cast<__m256i*>(at);
        _mm256_storeu_si256(o, _mm256_or_si256(_mm256_and_si256(_mm256_loadu_si256(o), _mm256_set1_epi32(0xFF)),
                                               pixels));
    }
};
}  // namespace

void ConvertBlock(int layout, const uint8_t* s, uint8_t* const* rows) {
    colour_avx2::ConvertBlock<KeepByRead>(layout, s, rows);
}

}  // namespace ast2100_avx2
#endif
