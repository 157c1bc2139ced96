// The conversion is defined by five 256-entry tables of 16.16 fixed-point
// products (ast2100_tables). The SSE2 path computes the same entries with
// 16-bit multiplies: a factor above 32767 is split into a multiple of 65536,
// which passes through the shift unchanged, and a 16-bit rest, and
// (k * v + 32768) >> 16 is the high half of k * v plus the top bit of its low
// half. The results are identical, which a test checks for all 2^24 inputs.
#include "decoder/aspeed/ast2100_colour.h"

#include <algorithm>
#include <cstring>

#include "decoder/SimdPaths.h"
#include "decoder/aspeed/ast2100_avx2.h"
#include "decoder/aspeed/ast2100_tables.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#define COLOUR_INLINE [[gnu::always_inline]] inline

namespace ast2100_colour {
static_assert(static_cast<int>(Layout::k444) == 0 && static_cast<int>(Layout::k420) == 1 &&
              static_cast<int>(Layout::kVqIn420) == 2, "the numbers of ast2100_avx2::ConvertBlock");
namespace {

inline int32_t Clamp255(int32_t v) { return std::min(std::max(v, 0), 255); }

#if defined(__SSE2__)
COLOUR_INLINE __m128i Widen(__m128i bytes) { return _mm_unpacklo_epi8(bytes, _mm_setzero_si128()); }
COLOUR_INLINE __m128i Load8(const uint8_t* p) {
    return Widen(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(p)));
}
// Four samples, each twice.
COLOUR_INLINE __m128i Load4Twice(const uint8_t* p) {
    int32_t four;
    std::memcpy(&four, p, 4);
    const __m128i v = _mm_cvtsi32_si128(four);
    return Widen(_mm_unpacklo_epi8(v, v));
}
COLOUR_INLINE __m128i DupLo(__m128i v) { return _mm_unpacklo_epi16(v, v); }
COLOUR_INLINE __m128i DupHi(__m128i v) { return _mm_unpackhi_epi16(v, v); }

// (k * v + 32768) >> 16 for 16-bit k and v.
COLOUR_INLINE __m128i Term(__m128i v, int16_t k) {
    const __m128i kk = _mm_set1_epi16(k);
    return _mm_add_epi16(_mm_mulhi_epi16(v, kk), _mm_srli_epi16(_mm_mullo_epi16(v, kk), 15));
}

// Factors of ast2100_tables::Colour(): 76284 = 65536 + 10748,
// 132096 = 131072 + 1024, 104704 = 131072 - 26368, -53248 = -65536 + 12288.
COLOUR_INLINE __m128i Luma(__m128i y) {
    const __m128i v = _mm_sub_epi16(y, _mm_set1_epi16(16));
    return _mm_add_epi16(v, Term(v, 10748));
}
struct Chroma {
    __m128i b, g, r;
};
COLOUR_INLINE Chroma ChromaTerms(__m128i cb, __m128i cr) {
    const __m128i c = _mm_sub_epi16(cb, _mm_set1_epi16(128));
    const __m128i d = _mm_sub_epi16(cr, _mm_set1_epi16(128));
    return {_mm_add_epi16(_mm_add_epi16(c, c), Term(c, 1024)),
            _mm_add_epi16(Term(c, -25600), _mm_sub_epi16(Term(d, 12288), d)),
            _mm_add_epi16(_mm_add_epi16(d, d), Term(d, -26368))};
}
COLOUR_INLINE Chroma DupLo(const Chroma& t) { return {DupLo(t.b), DupLo(t.g), DupLo(t.r)}; }
COLOUR_INLINE Chroma DupHi(const Chroma& t) { return {DupHi(t.b), DupHi(t.g), DupHi(t.r)}; }

// Eight pixels: bytes 1-3 from the sums, clamped by the packs; byte 0 kept.
COLOUR_INLINE void Store8(uint8_t* out, __m128i yy, const Chroma& t) {
    const __m128i b8 = _mm_packus_epi16(_mm_add_epi16(yy, t.b), _mm_setzero_si128());
    const __m128i g8 = _mm_packus_epi16(_mm_add_epi16(yy, t.g), _mm_setzero_si128());
    const __m128i r8 = _mm_packus_epi16(_mm_add_epi16(yy, t.r), _mm_setzero_si128());
    const __m128i zb = _mm_unpacklo_epi8(_mm_setzero_si128(), b8);  // bytes 0, blue
    const __m128i gr = _mm_unpacklo_epi8(g8, r8);                   // bytes green, red
    const __m128i keep = _mm_set1_epi32(0xFF);
    __m128i* o = reinterpret_cast<__m128i*>(out);
    _mm_storeu_si128(o, _mm_or_si128(_mm_and_si128(_mm_loadu_si128(o), keep), _mm_unpacklo_epi16(zb, gr)));
    _mm_storeu_si128(o + 1, _mm_or_si128(_mm_and_si128(_mm_loadu_si128(o + 1), keep), _mm_unpackhi_epi16(zb, gr)));
}
#endif

// Sample indices of pixel (r, c) of a block.
struct Index {
    int y, cb, cr;
};
inline Index At(Layout layout, int r, int c) {
    switch (layout) {
        case Layout::k444:
            return {r * 8 + c, 64 + r * 8 + c, 128 + r * 8 + c};
        case Layout::k420: {
            const int ci = (r >> 1) * 8 + (c >> 1);
            return {((r >> 3) * 2 + (c >> 3)) * 64 + (r & 7) * 8 + (c & 7), 256 + ci, 320 + ci};
        }
        default: {
            const int i = (r >> 1) * 8 + (c >> 1);
            return {i, 64 + i, 128 + i};
        }
    }
}

// One row by the tables, pixel by pixel: the portable path, and the path of
// a row that runs past the host's buffer (only the pixels that fit).
void RowByTables(Layout layout, const uint8_t* s, int r, int b, const FrameBuffer& frame, size_t index) {
    const ast2100_tables::ColourTables& t = ast2100_tables::Colour();
    for (int c = 0; c < b; ++c) {
        uint8_t* out = frame.pixel(index + c);
        if (out == nullptr) continue;
        const Index i = At(layout, r, c);
        const int32_t yy = t.y[s[i.y]];
        out[1] = static_cast<uint8_t>(Clamp255(yy + t.cbB[s[i.cb]]));
        out[2] = static_cast<uint8_t>(Clamp255(yy + t.cbG[s[i.cb]] + t.crG[s[i.cr]]));
        out[3] = static_cast<uint8_t>(Clamp255(yy + t.crR[s[i.cr]]));
    }
}

}  // namespace

