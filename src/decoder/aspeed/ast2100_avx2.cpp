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
// The colour conversion is the SSE2 arithmetic of ast2100_colour on sixteen
// samples at a time (two rows of a 4:4:4 block, or one 16-pixel row of a
// macroblock), with each rounded product in one multiply: every factor is
// even.
//
// Nothing here calls an inline function of a header other than the AVX2-only
// idct_avx2.h: a copy built for AVX2 could be the one the linker keeps for
// everybody.
#include "decoder/aspeed/ast2100_avx2.h"

#include "decoder/SimdPaths.h"

#if defined(MOVANI_SIMD_AVX2)
#if !defined(__AVX2__) || !defined(__BMI2__)
#error "ast2100_avx2.cpp is built with -mavx2 -mbmi2 on x86 (src/CMakeLists.txt)"
#endif
#include "decoder/aspeed/idct_avx2.h"

namespace ast2100_avx2 {
using namespace idct_avx2;

namespace {

// Clears d once read.
AVX2_INLINE void Transform(int32_t* d, uint8_t* samples) {
    __m256i in[8], ws[8];
#pragma GCC unroll 8
    for (int r = 0; r < 8; ++r) in[r] = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(d + r * 8));
#pragma GCC unroll 8
    for (int r = 0; r < 8; ++r) _mm256_storeu_si256(reinterpret_cast<__m256i*>(d + r * 8), _mm256_setzero_si256());
    // Rows 1 to 7 all zero: every column is flat, as in the portable form.
    const __m256i ac = _mm256_or_si256(_mm256_or_si256(_mm256_or_si256(in[1], in[2]), _mm256_or_si256(in[3], in[4])),
                                       _mm256_or_si256(_mm256_or_si256(in[5], in[6]), in[7]));
    const __m256i high = _mm256_or_si256(_mm256_or_si256(in[4], in[5]), _mm256_or_si256(in[6], in[7]));
    if (_mm256_testz_si256(ac, ac)) {
#pragma GCC unroll 8
        for (int r = 0; r < 8; ++r) ws[r] = in[0];
    } else if (_mm256_testz_si256(high, high)) {
        // Rows 4 to 7 zero, as in most blocks: the same butterfly with the
        // zeros folded in by the compiler (adding zero is exact).
        const __m256i zero = _mm256_setzero_si256();
        const __m256i low[8] = {in[0], in[1], in[2], in[3], zero, zero, zero, zero};
        Butterfly(low, ws);
    } else {
        Butterfly(in, ws);
    }
    __m256i col[8], out[8];
    Transpose(ws, col);
    col[0] = _mm256_add_epi32(col[0], _mm256_set1_epi32(kLimitBias));
    // Columns 4 to 7 zero, as in many blocks: they stay zero through pass 1,
    // and pass 2 leaves out their terms (the compiler folds the zeros).
    const __m256i all = _mm256_or_si256(in[0], ac);
    const __m128i right = _mm256_extracti128_si256(all, 1);
    if (_mm_testz_si128(right, right)) {
        const __m256i zero = _mm256_setzero_si256();
        const __m256i left[8] = {col[0], col[1], col[2], col[3], zero, zero, zero, zero};
        Butterfly(left, out);
    } else {
        Butterfly(col, out);
    }
    StoreSamples(out, samples);
}

}  // namespace

void IdctAndClear(int32_t* d, uint8_t* samples) { Transform(d, samples); }

namespace {

AVX2_INLINE __m256i Widen16(__m128i bytes) { return _mm256_cvtepu8_epi16(bytes); }
AVX2_INLINE __m128i Load8(const uint8_t* p) { return _mm_loadl_epi64(reinterpret_cast<const __m128i*>(p)); }
// Eight samples, each twice.
AVX2_INLINE __m256i Load8Twice(const uint8_t* p) {
    const __m128i v = Load8(p);
    return Widen16(_mm_unpacklo_epi8(v, v));
}
AVX2_INLINE __m256i Load16(const uint8_t* p) {
    return Widen16(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p)));
}
// Eight samples at p, then eight at q.
AVX2_INLINE __m256i Load8And8(const uint8_t* p, const uint8_t* q) { return Widen16(_mm_unpacklo_epi64(Load8(p), Load8(q))); }

