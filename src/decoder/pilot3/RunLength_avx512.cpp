// Run-length decoding with AVX-512 where both the codes and the room allow
// it: 64 code bytes are stored as they are and searched for the first escape
// at once; every escape then costs the same fixed four 64-byte stores of its
// value (a run is at most 256 bytes) and no branch on its kind or length, so
// that the alternation of short literal stretches and runs of bit planes
// does not cost a mispredicted branch per code. Bytes stored past a code's
// output are overwritten by the next code's.
//
// Only codes lying wholly before the chunk's last byte are taken here (that
// byte stands for itself, whatever its value); the scalar loop does the rest.
//
// Nothing here calls an inline function of another header: a copy built for
// AVX-512 could be the one the linker keeps for everybody.
#include "decoder/pilot3/RunLength_avx512.h"

#if defined(MOVANI_SIMD_AVX2)
#if !defined(__AVX512F__) || !defined(__AVX512BW__)
#error "RunLength_avx512.cpp is built with -mavx512f -mavx512bw on x86 (src/CMakeLists.txt)"
#endif
#include <immintrin.h>

namespace pilot3_avx512 {
namespace {
// The code bytes (as in Pilot3Constants.h).
constexpr uint8_t kEscapeRun = 0x55;
constexpr uint8_t kEscapeTriple = 0xAA;
constexpr size_t kTripleLength = 3;
constexpr size_t kLanes = 64;
static_assert(kCodeMargin >= kLanes + 2, "an escape found in the 64 bytes has its two bytes before the last");
static_assert(kOutputMargin >= kLanes - 1 + 4 * kLanes, "literals before an escape, then its run");

template <bool kStore>
[[gnu::always_inline]] inline size_t Decode(const uint8_t*& cp, const uint8_t* end, uint8_t* out, size_t n,
                                            size_t limit) {
    const uint8_t* c = cp;
    const __m512i run = _mm512_set1_epi8(static_cast<char>(kEscapeRun));
    const __m512i triple = _mm512_set1_epi8(static_cast<char>(kEscapeTriple));
    while (end - c > static_cast<ptrdiff_t>(kCodeMargin) && limit - n >= kOutputMargin) {
        const __m512i x = _mm512_loadu_si512(c);
        const uint64_t escapes = _mm512_cmpeq_epi8_mask(x, run) | _mm512_cmpeq_epi8_mask(x, triple);
        if constexpr (kStore) _mm512_storeu_si512(out + n, x);
        if (escapes == 0) {
            c += kLanes;
            n += kLanes;
            continue;
        }
        const size_t plain = static_cast<size_t>(__builtin_ctzll(escapes));
        c += plain;
        n += plain;
        // 0xAA s: s three times; 0x55 0 and 0x55 1: 0x55 and 0xAA; 0x55 m s: s, m + 1 times.
        const uint32_t second = c[1];
        const bool isTriple = c[0] == kEscapeTriple;
        const bool isLiteral = !isTriple && second < 2;
        const size_t count = isTriple ? kTripleLength : isLiteral ? 1 : second + 1;
        const uint8_t value = static_cast<uint8_t>(isTriple ? second : isLiteral ? (second != 0 ? kEscapeTriple : kEscapeRun) : c[2]);
        c += isTriple || isLiteral ? 2 : 3;
        if constexpr (kStore) {
            const __m512i v = _mm512_set1_epi8(static_cast<char>(value));
            for (size_t k = 0; k < 4; ++k) _mm512_storeu_si512(out + n + k * kLanes, v);
        }
        n += count;
    }
    cp = c;
    return n;
}
}  // namespace

size_t DecodeStoring(const uint8_t*& c, const uint8_t* end, uint8_t* out, size_t n, size_t limit) {
    return Decode<true>(c, end, out, n, limit);
}

size_t DecodeCounting(const uint8_t*& c, const uint8_t* end, uint8_t* out, size_t n, size_t limit) {
    return Decode<false>(c, end, out, n, limit);
}
}  // namespace pilot3_avx512
#endif
