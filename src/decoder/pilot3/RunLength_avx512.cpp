// Run-length decoding with AVX-512 where both the codes and the room allow
// it: 64 code bytes are searched for escapes at once, and the kind of each
// escape is read from masks of the same window, so that going from one
// escape to the next waits on no load; every escape then costs the same
// four 64-byte stores of its value (a run is at most 256 bytes), and the
// literals after it are stored 64 at a time as they stand. So the short
// literal stretches and runs of bit planes cost neither a mispredicted
// branch nor a load on the chain per code. Bytes stored past a code's output
// are overwritten by the next code's.
//
// Only codes lying wholly before the chunk's last byte are taken here (that
// byte stands for itself, whatever its value); the scalar loop does the rest.
// The window may reach past the chunk into the rest of the data (never past
// it): those bytes are masked off.
//
// Nothing here calls an inline function of another header: a copy built for
// AVX-512 could be the one the linker keeps for everybody.
#include "decoder/pilot3/RunLength_avx512.h"

#if defined(MOVANI_SIMD_AVX2)
#if !defined(__AVX512F__) || !defined(__AVX512BW__)
#error "RunLength_avx512.cpp is built with -mavx512f -mavx512bw on x86 (src/CMakeLists.txt)"
#endif
#include <immintrin.h>

#include "decoder/pilot3/Pilot3Constants.h"

namespace pilot3_avx512 {
namespace {
using pilot3::kEscapeRun;
using pilot3::kEscapeTriple;
using pilot3::kTripleLength;
constexpr size_t kLanes = 64;
static_assert(kReadMargin >= 2 * kLanes, "the literals after an escape in the window are read 64 at a time");
static_assert(kOutputMargin >= 4 * kLanes + kLanes, "a run, then the literals after it");

template <bool kStore>
[[gnu::always_inline]] inline size_t Decode(const uint8_t*& cp, const uint8_t* end, const uint8_t* readEnd, uint8_t* out,
                                            size_t n, size_t limit) {
    const uint8_t* c = cp;
    const __m512i run = _mm512_set1_epi8(static_cast<char>(kEscapeRun));
    const __m512i triple = _mm512_set1_epi8(static_cast<char>(kEscapeTriple));
    const __m512i two = _mm512_set1_epi8(2);
    // A window of 64 code bytes at c: its escapes, and where the kind of each
    // (and how many bytes it takes) can be read from the masks, so that the
    // step from one escape to the next waits on no load. Only the codes
    // before the chunk's last byte count; the bytes read past them are
    // stored but not counted, so later output overwrites them.
    bool more = true;
    while (more && readEnd - c >= static_cast<ptrdiff_t>(kReadMargin) && end - c > 3 && limit - n >= kOutputMargin) {
        const size_t codes = static_cast<size_t>(end - 1 - c);
        const size_t windowEnd = codes < kLanes ? codes : kLanes;
        const uint64_t inside = codes < kLanes ? (uint64_t{1} << codes) - 1 : ~uint64_t{0};
        const __m512i x = _mm512_loadu_si512(c);
        const uint64_t triples = _mm512_cmpeq_epi8_mask(x, triple) & inside;
        const uint64_t escapes = (_mm512_cmpeq_epi8_mask(x, run) & inside) | triples;
        // Bytes 0 and 1: after 0x55 they make it a two-byte escape.
        const uint64_t short55 = _mm512_cmplt_epu8_mask(x, two);
        if constexpr (kStore) _mm512_storeu_si512(out + n, x);
        size_t at = 0;  // code bytes of the window taken
        for (;;) {
            const uint64_t left = at < kLanes ? escapes & (~uint64_t{0} << at) : 0;
            if (left == 0) {
                n += windowEnd - at;
                c += windowEnd;
                more = windowEnd == kLanes;  // else the chunk's tail is left
                break;
            }
            const size_t k = static_cast<size_t>(__builtin_ctzll(left));
            n += k - at;
            // An escape at the window's end, or too little room: the next
            // window starts there; one whose bytes reach the chunk's last
            // byte is left to the scalar loop.
            if (k + 2 >= windowEnd || limit - n < kOutputMargin) {
                c += k;
                more = k + 2 < codes;
                break;
            }
            // 0xAA s: s three times; 0x55 0 and 0x55 1: 0x55 and 0xAA; 0x55 m s: s, m + 1 times.
            const bool isTriple = (triples >> k & 1) != 0;
            const bool isLiteral = !isTriple && (short55 >> (k + 1) & 1) != 0;
            const uint32_t second = c[k + 1];
            const size_t count = isTriple ? kTripleLength : isLiteral ? 1 : second + 1;
            const uint8_t value =
                static_cast<uint8_t>(isTriple ? second : isLiteral ? (second != 0 ? kEscapeTriple : kEscapeRun) : c[k + 2]);
            at = k + (isTriple || isLiteral ? 2 : 3);
            if constexpr (kStore) {
                const __m512i v = _mm512_set1_epi8(static_cast<char>(value));
                for (size_t r = 0; r < 4; ++r) _mm512_storeu_si512(out + n + r * kLanes, v);
            }
            n += count;
            // The literals after it, stored ahead as they stand in the codes.
            if constexpr (kStore) _mm512_storeu_si512(out + n, _mm512_loadu_si512(c + at));
        }
    }
    cp = c;
    return n;
}
}  // namespace

size_t DecodeStoring(const uint8_t*& c, const uint8_t* end, const uint8_t* readEnd, uint8_t* out, size_t n,
                     size_t limit) {
    return Decode<true>(c, end, readEnd, out, n, limit);
}

size_t DecodeCounting(const uint8_t*& c, const uint8_t* end, const uint8_t* readEnd, uint8_t* out, size_t n,
                      size_t limit) {
    return Decode<false>(c, end, readEnd, out, n, limit);
}
}  // namespace pilot3_avx512
#endif
