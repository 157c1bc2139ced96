// The run-length loop (RleDecode.h) with 16-byte vectors: literals are
// copied 32 at a time while the same loads are searched for the marker, and
// short runs are two stores. Bytes stored past a marker or past a run lie
// within `outsize`, and what comes next overwrites them. Nothing here calls
// an inline function of another header: a copy built for SSE2 could be the
// one the linker keeps for everybody.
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
constexpr unsigned kStep = 2 * kWide;
constexpr unsigned kShortRunLongest = 2 * kWide;

struct Lanes {
    // Two loads a step, and one test of both: literals between markers are
    // mostly long. The number of steps both ends allow is counted once.
    [[gnu::always_inline]] static void Literals(const unsigned char* in, unsigned& i, unsigned insize,
                                                unsigned char* out, unsigned& o, unsigned outsize,
                                                unsigned char marker) {
        const unsigned inRoom = insize - i;
        const unsigned outRoom = outsize - o;
        const unsigned steps = (inRoom < outRoom ? inRoom : outRoom) / kStep;
        if (steps == 0) return;
        const __m128i m = _mm_set1_epi8(static_cast<char>(marker));
        const unsigned char* p = in + i;
        unsigned char* q = out + o;
        const unsigned char* const end = p + size_t{steps} * kStep;
        do {
            const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
            const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + kWide));
            _mm_storeu_si128(reinterpret_cast<__m128i*>(q), a);
            _mm_storeu_si128(reinterpret_cast<__m128i*>(q + kWide), b);
            const __m128i hitA = _mm_cmpeq_epi8(a, m);
            const __m128i hitB = _mm_cmpeq_epi8(b, m);
            if (_mm_movemask_epi8(_mm_or_si128(hitA, hitB)) != 0) {
                const unsigned hits = static_cast<unsigned>(_mm_movemask_epi8(hitA)) |
                                      static_cast<unsigned>(_mm_movemask_epi8(hitB)) << kWide;
                const auto n = static_cast<unsigned>(__builtin_ctz(hits));
                p += n;
                q += n;
                break;
            }
            p += kStep;
            q += kStep;
        } while (p != end);
        const auto taken = static_cast<unsigned>(p - (in + i));
        i += taken;
        o += taken;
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