// (k * v + 32768) >> 16 for 16-bit v and an even k: the rounded high half
// of v * (k / 2), which is (v * (k / 2) + 16384) >> 15.
template <int16_t K>
AVX2_INLINE __m256i Term(__m256i v) {
    static_assert(K % 2 == 0, "an odd factor needs the product's low half");
    return _mm256_mulhrs_epi16(v, _mm256_set1_epi16(K / 2));
}
// The factors of ast2100_colour.
AVX2_INLINE __m256i Luma(__m256i y) {
    const __m256i v = _mm256_sub_epi16(y, _mm256_set1_epi16(16));
    return _mm256_add_epi16(v, Term<10748>(v));
}
struct Chroma {
    __m256i b, g, r;
};
AVX2_INLINE Chroma ChromaTerms(__m256i cb, __m256i cr) {
    const __m256i c = _mm256_sub_epi16(cb, _mm256_set1_epi16(128));
    const __m256i d = _mm256_sub_epi16(cr, _mm256_set1_epi16(128));
    return {_mm256_add_epi16(_mm256_add_epi16(c, c), Term<1024>(c)),
            _mm256_add_epi16(Term<-25600>(c), _mm256_sub_epi16(Term<12288>(d), d)),
            _mm256_add_epi16(_mm256_add_epi16(d, d), Term<-26368>(d))};
}

// Sixteen pixels, clamped by the packs, byte 0 of each kept: the first
// eight at `first`, the others at `second`; a null row is skipped.
AVX2_INLINE void Store16(uint8_t* first, uint8_t* second, __m256i yy, const Chroma& t) {
    const __m256i zero = _mm256_setzero_si256();
    const __m256i bg = _mm256_packus_epi16(_mm256_add_epi16(yy, t.b), _mm256_add_epi16(yy, t.g));
    const __m256i r = _mm256_packus_epi16(zero, _mm256_add_epi16(yy, t.r));
    const __m256i zb = _mm256_unpacklo_epi8(zero, bg);  // bytes 0, blue
    const __m256i gr = _mm256_unpackhi_epi8(bg, r);     // bytes green, red
    const __m256i p0 = _mm256_unpacklo_epi16(zb, gr);   // pixels 0-3 | 8-11
    const __m256i p1 = _mm256_unpackhi_epi16(zb, gr);   // pixels 4-7 | 12-15
    const __m256i keep = _mm256_set1_epi32(0xFF);
    if (first != nullptr) {
        __m256i* o = reinterpret_cast<__m256i*>(first);
        _mm256_storeu_si256(o, _mm256_or_si256(_mm256_and_si256(_mm256_loadu_si256(o), keep),
                                               _mm256_permute2x128_si256(p0, p1, 0x20)));
    }
    if (second != nullptr) {
        __m256i* o = reinterpret_cast<__m256i*>(second);
        _mm256_storeu_si256(o, _mm256_or_si256(_mm256_and_si256(_mm256_loadu_si256(o), keep),
                                               _mm256_permute2x128_si256(p0, p1, 0x31)));
    }
}

AVX2_INLINE uint8_t* Right(uint8_t* row) { return row == nullptr ? nullptr : row + 32; }

}  // namespace

void ConvertBlock(int layout, const uint8_t* s, uint8_t* const* rows) {
    switch (layout) {
        case 0:
            for (int r = 0; r < 8; r += 2)
                Store16(rows[r], rows[r + 1], Luma(Load16(s + r * 8)),
                        ChromaTerms(Load16(s + 64 + r * 8), Load16(s + 128 + r * 8)));
            return;
        case 1:
            // One chroma row serves two pixel rows of 16.
            for (int cr = 0; cr < 8; ++cr) {
                const Chroma t = ChromaTerms(Load8Twice(s + 256 + cr * 8), Load8Twice(s + 320 + cr * 8));
                for (int r = cr * 2; r < cr * 2 + 2; ++r) {
                    const uint8_t* ys = s + ((r >> 3) * 2) * 64 + (r & 7) * 8;
                    Store16(rows[r], Right(rows[r]), Luma(Load8And8(ys, ys + 64)), t);
                }
            }
            return;
        default:
            for (int sr = 0; sr < 8; ++sr) {
                const __m256i yy = Luma(Load8Twice(s + sr * 8));
                const Chroma t = ChromaTerms(Load8Twice(s + 64 + sr * 8), Load8Twice(s + 128 + sr * 8));
                for (int r = sr * 2; r < sr * 2 + 2; ++r) Store16(rows[r], Right(rows[r]), yy, t);
            }
            return;
    }
}

}  // namespace ast2100_avx2
#endif
