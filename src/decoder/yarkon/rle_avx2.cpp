// The run-length loop (RleDecode.h) with 32-byte vectors: literals are
// copied 64 at a time while the same loads are searched for the marker, and
// a medium run is four stores. Nothing here calls an inline function of
// another header: a copy built for this level could be the one the linker
// keeps for everybody.
#include "decoder/yarkon/rle_avx2.h"

#if defined(MOVANI_SIMD_AVX2)
#if !defined(__AVX2__)
#error "rle_avx2.cpp is built with -mavx2 on x86 (src/CMakeLists.txt)"
#endif
#include <immintrin.h>

#include <cstdint>

#include "decoder/yarkon/RleDecode.h"

namespace rle_avx2 {
namespace {
struct Avx2 {
    using Vec = __m256i;
    static constexpr unsigned kWide = 32;
    [[gnu::always_inline]] static Vec Load(const unsigned char* p) {
        return _mm256_loadu_si256(reinterpret_cast<const Vec*>(p));
    }
    [[gnu::always_inline]] static void Store(unsigned char* p, Vec v) {
        _mm256_storeu_si256(reinterpret_cast<Vec*>(p), v);
    }
    [[gnu::always_inline]] static Vec Set1(unsigned char b) { return _mm256_set1_epi8(static_cast<char>(b)); }
    [[gnu::always_inline]] static Vec Equal(Vec a, Vec b) { return _mm256_cmpeq_epi8(a, b); }
    [[gnu::always_inline]] static uint32_t Mask(Vec v) { return static_cast<uint32_t>(_mm256_movemask_epi8(v)); }
};
using Lanes = rle_decode::VectorLanes<Avx2>;
}  // namespace

int Uncompress(const unsigned char* in, unsigned char* out, unsigned int insize, unsigned int outsize,
               unsigned int* outlen) {
    return rle_decode::Decode<Lanes>(in, out, insize, outsize, outlen);
}
}  // namespace rle_avx2
#endif
