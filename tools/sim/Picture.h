// The simulated desktop as the encoders see it: 0x00RRGGBB pixels, row by row.
#pragma once
#include <cstddef>
#include <cstdint>
#include <vector>

namespace sim {

struct Rect {
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;

    bool empty() const { return width <= 0 || height <= 0; }
    bool intersects(const Rect& o) const {
        return !empty() && !o.empty() && x < o.x + o.width && o.x < x + width && y < o.y + o.height &&
               o.y < y + height;
    }
};

inline uint32_t Rgb(uint32_t r, uint32_t g, uint32_t b) { return (r & 0xFF) << 16 | (g & 0xFF) << 8 | (b & 0xFF); }
inline uint8_t RedOf(uint32_t c) { return static_cast<uint8_t>(c >> 16); }
inline uint8_t GreenOf(uint32_t c) { return static_cast<uint8_t>(c >> 8); }
inline uint8_t BlueOf(uint32_t c) { return static_cast<uint8_t>(c); }

struct Picture {
    int width = 0;
    int height = 0;
    std::vector<uint32_t> pixels;

    Picture() = default;
    Picture(int w, int h, uint32_t fill = 0)
        : width(w), height(h), pixels(static_cast<size_t>(w) * static_cast<size_t>(h), fill) {}

    bool contains(int x, int y) const { return x >= 0 && y >= 0 && x < width && y < height; }
    // The nearest edge pixel outside the picture, so edge blocks code whole.
    uint32_t clampedAt(int x, int y) const;
    uint32_t at(int x, int y) const { return contains(x, y) ? pixels[index(x, y)] : 0; }
    void set(int x, int y, uint32_t c) {
        if (contains(x, y)) pixels[index(x, y)] = c;
    }
    // Clipped to the picture.
    void fill(const Rect& r, uint32_t c);
    bool operator==(const Picture& o) const = default;

private:
    size_t index(int x, int y) const { return static_cast<size_t>(y) * static_cast<size_t>(width) + static_cast<size_t>(x); }
};

// Blocks of `size` x `size` pixels, in block units.
struct Block {
    int column = 0;
    int row = 0;
    bool operator==(const Block&) const = default;
};

// The blocks whose pixels differ between the two pictures, in raster order;
// every block when `previous` is null or of another size.
std::vector<Block> ChangedBlocks(const Picture& current, const Picture* previous, int size);
std::vector<Block> AllBlocks(int width, int height, int size);

}  // namespace sim