void PixelByTables(uint8_t y, uint8_t cb, uint8_t cr, uint8_t* out) {
    const ast2100_tables::ColourTables& t = ast2100_tables::Colour();
    const int32_t yy = t.y[y];
    out[1] = static_cast<uint8_t>(Clamp255(yy + t.cbB[cb]));
    out[2] = static_cast<uint8_t>(Clamp255(yy + t.cbG[cb] + t.crG[cr]));
    out[3] = static_cast<uint8_t>(Clamp255(yy + t.crR[cr]));
}

void ConvertEightByTables(const uint8_t* y, const uint8_t* cb, const uint8_t* cr, bool lumaTwice,
                          bool chromaTwice, uint8_t* out) {
    for (int i = 0; i < 8; ++i)
        PixelByTables(y[lumaTwice ? i / 2 : i], cb[chromaTwice ? i / 2 : i], cr[chromaTwice ? i / 2 : i], out + i * 4);
}

void ConvertEight(const uint8_t* y, const uint8_t* cb, const uint8_t* cr, bool lumaTwice, bool chromaTwice,
                  uint8_t* out) {
#if defined(__SSE2__)
    if (simd_paths::Enabled()) {
        const __m128i yy = Luma(lumaTwice ? Load4Twice(y) : Load8(y));
        const Chroma t =
            chromaTwice ? ChromaTerms(Load4Twice(cb), Load4Twice(cr)) : ChromaTerms(Load8(cb), Load8(cr));
        Store8(out, yy, t);
        return;
    }
#endif
    ConvertEightByTables(y, cb, cr, lumaTwice, chromaTwice, out);
}

namespace {

// The rows of a flat block as words: byte 0 of what is there kept.
template <int B>
void FillRows(uint32_t keep, uint32_t colour, const uint8_t* pixel, const FrameBuffer& frame, size_t x, size_t y,
              size_t stride) {
    constexpr size_t kRowBytes = B * 4;
    for (int r = 0; r < B; ++r) {
        const size_t index = (y + r) * stride + x;
        uint8_t* out = frame.at(index * 4, kRowBytes);
        if (out == nullptr) {
            for (int c = 0; c < B; ++c)
                if (uint8_t* p = frame.pixel(index + c)) std::memcpy(p + 1, pixel + 1, 3);
            continue;
        }
        uint32_t words[B];
        std::memcpy(words, out, kRowBytes);
        for (uint32_t& w : words) w = (w & keep) | colour;
        std::memcpy(out, words, kRowBytes);
    }
}

}  // namespace

