// A two-colour tile is gathered first: each subrectangle ORs its columns into
// the rows it covers, one masked OR on a register of sixteen row masks, and
// every row is then stored once as a blend of the two colours, where drawing
// them means a background fill and up to four stores a row of each
// subrectangle. Nothing here calls an inline function of another header but
// YarkonFormat.h's internal ones: a copy built for AVX-512 could be the one
// the linker keeps for everybody.
#include "decoder/yarkon/TileFill_avx512.h"

#if defined(MOVANI_SIMD_AVX2)
#if !defined(__AVX512F__)
#error "TileFill_avx512.cpp is built with -mavx512f on x86 (src/CMakeLists.txt)"
#endif
#include <immintrin.h>

#include "decoder/yarkon/YarkonFormat.h"

namespace yarkon_avx512 {
namespace {
constexpr unsigned kTileSide = 16;

// A record's column and row entries of kSpanBits from its position and size
// bytes (at `bytes`, in that order) loaded as one little-endian word:
// ColumnSpan is their high nibbles, RowSpan their low ones. Only here, not
// at AVX2, whose processors include some where PEXT is slow; every
// processor with AVX-512 has a fast one.
struct Spans {
    uint32_t columns, rows;
};
inline Spans SpansOf(const uint8_t* bytes) {
    uint16_t word;
    __builtin_memcpy(&word, bytes, sizeof word);
    return {yarkon::kSpanBits.of[_pext_u32(word, 0xF0F0)], yarkon::kSpanBits.of[_pext_u32(word, 0x0F0F)]};
}
}  // namespace

void FillTile(uint8_t* at, size_t rowBytes, uint32_t word) {
    const __m512i v = _mm512_set1_epi32(static_cast<int>(word));
    for (unsigned r = 0; r < kTileSide; ++r, at += rowBytes) _mm512_storeu_si512(at, v);
}

bool DrawTwoColourTile(uint8_t* tile, size_t rowBytes, uint32_t background, uint32_t foreground,
                       const uint8_t* records, unsigned count) {
    // Lane r: bit c set when pixel c of row r is foreground.
    __m512i rows = _mm512_setzero_si512();
    // A record reaching out of the tile sets a bit above 15 in its columns or
    // its rows; its part inside is drawn like any other.
    unsigned reach = 0;
    for (unsigned k = 0; k < count; ++k, records += 2) {
        const Spans spans = SpansOf(records);
        reach |= spans.columns | spans.rows;
        rows = _mm512_mask_or_epi32(rows, static_cast<__mmask16>(spans.rows), rows,
                                    _mm512_set1_epi32(static_cast<int>(spans.columns)));
    }
    alignas(64) uint32_t masks[kTileSide];
    _mm512_storeu_si512(masks, rows);
    const __m512i back = _mm512_set1_epi32(static_cast<int>(background));
    const __m512i fore = _mm512_set1_epi32(static_cast<int>(foreground));
    for (unsigned r = 0; r < kTileSide; ++r, tile += rowBytes) {
        _mm512_storeu_si512(tile, _mm512_mask_blend_epi32(static_cast<__mmask16>(masks[r]), back, fore));
    }
    return reach > 0xFFFF;
}

unsigned DrawColouredSubrects(uint8_t* tile, size_t rowBytes, const uint8_t* records, unsigned count) {
    for (unsigned k = 0; k < count; ++k, records += 4) {
        const unsigned position = records[2];
        const unsigned size = records[3];
        const Spans spans = SpansOf(records + 2);
        if ((spans.columns | spans.rows) > 0xFFFF) return k;
        const __m512i v =
            _mm512_set1_epi32(static_cast<int>(yarkon::PixelWord(static_cast<uint16_t>(records[0] | records[1] << 8))));
        // Each row stored whole under the mask of the columns; the first and
        // the last without a loop (the same row for one row).
        const auto mask = static_cast<__mmask16>(spans.columns);
        const yarkon::Subrect r = yarkon::Unpack(position, size);
        uint8_t* const first = tile + rowBytes * r.y;
        const unsigned last = r.height - 1;
        _mm512_mask_storeu_epi32(first, mask, v);
        _mm512_mask_storeu_epi32(first + rowBytes * last, mask, v);
        for (unsigned row = 1; row < last; ++row) _mm512_mask_storeu_epi32(first + rowBytes * row, mask, v);
    }
    return count;
}
}  // namespace yarkon_avx512
#endif
