// Palette pixels with AVX-512 VBMI, 64 pixels a step where the other forms
// look entries up one at a time.
//
// 8-bit indices: the palette is held as four byte tables of 256 entries in
// sixteen registers; each table is two 128-byte permutations (index bit 6
// chooses the register) and a blend on bit 7. The four colour bytes are
// then interleaved into pixels within the 128-bit lanes, the indices having
// been permuted beforehand so that the pixels come out in order.
//
// 4-bit indices: the sixteen entries fit one register, and a dword
// permutation reads only the low four bits of its index, so each index byte
// is spread to two dwords, one shifted right by 4, and permuted.
//
// Nothing here calls an inline function of another header: a copy built for
// AVX-512 could be the one the linker keeps for everybody.
#include "decoder/pilot3/Palette_avx512.h"

#if defined(MOVANI_SIMD_AVX2)
#if !defined(__AVX512F__) || !defined(__AVX512BW__) || !defined(__AVX512VBMI__)
#error "Palette_avx512.cpp is built with -mavx512f -mavx512bw -mavx512vbmi on x86 (src/CMakeLists.txt)"
#endif
#include <immintrin.h>

#define AVX512_INLINE [[gnu::always_inline]] inline

namespace pilot3_avx512 {
namespace {
constexpr size_t kLanes = 64;

struct Index {
    alignas(64) unsigned char b[kLanes];
};

// Byte 4 q + t of lane L holds the index of pixel 16 q + 4 L + t, so that
// the unpacking of lane L of the colour bytes gives pixels 4 L .. 4 L + 3 of
// each 16-pixel register q.
constexpr Index LaneOrder() {
    Index x{};
    for (size_t i = 0; i < kLanes; ++i) {
        const size_t lane = i / 16;
        const size_t q = i % 16 / 4;
        const size_t t = i % 4;
        x.b[i] = static_cast<unsigned char>(16 * q + 4 * lane + t);
    }
    return x;
}

// Dword k takes index byte first / 2 + k / 2 (its low byte; the other bytes
// do not matter, the shift below brings none of their bits into the low four).
constexpr Index NibbleBytes(size_t first) {
    Index x{};
    for (size_t i = 0; i < kLanes; ++i) x.b[i] = static_cast<unsigned char>(first / 2 + i / 8);
    return x;
}

constexpr Index kLaneOrder = LaneOrder();
constexpr Index kNibbles[2] = {NibbleBytes(0), NibbleBytes(16)};

AVX512_INLINE __m512i Load(const Index& x) { return _mm512_load_si512(x.b); }

// The unmasked forms of these three pass an undefined register through,
// which GCC 12 takes for a read of an uninitialised value; with every lane
// set the masked forms are the same instructions.
constexpr __mmask64 kAll64 = ~__mmask64{0};
constexpr __mmask16 kAll16 = 0xFFFF;
AVX512_INLINE __m512i PermuteBytes(__m512i idx, __m512i a) { return _mm512_maskz_permutexvar_epi8(kAll64, idx, a); }
AVX512_INLINE __m512i PermuteDwords(__m512i idx, __m512i a) { return _mm512_maskz_permutexvar_epi32(kAll16, idx, a); }
AVX512_INLINE __m512i ShiftRight(__m512i a, __m512i by) { return _mm512_maskz_srlv_epi32(kAll16, a, by); }

AVX512_INLINE __mmask64 FirstBytes(size_t n) { return n >= 64 ? ~__mmask64{0} : (__mmask64{1} << n) - 1; }
AVX512_INLINE __mmask16 FirstDwords(size_t n) {
    return n >= 16 ? static_cast<__mmask16>(0xFFFF) : static_cast<__mmask16>((1u << n) - 1);
}

// Colour byte k of the 64 pixels of `idx` from table k (four registers).
AVX512_INLINE __m512i Lookup(__m512i idx, __mmask64 high, const __m512i table[4]) {
    const __m512i low = _mm512_permutex2var_epi8(table[0], idx, table[1]);
    const __m512i top = _mm512_permutex2var_epi8(table[2], idx, table[3]);
    return _mm512_mask_blend_epi8(high, low, top);
}

struct Tables {
    __m512i t[4][4];
};

AVX512_INLINE void LoadTables(const uint8_t* paletteBytes, Tables& tables) {
    for (size_t k = 0; k < 4; ++k) {
        for (size_t r = 0; r < 4; ++r) tables.t[k][r] = _mm512_loadu_si512(paletteBytes + 256 * k + 64 * r);
    }
}

// The 64 pixels of 64 indices (those past `mask` read as 0), 16 to a register.
AVX512_INLINE void Pixels64(const Tables& tables, __m512i order, const uint8_t* s, __mmask64 mask, __m512i px[4]) {
    const __m512i idx = PermuteBytes(order, _mm512_maskz_loadu_epi8(mask, s));
    const __mmask64 high = _mm512_movepi8_mask(idx);
    const __m512i c0 = Lookup(idx, high, tables.t[0]);
    const __m512i c1 = Lookup(idx, high, tables.t[1]);
    const __m512i c2 = Lookup(idx, high, tables.t[2]);
    const __m512i c3 = Lookup(idx, high, tables.t[3]);
    const __m512i lo01 = _mm512_unpacklo_epi8(c0, c1);
    const __m512i hi01 = _mm512_unpackhi_epi8(c0, c1);
    const __m512i lo23 = _mm512_unpacklo_epi8(c2, c3);
    const __m512i hi23 = _mm512_unpackhi_epi8(c2, c3);
    px[0] = _mm512_unpacklo_epi16(lo01, lo23);
    px[1] = _mm512_unpackhi_epi16(lo01, lo23);
    px[2] = _mm512_unpacklo_epi16(hi01, hi23);
    px[3] = _mm512_unpackhi_epi16(hi01, hi23);
}
}  // namespace

void PaletteTile(const uint8_t* paletteBytes, const uint8_t* s, uint8_t* d, size_t stride) {
    Tables tables;
    LoadTables(paletteBytes, tables);
    const __m512i order = Load(kLaneOrder);
    // Two lines of 32 pixels a step.
    for (size_t y = 0; y < 32; y += 2) {
        __m512i px[4];
        Pixels64(tables, order, s + 32 * y, kAll64, px);
        for (size_t q = 0; q < 4; ++q) _mm512_storeu_si512(d + (y + q / 2) * stride + 64 * (q % 2), px[q]);
    }
}

size_t PalettePixels(const uint32_t*, const uint8_t* paletteBytes, const uint8_t* s, uint8_t* d, size_t n) {
    Tables tables;
    LoadTables(paletteBytes, tables);
    const __m512i order = Load(kLaneOrder);
    for (size_t i = 0; i < n; i += kLanes) {
        const size_t left = n - i;
        __m512i px[4];
        Pixels64(tables, order, s + i, FirstBytes(left), px);
        uint8_t* out = d + 4 * i;
        if (left >= kLanes) {
            for (size_t q = 0; q < 4; ++q) _mm512_storeu_si512(out + 64 * q, px[q]);
        } else {
            for (size_t q = 0; q < 4 && 16 * q < left; ++q) {
                _mm512_mask_storeu_epi32(out + 64 * q, FirstDwords(left - 16 * q), px[q]);
            }
        }
    }
    return n;
}

size_t NibblePixels(const uint32_t* palette, const uint8_t* s, uint8_t* d, size_t n) {
    n -= n % 2;
    const __m512i entries = _mm512_loadu_si512(palette);
    const __m512i shifts = _mm512_set_epi32(4, 0, 4, 0, 4, 0, 4, 0, 4, 0, 4, 0, 4, 0, 4, 0);
    const __m512i spread[2] = {Load(kNibbles[0]), Load(kNibbles[1])};
    // 32 pixels (16 bytes) a step.
    for (size_t i = 0; i < n; i += 32) {
        const size_t left = n - i;
        const __m512i bytes = _mm512_maskz_loadu_epi8(FirstBytes((left + 1) / 2), s + i / 2);
        for (size_t h = 0; h < 2 && 16 * h < left; ++h) {
            const __m512i idx = ShiftRight(PermuteBytes(spread[h], bytes), shifts);
            const __m512i px = PermuteDwords(idx, entries);
            uint8_t* out = d + 4 * (i + 16 * h);
            if (left - 16 * h >= 16) {
                _mm512_storeu_si512(out, px);
            } else {
                _mm512_mask_storeu_epi32(out, FirstDwords(left - 16 * h), px);
            }
        }
    }
    return n;
}
}  // namespace pilot3_avx512
#endif
