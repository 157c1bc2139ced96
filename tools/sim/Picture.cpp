/*
 * Keeps fills and edge reads inside the picture, and cuts pictures into square blocks to find what
 * changed between two frames.
 */
#include "sim/Picture.h"

#include <algorithm>

namespace sim {

uint32_t Picture::clampedAt(int x, int y) const {
    // An empty picture has no edge pixel, and std::clamp needs a lower bound no greater than the
    // upper.
    if (width <= 0 || height <= 0) return 0;
    return pixels[index(std::clamp(x, 0, width - 1), std::clamp(y, 0, height - 1))];
}

void Picture::fill(const Rect& r, uint32_t c) {
    const int x0 = std::max(r.x, 0), y0 = std::max(r.y, 0);
    const int x1 = std::min(r.x + r.width, width), y1 = std::min(r.y + r.height, height);
    // The row loop skips an empty range by itself, but a reversed column range would hand
    // std::fill an end before its start.
    if (x1 <= x0) return;
    for (int y = y0; y < y1; ++y) std::fill(pixels.begin() + static_cast<long>(index(x0, y)),
                                            pixels.begin() + static_cast<long>(index(x0, y)) + (x1 - x0), c);
}

std::vector<Block> AllBlocks(int width, int height, int size) {
    std::vector<Block> out;
    if (size <= 0) return out;
    // A partial block at the right or bottom edge counts too: 100 pixels in blocks of 16 give 7.
    for (int r = 0; r * size < height; ++r)
        for (int c = 0; c * size < width; ++c) out.push_back({c, r});
    return out;
}

std::vector<Block> ChangedBlocks(const Picture& current, const Picture* previous, int size) {
    if (previous == nullptr || previous->width != current.width || previous->height != current.height)
        return AllBlocks(current.width, current.height, size);
    std::vector<Block> out;
    for (const Block& b : AllBlocks(current.width, current.height, size)) {
        const int x0 = b.column * size, y0 = b.row * size;
        const int x1 = std::min(x0 + size, current.width), y1 = std::min(y0 + size, current.height);
        bool same = true;
        for (int y = y0; y < y1 && same; ++y)
            for (int x = x0; x < x1 && same; ++x) same = current.at(x, y) == previous->at(x, y);
        if (!same) out.push_back(b);
    }
    return out;
}

}  // namespace sim
