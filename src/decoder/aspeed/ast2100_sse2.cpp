// SSE2 forms of the AST2100 inverse DCT and colour conversion.
//
// The inverse DCT of a picture's unit runs in 16-bit lanes, eight columns
// and then eight rows at a time, where two checks show that this gives the
// 32-bit form's bits (below). Otherwise it runs in 32-bit lanes: pass 1 on
// four columns at a time (vector r holds row r of them), with the portable
// form's shortcut for columns without AC terms, and pass 2 on four rows at a
// time after a transpose. That arithmetic wraps in 32 bits as in the portable
// form, so damaged streams give the same samples too.
//
// The colour conversion is defined by five 256-entry tables of 16.16
// fixed-point products (ast2100_tables). Here the same entries are computed
// with one 16-bit multiply each: a sample byte in the high half of a word,
// a constant byte in the low half, the high half of the product with a
// constant, less a constant (Entries). The results are identical, which a
// test checks for all 2^24 inputs.
//
// Nothing here calls an inline function of a header other than the SSE2-only
// idct_sse2.h: a copy built for SSE2 could be the one the linker keeps for
// everybody, and a 32-bit build's baseline has no SSE2.
#include "decoder/aspeed/ast2100_sse2.h"

#include "decoder/SimdPaths.h"

#if defined(MOVANI_SIMD_SSE2)
#if !defined(__SSE2__)
#error "ast2100_sse2.cpp is built with -msse2 on x86 (src/CMakeLists.txt)"
#endif
#include "decoder/aspeed/idct_sse2.h"

