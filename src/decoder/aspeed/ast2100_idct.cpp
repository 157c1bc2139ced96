// The fast integer inverse DCT of the Independent JPEG Group's library (the
// Arai-Agui-Nakajima factorisation): 5 multiplications per 8-point pass by
// constants of 8 fraction bits, without rounding and without extra scaling
// between the two passes, so the output is 8 times the samples and the last
// step divides by 8 by a shift. The dequantised inputs are integers, which
// costs precision on fine quantisers (a cross-check against libjpeg-turbo's
// accurate transform measures it); this is the transform the format's
// pictures are made for, and it is reproduced to the bit.
//
// All arithmetic wraps in 32 bits, so that a damaged stream gives the same
// result on every build instead of undefined behaviour. This is the portable
// form; the SSE2, AVX2 and AVX-512 ones (ast2100_sse2, ast2100_avx2,
// ast2100_avx512) are entered through the pointers of their level.
#include "decoder/aspeed/ast2100_idct.h"

#include <cstring>

#include "decoder/SimdPaths.h"
#include "decoder/aspeed/ast2100_avx2.h"
#include "decoder/aspeed/ast2100_avx512.h"
#include "decoder/aspeed/ast2100_sse2.h"
#include "decoder/aspeed/ast2100_tables.h"

#define IDCT_INLINE [[gnu::always_inline]] inline

namespace ast2100_idct {
namespace {

// FIX(1.414213562), FIX(1.847759065), FIX(1.082392200), FIX(2.613125930) at 8 bits.
constexpr int32_t k1414 = 362, k1847 = 473, k1082 = 277, k2613 = 669;

// (x * k) >> 8, wrapping.
IDCT_INLINE uint32_t M(uint32_t x, int32_t k) {
    return static_cast<uint32_t>(static_cast<int32_t>(x * static_cast<uint32_t>(k)) >> 8);
}

IDCT_INLINE void Butterfly(const uint32_t i[8], uint32_t out[8]) {
    const uint32_t tmp10 = i[0] + i[4];
    const uint32_t tmp11 = i[0] - i[4];
    const uint32_t tmp13 = i[2] + i[6];
    const uint32_t tmp12 = M(i[2] - i[6], k1414) - tmp13;
    const uint32_t e0 = tmp10 + tmp13, e3 = tmp10 - tmp13;
    const uint32_t e1 = tmp11 + tmp12, e2 = tmp11 - tmp12;

    const uint32_t z13 = i[5] + i[3], z10 = i[5] - i[3];
    const uint32_t z11 = i[1] + i[7], z12 = i[1] - i[7];
    const uint32_t o7 = z11 + z13;
    const uint32_t t11 = M(z11 - z13, k1414);
    const uint32_t z5 = M(z10 + z12, k1847);
    const uint32_t t10 = M(z12, k1082) - z5;
    const uint32_t t12 = M(z10, -k2613) + z5;
    const uint32_t o6 = t12 - o7;
    const uint32_t o5 = t11 - o6;
    const uint32_t o4 = t10 + o5;

    out[0] = e0 + o7;
    out[7] = e0 - o7;
    out[1] = e1 + o6;
    out[6] = e1 - o6;
    out[2] = e2 + o5;
    out[5] = e2 - o5;
    out[4] = e3 + o4;
    out[3] = e3 - o4;
}

}  // namespace

void IdctScalar(const int32_t* d, uint8_t* samples) {
    uint32_t ws[64];
    for (int c = 0; c < 8; ++c) {
        uint32_t in[8];
        for (int r = 0; r < 8; ++r) in[r] = static_cast<uint32_t>(d[r * 8 + c]);
        // A column without AC terms is flat: the butterfly gives in[0] eight times.
        if ((in[1] | in[2] | in[3] | in[4] | in[5] | in[6] | in[7]) == 0) {
            for (int r = 0; r < 8; ++r) ws[r * 8 + c] = in[0];
            continue;
        }
        uint32_t out[8];
        Butterfly(in, out);
        for (int r = 0; r < 8; ++r) ws[r * 8 + c] = out[r];
    }
    const uint8_t* limit = ast2100_tables::RangeLimit() + 128;
    for (int r = 0; r < 8; ++r) {
        uint32_t out[8];
        Butterfly(ws + r * 8, out);
        for (int c = 0; c < 8; ++c) samples[r * 8 + c] = limit[(out[c] >> 3) & 0x3FF];
    }
}

namespace {

void IdctScalarAndClear(int32_t* d, uint8_t* samples) {
    IdctScalar(d, samples);
    for (int i = 0; i < 64; ++i) d[i] = 0;
}

}  // namespace

Kernel KernelFor(simd_paths::Level level) {
#if defined(MOVANI_SIMD_AVX2)
    if (level == simd_paths::Level::kAvx2) return ast2100_avx2::IdctAndClear;
#endif
#if defined(MOVANI_SIMD_SSE2)
    if (level != simd_paths::Level::kPortable) return ast2100_sse2::IdctAndClear;
#endif
    (void)level;
    return IdctScalarAndClear;
}

PairKernel PairKernelFor(simd_paths::Level level) {
#if defined(MOVANI_SIMD_AVX2)
    if (level == simd_paths::Level::kAvx2 && simd_paths::Avx512Vbmi()) return ast2100_avx512::IdctPairAndClear;
#endif
    (void)level;
    return nullptr;
}

void IDCT_transform(const int32_t* d, uint8_t* samples) {
    int32_t unit[64];
    std::memcpy(unit, d, sizeof unit);
    KernelFor(simd_paths::Current())(unit, samples);
}

}  // namespace ast2100_idct
