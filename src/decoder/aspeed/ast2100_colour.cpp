// The conversion is defined by five 256-entry tables of 16.16 fixed-point
// products (ast2100_tables); this file has the table form and the choice of
// the vector forms (ast2100_sse2, ast2100_avx2, ast2100_avx512), which
// compute the same entries with 16-bit multiplies.
#include "decoder/aspeed/ast2100_colour.h"

#include <algorithm>
#include <cstring>

#include "decoder/SimdPaths.h"
#include "decoder/aspeed/ast2100_avx2.h"
#include "decoder/aspeed/ast2100_avx512.h"
#include "decoder/aspeed/ast2100_sse2.h"
#include "decoder/aspeed/ast2100_tables.h"

namespace ast2100_colour {
static_assert(static_cast<int>(Layout::k444) == 0 && static_cast<int>(Layout::k420) == 1 &&
              static_cast<int>(Layout::kVqIn420) == 2, "the layout numbers of the BlockKernels");
namespace {

inline int32_t Clamp255(int32_t v) { return std::min(std::max(v, 0), 255); }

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
    for (int c = 0; c < b; ++c) {
        uint8_t* out = frame.pixel(index + c);
        if (out == nullptr) continue;
        const Index i = At(layout, r, c);
        PixelByTables(s[i.y], s[i.cb], s[i.cr], out);
    }
}

// The table form of a BlockKernel.
void BlockByTables(int layout, const uint8_t* s, uint8_t* const* rows) {
    const Layout l = static_cast<Layout>(layout);
    const int b = l == Layout::k444 ? 8 : 16;
    for (int r = 0; r < b; ++r) {
        uint8_t* out = rows[r];
        if (out == nullptr) continue;
        for (int c = 0; c < b; ++c, out += 4) {
            const Index i = At(l, r, c);
            PixelByTables(s[i.y], s[i.cb], s[i.cr], out);
        }
    }
}

}  // namespace

BlockKernel KernelFor(simd_paths::Level level) {
#if defined(MOVANI_SIMD_AVX2)
    if (level == simd_paths::Level::kAvx2 && simd_paths::Avx512Vbmi()) return ast2100_avx512::ConvertBlock;
    if (level == simd_paths::Level::kAvx2) return ast2100_avx2::ConvertBlock;
#endif
#if defined(MOVANI_SIMD_SSE2)
    if (level != simd_paths::Level::kPortable) return ast2100_sse2::ConvertBlock;
#endif
    (void)level;
    return BlockByTables;
}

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
#if defined(MOVANI_SIMD_SSE2)
    if (simd_paths::Current() != simd_paths::Level::kPortable) {
        ast2100_sse2::ConvertEight(y, cb, cr, lumaTwice, chromaTwice, out);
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

void ConvertBlock(BlockKernel kernel, Layout layout, const uint8_t* s, const FrameBuffer& frame, size_t x, size_t y,
                  size_t stride) {
    const int b = layout == Layout::k444 ? 8 : 16;
    const size_t rowBytes = static_cast<size_t>(b) * 4;
    uint8_t* rows[16];
    // Whole blocks are the rule: one bounds check for all their rows.
    uint8_t* first = frame.at((y * stride + x) * 4, ((b - 1) * stride) * 4 + rowBytes);
    // Every row is asked for before the kernel reads the first: the rows are
    // lines far apart, often not in cache, and a row's read otherwise waits
    // until the work on the rows before it has left the window.
    for (int r = 0; r < b; ++r) {
        rows[r] = first != nullptr ? first + r * stride * 4 : frame.at(((y + r) * stride + x) * 4, rowBytes);
        if (rows[r] != nullptr) __builtin_prefetch(rows[r]);
    }
    kernel(static_cast<int>(layout), s, rows);
    if (first == nullptr)
        for (int r = 0; r < b; ++r)
            if (rows[r] == nullptr) RowByTables(layout, s, r, b, frame, (y + r) * stride + x);
}

void ConvertBlock(Layout layout, const uint8_t* s, const FrameBuffer& frame, size_t x, size_t y, size_t stride) {
    ConvertBlock(KernelFor(simd_paths::Current()), layout, s, frame, x, y, stride);
}

}  // namespace ast2100_colour
