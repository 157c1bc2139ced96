// The run-length loop (RleDecode.h) with 16-byte steps: literals are copied
// 16 at a time while the same load is searched for the marker, and short
// runs are two stores. Bytes stored past a marker or past a run lie within
// `outsize`, and what comes next overwrites them. Nothing here calls an
// inline function of another header: a copy built for SSE2 could be the one
// the linker keeps for everybody.
#include "decoder/yarkon/rle_sse2.h"

#if defined(MOVANI_SIMD_SSE2)
#if !defined(__SSE2__)
#error "rle_sse2.cpp is built with -msse2 on x86 (src/CMakeLists.txt)"
#endif
#include <emmintrin.h>

#include "decoder/yarkon/RleDecode.h"

namespace rle_sse2 {
namespace {
constexpr unsigned kWide = 16;
constexpr unsigned kShortRunLongest = 2 * kWide;

struct Lanes {
    [[gnu::always_inline]] static void Literals(const unsigned char* in, unsigned& i, unsigned insize,
                                                unsigned char* out, unsigned& o, unsigned outsize,
                                                unsigned char marker) {
        const __m128i m = _mm_set1_epi8(static_cast<char>(marker));
        while (insize - i >= kWide && outsize - o >= kWide) {
            const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + i));
            _mm_storeu_si128(reinterpret_cast<__m128i*>(out + o), v);
            const unsigned hits = static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(v, m)));
            if (hits != 0) {
                const unsigned n = static_cast<unsigned>(__builtin_ctz(hits));
                i += n;
                o += n;
                return;
            }
            i += kWide;
            o += kWide;
        }
    }
    [[gnu::always_inline]] static bool ShortRun(unsigned char* at, unsigned char symbol, unsigned copies,
                                                unsigned room) {
        if (copies > kShortRunLongest || room < kShortRunLongest) return false;
        const __m128i v = _mm_set1_epi8(static_cast<char>(symbol));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(at), v);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(at + kWide), v);
        return true;
    }
};
}  // namespace

int Uncompress(const unsigned char* in, unsigned char* out, unsigned int insize, unsigned int outsize,
               unsigned int* outlen) {
    return rle_decode::Decode<Lanes>(in, out, insize, outsize, outlen);
}
}  // namespace rle_sse2
#endif