void FillBlock(int b, uint8_t ySample, uint8_t cbSample, uint8_t crSample, const FrameBuffer& frame, size_t x,
               size_t y, size_t stride) {
    uint8_t pixel[4] = {0, 0, 0, 0};
    PixelByTables(ySample, cbSample, crSample, pixel);
    const uint8_t keepBytes[4] = {0xFF, 0, 0, 0};
    uint32_t keep, colour;
    std::memcpy(&keep, keepBytes, 4);
    std::memcpy(&colour, pixel, 4);
    if (b == 8) {
        FillRows<8>(keep, colour, pixel, frame, x, y, stride);
    } else {
        FillRows<16>(keep, colour, pixel, frame, x, y, stride);
    }
}

void ConvertBlock(Layout layout, const uint8_t* s, const FrameBuffer& frame, size_t x, size_t y, size_t stride) {
    const int b = layout == Layout::k444 ? 8 : 16;
    const size_t rowBytes = static_cast<size_t>(b) * 4;
    auto row = [&](int r) { return frame.at(((y + r) * stride + x) * 4, rowBytes); };
    auto slow = [&](int r) { RowByTables(layout, s, r, b, frame, (y + r) * stride + x); };
#if defined(MOVANI_SIMD_AVX2)
    if (simd_paths::Current() == simd_paths::Level::kAvx2) {
        uint8_t* rows[16];
        // Whole blocks are the rule: one bounds check for all their rows.
        uint8_t* first = frame.at((y * stride + x) * 4, ((b - 1) * stride) * 4 + rowBytes);
        for (int r = 0; r < b; ++r) rows[r] = first != nullptr ? first + r * stride * 4 : row(r);
        ast2100_avx2::ConvertBlock(static_cast<int>(layout), s, rows);
        if (first == nullptr)
            for (int r = 0; r < b; ++r)
                if (rows[r] == nullptr) slow(r);
        return;
    }
#endif
#if defined(__SSE2__)
    if (simd_paths::Enabled()) switch (layout) {
        case Layout::k444:
            for (int r = 0; r < 8; ++r) {
                uint8_t* out = row(r);
                if (out == nullptr) {
                    slow(r);
                    continue;
                }
                Store8(out, Luma(Load8(s + r * 8)), ChromaTerms(Load8(s + 64 + r * 8), Load8(s + 128 + r * 8)));
            }
            return;
        case Layout::k420:
            // One chroma row serves two pixel rows of 16.
            for (int cr = 0; cr < 8; ++cr) {
                const Chroma t = ChromaTerms(Load8(s + 256 + cr * 8), Load8(s + 320 + cr * 8));
                const Chroma left = DupLo(t), right = DupHi(t);
                for (int r = cr * 2; r < cr * 2 + 2; ++r) {
                    uint8_t* out = row(r);
                    if (out == nullptr) {
                        slow(r);
                        continue;
                    }
                    const uint8_t* ys = s + ((r >> 3) * 2) * 64 + (r & 7) * 8;
                    Store8(out, Luma(Load8(ys)), left);
                    Store8(out + 32, Luma(Load8(ys + 64)), right);
                }
            }
            return;
        case Layout::kVqIn420:
            for (int sr = 0; sr < 8; ++sr) {
                const __m128i yy = Luma(Load8(s + sr * 8));
                const Chroma t = ChromaTerms(Load8(s + 64 + sr * 8), Load8(s + 128 + sr * 8));
                const __m128i yl = DupLo(yy), yr = DupHi(yy);
                const Chroma left = DupLo(t), right = DupHi(t);
                for (int r = sr * 2; r < sr * 2 + 2; ++r) {
                    uint8_t* out = row(r);
                    if (out == nullptr) {
                        slow(r);
                        continue;
                    }
                    Store8(out, yl, left);
                    Store8(out + 32, yr, right);
                }
            }
            return;
    }
#endif
    (void)row;
    for (int r = 0; r < b; ++r) slow(r);
}

}  // namespace ast2100_colour
