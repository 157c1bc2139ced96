/*
 * Converts the parts of a decoded frame that changed into the pixel order of the VNC frame buffer.
 * The layout chosen for the encoding and the rectangles merged from the block reports meet in
 * CopyRect, which converts one rectangle row by row. Nothing is kept between calls, so the caller
 * has to pass a layout that fits the frame at hand.
 */
#include "bridge/FrameConvert.h"

#include <algorithm>
#include <cstring>

namespace bridge {

// The mode matters for AST2100 only. A 100 pixel wide screen there has rows of 104 pixels in mode
// 444 and of 112 in the others.
PixelLayout PixelLayout::Of(int encoding, int mode) {
    if (encoding == kEncodingAspeedJpeg) return {0, 16};
    if (encoding == kEncodingAst2100) return {1, mode == kMode444 ? 8 : 16};
    return {1, 1};
}

std::vector<Rect> ChangedRects(const std::vector<ClipBlock>& blocks, int width, int height) {
    std::vector<Rect> out;
    if (width <= 0 || height <= 0) return out;
    const Rect screen{0, 0, width, height};
    // The header has no increment because the inner loop moves i past the whole run. Blocks of 16
    // x 16 at columns 2, 3 and 4 of row 1 become one rectangle at 32,16 of 48 x 16.
    for (size_t i = 0; i < blocks.size();) {
        const ClipBlock& b = blocks[i];
        if (b.column < 0 || b.row < 0) return {screen};
        size_t columns = 1;
        for (++i; i < blocks.size() && blocks[i].column == b.column + static_cast<int>(columns) &&
                  blocks[i].row == b.row && blocks[i].width == b.width && blocks[i].height == b.height;
             ++i) {
            ++columns;
        }
        if (b.width <= 0 || b.height <= 0) continue;
        // In 64 bits: a column of 65535 blocks of 65535 pixels is far off screen, not a wrap.
        const int64_t x0 = int64_t{b.column} * b.width;
        const int64_t y0 = int64_t{b.row} * b.height;
        const int64_t x1 = std::min<int64_t>(x0 + int64_t(columns) * b.width, width);
        const int64_t y1 = std::min<int64_t>(y0 + b.height, height);
        if (x0 >= x1 || y0 >= y1) continue;
        out.push_back({static_cast<int>(x0), static_cast<int>(y0), static_cast<int>(x1 - x0), static_cast<int>(y1 - y0)});
    }
    return out;
}

namespace {

// memcpy allows any alignment.
inline uint32_t Load(const uint8_t* p) {
    uint32_t v;
    std::memcpy(&v, p, 4);
    return v;
}

inline void Store(uint8_t* p, uint32_t v) { std::memcpy(p, &v, 4); }

// Blue, green, red at bytes 1..3 (or 0..2) become red, green, blue at 0..2.
// By shifts and masks rather than a byte swap, which the compiler turns into
// vector code at the baseline instruction set (a swap would need SSSE3).
template <int kBlueOffset>
void ConvertRow(const uint8_t* src, uint8_t* dst, int n) {
    for (int i = 0; i < n; ++i) {
        const uint32_t v = Load(src + 4 * i);
        // Bytes x, 11, 22, 33 load as 0x332211xx on a little-endian machine and become 0x00112233;
        // the fourth byte ends up 0.
        const uint32_t rgb = kBlueOffset == 1 ? (v >> 24) | ((v >> 8) & 0xFF00u) | ((v << 8) & 0xFF0000u)
                                              : ((v >> 16) & 0xFFu) | (v & 0xFF00u) | ((v & 0xFFu) << 16);
        Store(dst + 4 * i, rgb);
    }
}

}  // namespace

void CopyRect(const uint8_t* frame, size_t frameBytes, PixelLayout layout, int width, const Rect& r, uint8_t* out) {
    // The bottom edge is not checked against a height, so r must already be clipped to the screen.
    if (r.empty() || r.x < 0 || r.y < 0 || r.x + r.w > width) return;
    const size_t stride = static_cast<size_t>(layout.stride(width));
    for (int row = r.y; row < r.y + r.h; ++row) {
        const size_t start = (static_cast<size_t>(row) * stride + static_cast<size_t>(r.x)) * 4;
        // Later rows start further on still, so the copy can stop here.
        if (start + static_cast<size_t>(r.w) * 4 > frameBytes) break;
        uint8_t* dst = out + (static_cast<size_t>(row) * static_cast<size_t>(width) + static_cast<size_t>(r.x)) * 4;
        if (layout.blueOffset == 0) ConvertRow<0>(frame + start, dst, r.w);
        else ConvertRow<1>(frame + start, dst, r.w);
    }
}

}  // namespace bridge
