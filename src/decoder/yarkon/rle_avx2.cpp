// The run-length loop (RleDecode.h) with 32-byte vectors: literals are
// copied 64 at a time while the same loads are searched for the marker, and
// short runs are two stores. Bytes stored past a marker or past a run lie
// within `outsize`, and what comes next overwrites them. Nothing here calls
// an inline function of another header: a copy built for AVX2 could be the
// one the linker keeps for everybody.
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
constexpr unsigned kWide = 32;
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
        const __m256i m = _mm256_set1_epi8(static_cast<char>(marker));
        const unsigned char* p = in + i;
        unsigned char* q = out + o;
        const unsigned char* const end = p + size_t{steps} * kStep;
        do {
            const __m256i a = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p));
            const __m256i b = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p + kWide));
            _mm256_storeu_si256(reinterpret_cast<__m256i*>(q), a);
            _mm256_storeu_si256(reinterpret_cast<__m256i*>(q + kWide), b);
            const __m256i hitA = _mm256_cmpeq_epi8(a, m);
            const __m256i hitB = _mm256_cmpeq_epi8(b, m);
            if (_mm256_movemask_epi8(_mm256_or_si256(hitA, hitB)) != 0) {
                const uint64_t hits = static_cast<uint32_t>(_mm256_movemask_epi8(hitA)) |
                                      uint64_t{static_cast<uint32_t>(_mm256_movemask_epi8(hitB))} << kWide;
                const auto n = static_cast<unsigned>(__builtin_ctzll(hits));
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
        const __m256i v = _mm256_set1_epi8(static_cast<char>(symbol));
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(at), v);
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(at + kWide), v);
        return true;
    }
};
}  // namespace

int Uncompress(const unsigned char* in, unsigned char* out, unsigned int insize, unsigned int outsize,
               unsigned int* outlen) {
    return rle_decode::Decode<Lanes>(in, out, insize, outsize, outlen);
}
}  // namespace rle_avx2
#endif
