// The library's frame buffer as the bridge reads it: where each format puts
// blue, green and red in a pixel's four bytes and how long a row is (rounded
// up to the decoder's block), the changed blocks it reports as screen
// rectangles, and the copy of a rectangle into the VNC frame buffer (4 bytes
// a pixel: red, green, blue, 0 in memory order).
#pragma once
#include <cstddef>
#include <cstdint>
#include <vector>

namespace bridge {

inline constexpr int kEncodingAst2100 = 87;
inline constexpr int kEncodingAspeedJpeg = 88;
inline constexpr int kMode444 = 444;

struct PixelLayout {
    int blueOffset = 1;
    int block = 1;

    static PixelLayout Of(int encoding, int mode);
    int stride(int width) const { return (width + block - 1) / block * block; }
    int rows(int height) const { return (height + block - 1) / block * block; }
};

struct Rect {
    int x = 0;
    int y = 0;
    int w = 0;
    int h = 0;
    bool empty() const { return w <= 0 || h <= 0; }
    bool operator==(const Rect&) const = default;
};

// One entry as addClipBounds reports it: column, row and the block's size,
// each widened with its sign (a negative column or row marks the whole screen).
struct ClipBlock {
    int column;
    int row;
    int width;
    int height;
};

// The screen rectangles of `blocks` on a `width` x `height` screen: runs of
// neighbouring blocks of a row merged, each clipped to the screen, empty
// ones left out. The whole screen when any block carries the full-screen mark.
std::vector<Rect> ChangedRects(const std::vector<ClipBlock>& blocks, int width, int height);

// Copies `r` of a screen `width` pixels wide from the library's frame buffer
// (`frameBytes` long) into `out`, a VNC frame buffer of `width` x height.
// Rows past the library's buffer are left as they are.
void CopyRect(const uint8_t* frame, size_t frameBytes, PixelLayout layout, int width, const Rect& r, uint8_t* out);

}  // namespace bridge
