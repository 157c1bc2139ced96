// The run-length loop (RleDecode.h) with 16-byte vectors: literals are
// copied 32 at a time while the same loads are searched for the marker, and
// a medium run is eight stores. Nothing here calls an inline function of
// another header: a copy built for this level could be the one the linker
// keeps for everybody.
#include "decoder/yarkon/rle_sse2.h"

#if defined(MOVANI_SIMD_SSE2)
#if !defined(__SSE2__)
#error "rle_sse2.cpp is built with -msse2 on x86 (src/CMakeLists.txt)"
#endif
#include <emmintrin.h>

#include "decoder/yarkon/RleDecode.h"

namespace rle_sse2 {
namespace {
struct Sse2 {
    using Vec = __m128i;
    static constexpr unsigned kWide = 16;
    [[gnu::always_inline]] static Vec Load(const unsigned char* p) {
        return _mm_loadu_si128(reinterpret_cast<const Vec*>(p));
    }
    [[gnu::always_inline]] static void Store(unsigned char* p, Vec v) {
        _mm_storeu_si128(reinterpret_cast<Vec*>(p), v);
    }
    [[gnu::always_inline]] static Vec Set1(unsigned char b) { return _mm_set1_epi8(static_cast<char>(b)); }
    [[gnu::always_inline]] static Vec Equal(Vec a, Vec b) { return _mm_cmpeq_epi8(a, b); }
    [[gnu::always_inline]] static uint32_t Mask(Vec v) { return static_cast<uint32_t>(_mm_movemask_epi8(v)); }
};
using Lanes = rle_decode::VectorLanes<Sse2>;
}  // namespace

int Uncompress(const unsigned char* in, unsigned char* out, unsigned int insize, unsigned int outsize,
               unsigned int* outlen) {
    return rle_decode::Decode<Lanes>(in, out, insize, outsize, outlen);
}
}  // namespace rle_sse2
#endif
