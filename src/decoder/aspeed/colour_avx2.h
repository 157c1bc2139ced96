// The AST2100 colour conversion on sixteen samples at a time (two rows of a
// 4:4:4 block, or one 16-pixel row of a macroblock): the SSE2 arithmetic of
// ast2100_colour, with each rounded product in one multiply, since every
// factor is even. `Keep` stores 32 bytes of pixels with byte 0 of each left
// as it was in the frame, as the level's stores allow. Included only by the
// units built for AVX2 and above: everything here stays in the unit that
// includes it.
#pragma once
#if !defined(__AVX2__)
#error "colour_avx2.h is for units built with -mavx2 (src/CMakeLists.txt)"
#endif
#include <immintrin.h>

#include <cstdint>

#define AVX2_INLINE [[gnu::always_inline]] inline

namespace colour_avx2 {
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

// Sixteen pixels, clamped by the packs, byte 0 of each kept by `Keep`: the
// first eight at `first`, the others at `second`; a null row is skipped.
template <class Keep>
AVX2_INLINE void Store16(uint8_t* first, uint8_t* second, __m256i yy, const Chroma& t) {
    const __m256i zero = _mm256_setzero_si256();
    const __m256i bg = _mm256_packus_epi16(_mm256_add_epi16(yy, t.b), _mm256_add_epi16(yy, t.g));
    const __m256i r = _mm256_packus_epi16(zero, _mm256_add_epi16(yy, t.r));
    const __m256i zb = _mm256_unpacklo_epi8(zero, bg);  // bytes 0, blue
    const __m256i gr = _mm256_unpackhi_epi8(bg, r);     // bytes green, red
    const __m256i p0 = _mm256_unpacklo_epi16(zb, gr);   // pixels 0-3 | 8-11
    const __m256i p1 = _mm256_unpackhi_epi16(zb, gr);   // pixels 4-7 | 12-15
    if (first != nullptr) Keep::Store(first, _mm256_permute2x128_si256(p0, p1, 0x20));
    if (second != nullptr) Keep::Store(second, _mm256_permute2x128_si256(p0, p1, 0x31));
}

AVX2_INLINE uint8_t* Right(uint8_t* row) { return row == nullptr ? nullptr : row + 32; }

// One block of ast2100_colour::ConvertBlock (ast2100_avx2.h says how).
template <class Keep>
AVX2_INLINE void ConvertBlock(int layout, const uint8_t* s, uint8_t* const* rows) {
    switch (layout) {
        case 0:
            for (int r = 0; r < 8; r += 2)
                Store16<Keep>(rows[r], rows[r + 1], Luma(Load16(s + r * 8)),
                              ChromaTerms(Load16(s + 64 + r * 8), Load16(s + 128 + r * 8)));
            return;
        case 1:
            // One chroma row serves two pixel rows of 16.
            for (int cr = 0; cr < 8; ++cr) {
                const Chroma t = ChromaTerms(Load8Twice(s + 256 + cr * 8), Load8Twice(s + 320 + cr * 8));
                for (int r = cr * 2; r < cr * 2 + 2; ++r) {
                    const uint8_t* ys = s + ((r >> 3) * 2) * 64 + (r & 7) * 8;
                    Store16<Keep>(rows[r], Right(rows[r]), Luma(Load8And8(ys, ys + 64)), t);
                }
            }
            return;
        default:
            for (int sr = 0; sr < 8; ++sr) {
                const __m256i yy = Luma(Load8Twice(s + sr * 8));
                const Chroma t = ChromaTerms(Load8Twice(s + 64 + sr * 8), Load8Twice(s + 128 + sr * 8));
                for (int r = sr * 2; r < sr * 2 + 2; ++r) Store16<Keep>(rows[r], Right(rows[r]), yy, t);
            }
            return;
    }
}

}  // namespace
}  // namespace colour_avx2
