// The conversion is defined by five 256-entry tables of 16.16 fixed-point
// products (ast2100_tables). The SSE2 path computes the same entries with
// 16-bit multiplies: a factor above 32767 is split into a multiple of 65536,
// which passes through the shift unchanged, and a 16-bit rest, and
// (k * v + 32768) >> 16 is the high half of k * v plus the top bit of its low
// half. The results are identical, which a test checks for all 2^24 inputs.
#include "decoder/aspeed/ast2100_colour.h"

#include <algorithm>
#include <cstring>

#include "decoder/aspeed/ast2100_tables.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace ast2100_colour {
namespace {

inline int32_t Clamp255(int32_t v) { return std::min(std::max(v, 0), 255); }

#if defined(__SSE2__)
inline __m128i Load8(const uint8_t* p, bool twice) {
    __m128i v;
    if (twice) {
        int32_t four;
        std::memcpy(&four, p, 4);
        v = _mm_cvtsi32_si128(four);
        v = _mm_unpacklo_epi8(v, v);
    } else {
        v = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(p));
    }
    return _mm_unpacklo_epi8(v, _mm_setzero_si128());
}

// (k * v + 32768) >> 16 for 16-bit k and v.
inline __m128i Term(__m128i v, int16_t k) {
    const __m128i kk = _mm_set1_epi16(k);
    return _mm_add_epi16(_mm_mulhi_epi16(v, kk), _mm_srli_epi16(_mm_mullo_epi16(v, kk), 15));
}
#endif

}  // namespace

void ConvertEightByTables(const uint8_t* y, const uint8_t* cb, const uint8_t* cr, bool lumaTwice,
                          bool chromaTwice, uint8_t* out) {
    const ast2100_tables::ColourTables& t = ast2100_tables::Colour();
    for (int i = 0; i < 8; ++i) {
        const int32_t yy = t.y[y[lumaTwice ? i / 2 : i]];
        const uint8_t b = cb[chromaTwice ? i / 2 : i];
        const uint8_t r = cr[chromaTwice ? i / 2 : i];
        out[i * 4 + 1] = static_cast<uint8_t>(Clamp255(yy + t.cbB[b]));
        out[i * 4 + 2] = static_cast<uint8_t>(Clamp255(yy + t.cbG[b] + t.crG[r]));
        out[i * 4 + 3] = static_cast<uint8_t>(Clamp255(yy + t.crR[r]));
    }
}

void ConvertEight(const uint8_t* y, const uint8_t* cb, const uint8_t* cr, bool lumaTwice, bool chromaTwice,
                  uint8_t* out) {
#if defined(__SSE2__)
    // Factors of ast2100_tables::Colour(): 76284 = 65536 + 10748,
    // 132096 = 131072 + 1024, 104704 = 131072 - 26368, -53248 = -65536 + 12288.
    const __m128i yv = _mm_sub_epi16(Load8(y, lumaTwice), _mm_set1_epi16(16));
    const __m128i c = _mm_sub_epi16(Load8(cb, chromaTwice), _mm_set1_epi16(128));
    const __m128i d = _mm_sub_epi16(Load8(cr, chromaTwice), _mm_set1_epi16(128));
    const __m128i yy = _mm_add_epi16(yv, Term(yv, 10748));
    const __m128i blue = _mm_add_epi16(yy, _mm_add_epi16(_mm_add_epi16(c, c), Term(c, 1024)));
    const __m128i red = _mm_add_epi16(yy, _mm_add_epi16(_mm_add_epi16(d, d), Term(d, -26368)));
    const __m128i green =
        _mm_add_epi16(yy, _mm_add_epi16(Term(c, -25600), _mm_sub_epi16(Term(d, 12288), d)));
    const __m128i b8 = _mm_packus_epi16(blue, blue);
    const __m128i g8 = _mm_packus_epi16(green, green);
    const __m128i r8 = _mm_packus_epi16(red, red);
    const __m128i zb = _mm_unpacklo_epi8(_mm_setzero_si128(), b8);  // bytes 0, blue
    const __m128i gr = _mm_unpacklo_epi8(g8, r8);                   // bytes green, red
    const __m128i keep = _mm_set1_epi32(0xFF);
    __m128i* o = reinterpret_cast<__m128i*>(out);
    const __m128i lo = _mm_or_si128(_mm_and_si128(_mm_loadu_si128(o), keep), _mm_unpacklo_epi16(zb, gr));
    const __m128i hi = _mm_or_si128(_mm_and_si128(_mm_loadu_si128(o + 1), keep), _mm_unpackhi_epi16(zb, gr));
    _mm_storeu_si128(o, lo);
    _mm_storeu_si128(o + 1, hi);
#else
    ConvertEightByTables(y, cb, cr, lumaTwice, chromaTwice, out);
#endif
}

void ConvertBlock(Layout layout, const uint8_t* s, const FrameBuffer& frame, size_t x, size_t y, size_t stride) {
    const int b = layout == Layout::k444 ? 8 : 16;
    for (int r = 0; r < b; ++r) {
        // Sources of the row's two halves (one for 8 x 8).
        const uint8_t* ys[2];
        const uint8_t* cbs[2];
        const uint8_t* crs[2];
        bool lumaTwice = false, chromaTwice = false;
        switch (layout) {
            case Layout::k444:
                ys[0] = s + r * 8;
                cbs[0] = s + 64 + r * 8;
                crs[0] = s + 128 + r * 8;
                break;
            case Layout::k420:
                ys[0] = s + ((r >> 3) * 2) * 64 + (r & 7) * 8;
                ys[1] = ys[0] + 64;
                cbs[0] = s + 256 + (r >> 1) * 8;
                crs[0] = s + 320 + (r >> 1) * 8;
                cbs[1] = cbs[0] + 4;
                crs[1] = crs[0] + 4;
                chromaTwice = true;
                break;
            case Layout::kVqIn420:
                ys[0] = s + (r >> 1) * 8;
                cbs[0] = ys[0] + 64;
                crs[0] = ys[0] + 128;
                ys[1] = ys[0] + 4;
                cbs[1] = cbs[0] + 4;
                crs[1] = crs[0] + 4;
                lumaTwice = chromaTwice = true;
                break;
        }
        const size_t offset = ((y + r) * stride + x) * 4;
        if (uint8_t* out = frame.at(offset, static_cast<size_t>(b) * 4)) {
            for (int h = 0; h < b / 8; ++h) ConvertEight(ys[h], cbs[h], crs[h], lumaTwice, chromaTwice, out + h * 32);
            continue;
        }
        // The row runs past the host's buffer: only the pixels that fit.
        for (int h = 0; h < b / 8; ++h) {
            uint8_t px[32];
            ConvertEightByTables(ys[h], cbs[h], crs[h], lumaTwice, chromaTwice, px);
            for (int c = 0; c < 8; ++c)
                if (uint8_t* out = frame.pixel((y + r) * stride + x + h * 8 + c)) std::memcpy(out + 1, px + c * 4 + 1, 3);
        }
    }
}

}  // namespace ast2100_colour
