// A two-colour tile is gathered first, as sixteen 16-bit row masks in one
// register: each subrectangle ORs its columns into the lanes of the rows it
// covers, looked up by its rows' span. Every row is then stored once, the
// two colours blended by its mask's bits, where drawing them means a
// background fill and up to four stores a row of each subrectangle. Nothing
// here calls an inline function of another header but YarkonFormat.h's
// internal ones: a copy built for AVX2 could be the one the linker keeps for
// everybody.
#include "decoder/yarkon/TileFill_avx2.h"

#if defined(MOVANI_SIMD_AVX2)
#if !defined(__AVX2__)
#error "TileFill_avx2.cpp is built with -mavx2 on x86 (src/CMakeLists.txt)"
#endif
#include <immintrin.h>

#include "decoder/yarkon/YarkonFormat.h"

namespace yarkon_avx2 {
namespace {
constexpr unsigned kTileSide = 16;

// For each row span of a record (RowSpan), the sixteen row lanes it covers,
// all ones; past row 15 cut off.
struct RowLanes {
    alignas(32) uint16_t of[256][kTileSide];
};
constexpr RowLanes kRowLanes = [] {
    RowLanes lanes{};
    for (unsigned i = 0; i < 256; ++i) {
        for (unsigned r = 0; r < kTileSide; ++r) lanes.of[i][r] = (yarkon::kSpanBits.of[i] >> r & 1) ? 0xFFFF : 0;
    }
    return lanes;
}();
}  // namespace

void FillTile(uint8_t* at, size_t rowBytes, uint32_t word) {
    const __m256i v = _mm256_set1_epi32(static_cast<int>(word));
    for (unsigned r = 0; r < kTileSide; ++r, at += rowBytes) {
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(at), v);
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(at + 32), v);
    }
}

bool DrawTwoColourTile(uint8_t* tile, size_t rowBytes, uint32_t background, uint32_t foreground,
                       const uint8_t* records, unsigned count) {
    // Lane r: bit c set when pixel c of row r is foreground.
    __m256i rows = _mm256_setzero_si256();
    // A record reaching out of the tile sets a bit above 15 in its columns or
    // its rows; its part inside is drawn like any other.
    unsigned reach = 0;
    for (unsigned k = 0; k < count; ++k, records += 2) {
        const uint32_t columns = yarkon::kSpanBits.of[yarkon::ColumnSpan(records[0], records[1])];
        const unsigned span = yarkon::RowSpan(records[0], records[1]);
        reach |= columns | yarkon::kSpanBits.of[span];
        const __m256i covered = _mm256_load_si256(reinterpret_cast<const __m256i*>(kRowLanes.of[span]));
        rows = _mm256_or_si256(rows, _mm256_and_si256(covered, _mm256_set1_epi16(static_cast<short>(columns))));
    }
    alignas(32) uint16_t masks[kTileSide];
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(masks), rows);
    const __m256i back = _mm256_set1_epi32(static_cast<int>(background));
    const __m256i fore = _mm256_set1_epi32(static_cast<int>(foreground));
    const __m256i low = _mm256_setr_epi32(1, 2, 4, 8, 16, 32, 64, 128);
    const __m256i high = _mm256_setr_epi32(256, 512, 1024, 2048, 4096, 8192, 16384, 32768);
    for (unsigned r = 0; r < kTileSide; ++r, tile += rowBytes) {
        const __m256i bits = _mm256_set1_epi32(masks[r]);
        const __m256i left = _mm256_cmpeq_epi32(_mm256_and_si256(bits, low), low);
        const __m256i right = _mm256_cmpeq_epi32(_mm256_and_si256(bits, high), high);
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(tile), _mm256_blendv_epi8(back, fore, left));
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(tile + 32), _mm256_blendv_epi8(back, fore, right));
    }
    return reach > 0xFFFF;
}
}  // namespace yarkon_avx2
#endif