namespace ast2100_sse2 {
namespace {
using namespace idct_sse2;

// Both passes on v[h][r] (row r, columns 4h..4h+3). kRightZero: columns 4
// to 7 are zero, and stay zero through pass 1; pass 2 then leaves out their
// terms, which changes no bit.
template <bool kRightZero>
SSE2_INLINE void Passes(__m128i (&v)[2][8], uint8_t* samples) {
    // Pass 1. Unrolled so that the vectors stay in registers at -O2 as well.
#pragma GCC unroll 2
    for (int h = 0; h < (kRightZero ? 1 : 2); ++h) {
        const __m128i high = _mm_or_si128(_mm_or_si128(v[h][4], v[h][5]), _mm_or_si128(v[h][6], v[h][7]));
        const __m128i ac = _mm_or_si128(_mm_or_si128(_mm_or_si128(v[h][1], v[h][2]), v[h][3]), high);
        if (AllZero(ac)) {
            // Columns without AC terms are flat, as in the portable form.
#pragma GCC unroll 8
            for (int r = 1; r < 8; ++r) v[h][r] = v[h][0];
        } else if (AllZero(high)) {
            // Rows 4 to 7 zero, as in most blocks.
            Butterfly<Lanes32, false, true>(v[h]);
        } else {
            Butterfly<Lanes32, false, false>(v[h]);
        }
    }
    SecondPass<kRightZero>(v, samples);
}

// The 16-bit form. The samples depend on pass 2's outputs modulo 2^13 only
// (the range limit reads bits 3 to 12), and sums and differences modulo 2^16
// keep that; a product (x * k) >> 8 does not, so every value multiplied must
// be exact, and pass 1's outputs too, since pass 2 multiplies sums of them.
// - Pass 1 is exact when no input is above kShortInput in magnitude: no
//   value of an 8-point pass is more than 11.4 times its largest input, plus
//   the products' rounding, which keeps it below 2^15.
// - Pass 2 then multiplies sums of up to four of pass 1's outputs, which fit
//   in 16 bits when each output is within [-8192, 8191]. Checking that is
//   not needed when no AC term is above kSmallAc: no sum pass 2 multiplies
//   is more than 45.6 times the largest AC term, plus the rounding of pass
//   1's products, and the DC term adds to none of them.
// A picture's units pass the checks nearly always; others take the 32-bit
// form.
constexpr int16_t kShortInput = 2800;
constexpr int16_t kShortMiddle = 8191;
constexpr int16_t kSmallAc = 718;

// A pass in 16-bit lanes, leaving out inputs 4 to 7 where they are zero.
SSE2_INLINE void Pass16(__m128i* v) {
    if (AllZero(_mm_or_si128(_mm_or_si128(v[4], v[5]), _mm_or_si128(v[6], v[7])))) {
        Butterfly<Lanes16, false, true>(v);
    } else {
        Butterfly<Lanes16, false, false>(v);
    }
}

// Whether a lane of `high` is above limit or one of `low` below -limit - 1.
SSE2_INLINE bool Outside(__m128i high, __m128i low, int16_t limit) {
    const __m128i out = _mm_or_si128(_mm_cmpgt_epi16(high, _mm_set1_epi16(limit)),
                                     _mm_cmplt_epi16(low, _mm_set1_epi16(static_cast<int16_t>(-limit - 1))));
    return _mm_movemask_epi8(out) != 0;
}

// The largest and the smallest of each lane of `first` and v[1..7].
SSE2_INLINE void Extremes(__m128i first, const __m128i* v, __m128i& high, __m128i& low) {
    high = low = first;
#pragma GCC unroll 7
    for (int i = 1; i < 8; ++i) {
        high = _mm_max_epi16(high, v[i]);
        low = _mm_min_epi16(low, v[i]);
    }
}

// Of a unit's rows, which 16-bit form is exact: kLong none, kChecked the one
// whose pass 1 outputs must be checked, kSmall the one that needs no check.
enum ShortForm { kLong, kChecked, kSmall };
SSE2_INLINE ShortForm FormOf(const __m128i* rows) {
    __m128i high, low;
    Extremes(_mm_and_si128(rows[0], _mm_setr_epi16(0, -1, -1, -1, -1, -1, -1, -1)), rows, high, low);
    if (Outside(_mm_max_epi16(high, rows[0]), _mm_min_epi16(low, rows[0]), kShortInput)) return kLong;
    return Outside(high, low, kSmallAc) ? kChecked : kSmall;
}

// An 8 x 8 block of 16-bit lanes transposed.
SSE2_INLINE void Transpose8(__m128i* v) {
    const __m128i a0 = _mm_unpacklo_epi16(v[0], v[1]), a1 = _mm_unpackhi_epi16(v[0], v[1]);
    const __m128i a2 = _mm_unpacklo_epi16(v[2], v[3]), a3 = _mm_unpackhi_epi16(v[2], v[3]);
    const __m128i a4 = _mm_unpacklo_epi16(v[4], v[5]), a5 = _mm_unpackhi_epi16(v[4], v[5]);
    const __m128i a6 = _mm_unpacklo_epi16(v[6], v[7]), a7 = _mm_unpackhi_epi16(v[6], v[7]);
    const __m128i b0 = _mm_unpacklo_epi32(a0, a2), b1 = _mm_unpackhi_epi32(a0, a2);
    const __m128i b2 = _mm_unpacklo_epi32(a1, a3), b3 = _mm_unpackhi_epi32(a1, a3);
    const __m128i b4 = _mm_unpacklo_epi32(a4, a6), b5 = _mm_unpackhi_epi32(a4, a6);
    const __m128i b6 = _mm_unpacklo_epi32(a5, a7), b7 = _mm_unpackhi_epi32(a5, a7);
    v[0] = _mm_unpacklo_epi64(b0, b4);
    v[1] = _mm_unpackhi_epi64(b0, b4);
    v[2] = _mm_unpacklo_epi64(b1, b5);
    v[3] = _mm_unpackhi_epi64(b1, b5);
    v[4] = _mm_unpacklo_epi64(b2, b6);
    v[5] = _mm_unpackhi_epi64(b2, b6);
    v[6] = _mm_unpacklo_epi64(b3, b7);
    v[7] = _mm_unpackhi_epi64(b3, b7);
}

// Pass 2's outputs (col[c] lane r: row r, column c) through the range limit,
// row by row into samples[0..63]: the packs take columns c and c + 4, and
// three rounds of unpacks make rows of them.
SSE2_INLINE void StoreColumns(__m128i* col, uint8_t* samples) {
    const __m128i mask = _mm_set1_epi16(1023), offset = _mm_set1_epi16(kLimitOffset);
#pragma GCC unroll 8
    for (int c = 0; c < 8; ++c) col[c] = _mm_sub_epi16(_mm_and_si128(_mm_srai_epi16(col[c], 3), mask), offset);
    const __m128i c04 = _mm_packus_epi16(col[0], col[4]), c15 = _mm_packus_epi16(col[1], col[5]);
    const __m128i c26 = _mm_packus_epi16(col[2], col[6]), c37 = _mm_packus_epi16(col[3], col[7]);
    const __m128i p01 = _mm_unpacklo_epi8(c04, c15), p45 = _mm_unpackhi_epi8(c04, c15);
    const __m128i p23 = _mm_unpacklo_epi8(c26, c37), p67 = _mm_unpackhi_epi8(c26, c37);
    const __m128i q0 = _mm_unpacklo_epi16(p01, p23), q1 = _mm_unpackhi_epi16(p01, p23);
    const __m128i q4 = _mm_unpacklo_epi16(p45, p67), q5 = _mm_unpackhi_epi16(p45, p67);
    __m128i* out = reinterpret_cast<__m128i*>(samples);
    _mm_storeu_si128(out, _mm_unpacklo_epi32(q0, q4));
    _mm_storeu_si128(out + 1, _mm_unpackhi_epi32(q0, q4));
    _mm_storeu_si128(out + 2, _mm_unpacklo_epi32(q1, q5));
    _mm_storeu_si128(out + 3, _mm_unpackhi_epi32(q1, q5));
}

// Both passes in 16-bit lanes on rows[r] (row r of the unit), unless pass 1's
// outputs fail their check (kCheck): then false, and nothing stored.
template <bool kCheck>
SSE2_INLINE bool ShortPasses(__m128i* rows, uint8_t* samples) {
    Pass16(rows);
    if constexpr (kCheck) {
        __m128i high, low;
        Extremes(rows[0], rows, high, low);
        if (Outside(high, low, kShortMiddle)) return false;
    }
    Transpose8(rows);
    // The bias enters with column 0, which pass 2 only adds: modulo 2^16 is enough.
    rows[0] = _mm_add_epi16(rows[0], _mm_set1_epi16(static_cast<int16_t>(kLimitBias)));
    Pass16(rows);
    StoreColumns(rows, samples);
    return true;
}

// Clears d once read.
SSE2_INLINE void Transform(int32_t* d, uint8_t* samples) {
    __m128i v[2][8];
#pragma GCC unroll 8
    for (int r = 0; r < 8; ++r) {
        v[0][r] = _mm_loadu_si128(reinterpret_cast<const __m128i*>(d + r * 8));
        v[1][r] = _mm_loadu_si128(reinterpret_cast<const __m128i*>(d + r * 8 + 4));
    }
    const __m128i zero = _mm_setzero_si128();
#pragma GCC unroll 16
    for (int i = 0; i < 64; i += 4) _mm_storeu_si128(reinterpret_cast<__m128i*>(d + i), zero);
    // Saturated: an input beyond 16 bits fails the check.
    __m128i rows[8];
#pragma GCC unroll 8
    for (int r = 0; r < 8; ++r) rows[r] = _mm_packs_epi32(v[0][r], v[1][r]);
    switch (FormOf(rows)) {
        case kSmall:
            ShortPasses<false>(rows, samples);
            return;
        case kChecked:
            if (ShortPasses<true>(rows, samples)) return;
            break;
        case kLong:
            break;
    }
    const __m128i right = _mm_or_si128(
        _mm_or_si128(_mm_or_si128(v[1][0], v[1][1]), _mm_or_si128(v[1][2], v[1][3])),
        _mm_or_si128(_mm_or_si128(v[1][4], v[1][5]), _mm_or_si128(v[1][6], v[1][7])));
    if (AllZero(right)) {
        Passes<true>(v, samples);
    } else {
        Passes<false>(v, samples);
    }
}

// Eight samples as bytes, in the low half.
SSE2_INLINE __m128i Load8(const uint8_t* p) { return _mm_loadl_epi64(reinterpret_cast<const __m128i*>(p)); }
// Four samples, each twice.
SSE2_INLINE __m128i Load4Twice(const uint8_t* p) {
    int32_t four;
    __builtin_memcpy(&four, p, 4);
    const __m128i v = _mm_cvtsi32_si128(four);
    return _mm_unpacklo_epi8(v, v);
}
SSE2_INLINE __m128i DupLo(__m128i v) { return _mm_unpacklo_epi16(v, v); }
SSE2_INLINE __m128i DupHi(__m128i v) { return _mm_unpackhi_epi16(v, v); }

// A table's entries for the low eight bytes i of `bytes`, as the high half of
// (256 i + kLow) * kFactor, less kLess (or that high half taken from kLess
// when kFalling). The constants were searched for: with them, every one of
// the 256 entries is exact.
template <uint8_t kLow, uint16_t kFactor, int16_t kLess, bool kFalling = false>
SSE2_INLINE __m128i Entries(__m128i bytes) {
    const __m128i word = _mm_unpacklo_epi8(_mm_set1_epi8(static_cast<char>(kLow)), bytes);
    const __m128i high = _mm_mulhi_epu16(word, _mm_set1_epi16(static_cast<int16_t>(kFactor)));
    return kFalling ? _mm_sub_epi16(_mm_set1_epi16(kLess), high) : _mm_sub_epi16(high, _mm_set1_epi16(kLess));
}

SSE2_INLINE __m128i Luma(__m128i y) { return Entries<191, 298, 19>(y); }
struct Chroma {
    __m128i b, g, r;
};
SSE2_INLINE Chroma ChromaTerms(__m128i cb, __m128i cr) {
    // cbG has no such constants; -25600 = -25 * 2^10 makes it one 16-bit
    // product and a shift: (32768 - 25600 c) >> 16 = (32 - 25 c) >> 6.
    const __m128i c = _mm_sub_epi16(_mm_unpacklo_epi8(cb, _mm_setzero_si128()), _mm_set1_epi16(128));
    const __m128i cbG = _mm_srai_epi16(_mm_sub_epi16(_mm_set1_epi16(32), _mm_mullo_epi16(c, _mm_set1_epi16(25))), 6);
    return {Entries<64, 516, 258>(cb), _mm_add_epi16(cbG, Entries<138, 208, 104, true>(cr)), Entries<0, 409, 204>(cr)};
}
SSE2_INLINE Chroma DupLo(const Chroma& t) { return {DupLo(t.b), DupLo(t.g), DupLo(t.r)}; }
SSE2_INLINE Chroma DupHi(const Chroma& t) { return {DupHi(t.b), DupHi(t.g), DupHi(t.r)}; }

// Four pixels' bytes 1-3 into out, byte 0 kept.
SSE2_INLINE void StoreFour(uint8_t* out, __m128i pixels) {
    __m128i* o = reinterpret_cast<__m128i*>(out);
    _mm_storeu_si128(o, _mm_or_si128(_mm_and_si128(_mm_loadu_si128(o), _mm_set1_epi32(0xFF)), pixels));
}

// Eight pixels: bytes 1-3 from the sums, clamped by the packs; byte 0 kept.
SSE2_INLINE void Store8(uint8_t* out, __m128i yy, const Chroma& t) {
    const __m128i b8 = _mm_packus_epi16(_mm_add_epi16(yy, t.b), _mm_setzero_si128());
    const __m128i g8 = _mm_packus_epi16(_mm_add_epi16(yy, t.g), _mm_setzero_si128());
    const __m128i r8 = _mm_packus_epi16(_mm_add_epi16(yy, t.r), _mm_setzero_si128());
    const __m128i zb = _mm_unpacklo_epi8(_mm_setzero_si128(), b8);  // bytes 0, blue
    const __m128i gr = _mm_unpacklo_epi8(g8, r8);                   // bytes green, red
    StoreFour(out, _mm_unpacklo_epi16(zb, gr));
    StoreFour(out + 16, _mm_unpackhi_epi16(zb, gr));
}

// Sixteen pixels, eight at `first` and eight at `second`: the packs take
// both halves at once.
SSE2_INLINE void Store16(uint8_t* first, uint8_t* second, __m128i y0, const Chroma& t0, __m128i y1,
                         const Chroma& t1) {
    const __m128i b8 = _mm_packus_epi16(_mm_add_epi16(y0, t0.b), _mm_add_epi16(y1, t1.b));
    const __m128i g8 = _mm_packus_epi16(_mm_add_epi16(y0, t0.g), _mm_add_epi16(y1, t1.g));
    const __m128i r8 = _mm_packus_epi16(_mm_add_epi16(y0, t0.r), _mm_add_epi16(y1, t1.r));
    const __m128i zbLo = _mm_unpacklo_epi8(_mm_setzero_si128(), b8), zbHi = _mm_unpackhi_epi8(_mm_setzero_si128(), b8);
    const __m128i grLo = _mm_unpacklo_epi8(g8, r8), grHi = _mm_unpackhi_epi8(g8, r8);
    StoreFour(first, _mm_unpacklo_epi16(zbLo, grLo));
    StoreFour(first + 16, _mm_unpackhi_epi16(zbLo, grLo));
    StoreFour(second, _mm_unpacklo_epi16(zbHi, grHi));
    StoreFour(second + 16, _mm_unpackhi_epi16(zbHi, grHi));
}

}  // namespace

void IdctAndClear(int32_t* d, uint8_t* samples) { Transform(d, samples); }

void ConvertBlock(int layout, const uint8_t* s, uint8_t* const* rows) {
    switch (layout) {
        case 0:
            // Two rows of eight a step where both fit.
            for (int r = 0; r < 8; r += 2) {
                const __m128i y0 = Luma(Load8(s + r * 8)), y1 = Luma(Load8(s + r * 8 + 8));
                const Chroma t0 = ChromaTerms(Load8(s + 64 + r * 8), Load8(s + 128 + r * 8));
                const Chroma t1 = ChromaTerms(Load8(s + 72 + r * 8), Load8(s + 136 + r * 8));
                if (rows[r] != nullptr && rows[r + 1] != nullptr) {
                    Store16(rows[r], rows[r + 1], y0, t0, y1, t1);
                    continue;
                }
                if (rows[r] != nullptr) Store8(rows[r], y0, t0);
                if (rows[r + 1] != nullptr) Store8(rows[r + 1], y1, t1);
            }
            return;
        case 1:
            // One chroma row serves two pixel rows of 16.
            for (int cr = 0; cr < 8; ++cr) {
                const Chroma t = ChromaTerms(Load8(s + 256 + cr * 8), Load8(s + 320 + cr * 8));
                const Chroma left = DupLo(t), right = DupHi(t);
                for (int r = cr * 2; r < cr * 2 + 2; ++r) {
                    if (rows[r] == nullptr) continue;
                    const uint8_t* ys = s + ((r >> 3) * 2) * 64 + (r & 7) * 8;
                    Store16(rows[r], rows[r] + 32, Luma(Load8(ys)), left, Luma(Load8(ys + 64)), right);
                }
            }
            return;
        default:
            for (int sr = 0; sr < 8; ++sr) {
                const __m128i yy = Luma(Load8(s + sr * 8));
                const Chroma t = ChromaTerms(Load8(s + 64 + sr * 8), Load8(s + 128 + sr * 8));
                const __m128i yl = DupLo(yy), yr = DupHi(yy);
                const Chroma left = DupLo(t), right = DupHi(t);
                for (int r = sr * 2; r < sr * 2 + 2; ++r) {
                    if (rows[r] == nullptr) continue;
                    Store16(rows[r], rows[r] + 32, yl, left, yr, right);
                }
            }
            return;
    }
}

void ConvertEight(const uint8_t* y, const uint8_t* cb, const uint8_t* cr, bool lumaTwice, bool chromaTwice,
                  uint8_t* out) {
    const __m128i yy = Luma(lumaTwice ? Load4Twice(y) : Load8(y));
    const Chroma t = chromaTwice ? ChromaTerms(Load4Twice(cb), Load4Twice(cr)) : ChromaTerms(Load8(cb), Load8(cr));
    Store8(out, yy, t);
}

}  // namespace ast2100_sse2
#endif
