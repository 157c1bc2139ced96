// The AVX-512 form of the plane assembly, for processors with AVX-512 VBMI
// and GFNI: as the GFNI form, the eight plane bytes of a pixel group are
// gathered into one 64-bit word and transposed by one affine instruction,
// but 64 groups (512 pixels) at a time, and the gathering and the final
// interleaving of the colour bytes are byte permutations across the whole
// register (VBMI), so that the words come out in pixel order and every store
// is a whole line of 16 pixels.
//
// Nothing here calls an inline function of another header: a copy built for
// AVX-512 could be the one the linker keeps for everybody.
#include "decoder/pilot3/BitPlanes_avx512.h"

#if defined(MOVANI_SIMD_AVX2)
#if !defined(__AVX512F__) || !defined(__AVX512BW__) || !defined(__AVX512VBMI__) || !defined(__GFNI__)
#error "BitPlanes_avx512.cpp is built with -mavx512f -mavx512bw -mavx512vbmi -mgfni on x86 (src/CMakeLists.txt)"
#endif
#include <immintrin.h>

#include "decoder/pilot3/BitPlanes.h"

#define AVX512_INLINE [[gnu::always_inline]] inline

namespace pilot3_avx512 {
namespace {
using pilot3::kPlanesHigh;
using pilot3::kPlanesLow;
using pilot3::kPlanesTop;

constexpr size_t kLanes = 64;

struct Index {
    alignas(64) unsigned char b[kLanes];
};

// Interleaves elements of `step` bytes of two registers into elements of
// 2 step bytes: element n of the result is element 32 / step * half + n of
// the first register, then the same element of the second.
constexpr Index Interleave(size_t step, size_t half) {
    Index x{};
    for (size_t i = 0; i < kLanes; ++i) {
        const size_t n = i / (2 * step);
        const size_t e = i % (2 * step);
        const size_t from = (half * 32 / step + n) * step + e % step;
        x.b[i] = static_cast<unsigned char>(from + (e >= step ? kLanes : 0));
    }
    return x;
}

// Frame pixel u of 16 (bytes 0, c0, c1, c2) from byte 16 m + u of the colour
// registers: c0 at byte 1 and c1 at byte 2 from the two-register permutation,
// c2 at byte 3 from the one-register one.
constexpr Index PixelBytes(size_t m) {
    Index x{};
    for (size_t i = 0; i < kLanes; ++i) {
        x.b[i] = static_cast<unsigned char>(16 * m + i / 4 + (i % 4 == 2 ? kLanes : 0));
    }
    return x;
}

constexpr Index kPairs[2] = {Interleave(1, 0), Interleave(1, 1)};
constexpr Index kQuads[2] = {Interleave(2, 0), Interleave(2, 1)};
constexpr Index kWords[2] = {Interleave(4, 0), Interleave(4, 1)};
constexpr Index kPixels[4] = {PixelBytes(0), PixelBytes(1), PixelBytes(2), PixelBytes(3)};
constexpr __mmask64 kBytes12 = 0x6666666666666666ULL;
constexpr __mmask64 kByte3 = 0x8888888888888888ULL;

AVX512_INLINE __m512i Load(const Index& x) { return _mm512_load_si512(x.b); }

AVX512_INLINE __m512i Interleave(__m512i a, __m512i b, const Index& x) {
    return _mm512_permutex2var_epi8(a, Load(x), b);
}

// Planes base .. base + 7 of groups g .. g + 63 gathered by fours:
// dword d of quads[4 m + 2 h + h2] holds planes base + 4 m .. base + 4 m + 3
// of group 32 h + 16 h2 + d.
AVX512_INLINE void Quads(const uint8_t* planes, size_t planeSize, size_t base, size_t g, __m512i quads[8]) {
    __m512i p[8];
    for (size_t r = 0; r < 8; ++r) p[r] = _mm512_loadu_si512(planes + (base + r) * planeSize + g);
    // a[2 s + h]: planes 2 s, 2 s + 1 of groups 32 h + w in word w.
    __m512i a[8];
    for (size_t s = 0; s < 4; ++s) {
        for (size_t h = 0; h < 2; ++h) a[2 * s + h] = Interleave(p[2 * s], p[2 * s + 1], kPairs[h]);
    }
    for (size_t m = 0; m < 2; ++m) {
        for (size_t h = 0; h < 2; ++h) {
            for (size_t h2 = 0; h2 < 2; ++h2) {
                quads[4 * m + 2 * h + h2] = Interleave(a[2 * (2 * m) + h], a[2 * (2 * m + 1) + h], kQuads[h2]);
            }
        }
    }
}

// Byte r of each word is plane base + r; the affine step with the bytes
// 1 << i makes byte i of the word pixel i's byte, plane base + k at bit 7 - k.
AVX512_INLINE __m512i Transpose(__m512i words) {
    return _mm512_gf2p8affine_epi64_epi8(_mm512_set1_epi64(0x8040201008040201LL), words, 0);
}

// The colour byte of groups g .. g + 63 from planes base .. base + 7:
// byte i of word j of out[k] is that of pixel 8 (8 k + j) + i.
AVX512_INLINE void ColourBlock(const uint8_t* planes, size_t planeSize, size_t base, size_t g, __m512i out[8]) {
    __m512i b[8];
    Quads(planes, planeSize, base, g, b);
    for (size_t k = 0; k < 4; ++k) {
        for (size_t h3 = 0; h3 < 2; ++h3) out[2 * k + h3] = Transpose(Interleave(b[k], b[4 + k], kWords[h3]));
    }
}

// The RGB565 colour bytes straight from the planes: a colour byte's bit
// 7 - r is the plane of byte r of its word, so a word of the planes a colour
// takes, zeros below them, is transposed into it. Red (bits 7..3) is planes
// 0..4, green (bits 7..2) planes 5..10, blue (bits 7..3) planes 11..15
// (v = b0 | b1 << 8, b0 from planes 8..15, b1 from planes 0..7, bit 7 first).
struct Rgb565Word {
    size_t first;  // plane of byte 0
    size_t count;  // planes taken, the bytes after them 0
};
constexpr Rgb565Word kRed565{0, 5};
constexpr Rgb565Word kGreen565{5, 6};
constexpr Rgb565Word kBlue565{11, 5};

// Word j of the result: the planes of `c` for group 8 h3 + j of the quads'
// numbering, from the quads of planes 4 (first / 4) .. and the four after.
constexpr Index Rgb565Bytes(Rgb565Word c, size_t h3) {
    Index x{};
    for (size_t i = 0; i < kLanes; ++i) {
        const size_t j = i / 8;
        const size_t r = i % 8;
        const size_t plane = c.first + (r < c.count ? r : 0);
        const size_t second = plane / 4 - c.first / 4;
        x.b[i] = static_cast<unsigned char>(second * kLanes + 4 * (8 * h3 + j) + plane % 4);
    }
    return x;
}
constexpr __mmask64 Rgb565Mask(Rgb565Word c) {
    __mmask64 m = 0;
    for (size_t i = 0; i < kLanes; ++i) {
        if (i % 8 < c.count) m |= __mmask64{1} << i;
    }
    return m;
}
constexpr Index kRed565Bytes[2] = {Rgb565Bytes(kRed565, 0), Rgb565Bytes(kRed565, 1)};
constexpr Index kGreen565Bytes[2] = {Rgb565Bytes(kGreen565, 0), Rgb565Bytes(kGreen565, 1)};
constexpr Index kBlue565Bytes[2] = {Rgb565Bytes(kBlue565, 0), Rgb565Bytes(kBlue565, 1)};

AVX512_INLINE __m512i Select(__m512i a, __m512i b, const Index& x, __mmask64 taken) {
    return _mm512_maskz_permutex2var_epi8(taken, a, Load(x), b);
}

// Frame pixels 0, c0, c1, c2; groups 8 k + 2 m and the one after land at
// line 2 k + m / 2, pixel 16 (m % 2).
AVX512_INLINE void StoreBlock(const __m512i c0[8], const __m512i c1[8], const __m512i c2[8], uint8_t* out,
                              size_t stride) {
    for (size_t k = 0; k < 8; ++k) {
        for (size_t m = 0; m < 4; ++m) {
            const __m512i at = Load(kPixels[m]);
            const __m512i x = _mm512_maskz_permutex2var_epi8(kBytes12, c0[k], at, c1[k]);
            const __m512i px = _mm512_mask_permutexvar_epi8(x, kByte3, at, c2[k]);
            _mm512_storeu_si512(out + (2 * k + m / 2) * stride + (m % 2) * 64, px);
        }
    }
}

}  // namespace

void Block4(const uint8_t* planes, size_t planeSize, bool top, size_t g, uint8_t* out, size_t stride) {
    if (top) {
        __m512i b0[8];
        __m512i b1[8];
        __m512i b2[8];
        ColourBlock(planes, planeSize, kPlanesHigh, g, b0);
        ColourBlock(planes, planeSize, kPlanesLow, g, b1);
        ColourBlock(planes, planeSize, kPlanesTop, g, b2);
        StoreBlock(b0, b1, b2, out, stride);
        return;
    }
    __m512i low[8];   // planes 0..7
    __m512i high[8];  // planes 8..15
    Quads(planes, planeSize, kPlanesLow, g, low);
    Quads(planes, planeSize, kPlanesHigh, g, high);
    __m512i blue[8];
    __m512i green[8];
    __m512i red[8];
    for (size_t k = 0; k < 4; ++k) {
        for (size_t h3 = 0; h3 < 2; ++h3) {
            red[2 * k + h3] = Transpose(Select(low[k], low[4 + k], kRed565Bytes[h3], Rgb565Mask(kRed565)));
            green[2 * k + h3] = Transpose(Select(low[4 + k], high[k], kGreen565Bytes[h3], Rgb565Mask(kGreen565)));
            blue[2 * k + h3] = Transpose(Select(high[k], high[4 + k], kBlue565Bytes[h3], Rgb565Mask(kBlue565)));
        }
    }
    StoreBlock(blue, green, red, out, stride);
}

}  // namespace pilot3_avx512
#endif
