/*
 * Paints a picture that depends only on its size and seed: a gradient first, then windows at
 * random places, later ones covering earlier ones. The sequence of std::mt19937 is fixed by the
 * standard, and reducing its numbers with % instead of a library distribution keeps the image the
 * same across platforms.
 */
#include "encoders/aspeed_jpeg/SyntheticImage.h"

#include <algorithm>
#include <random>

namespace aspeed_jpeg_enc {

std::vector<uint8_t> SyntheticDesktop(int width, int height, uint32_t seed) {
    if (width <= 0 || height <= 0) return {};
    std::vector<uint8_t> img(size_t(width) * size_t(height) * 3);
    auto put = [&](int x, int y, int r, int g, int b) {
        // Windows may hang over the right and bottom edges; they are clipped here.
        if (x < 0 || y < 0 || x >= width || y >= height) return;
        uint8_t* p = &img[(size_t(y) * size_t(width) + size_t(x)) * 3];
        p[0] = uint8_t(std::clamp(r, 0, 255));
        p[1] = uint8_t(std::clamp(g, 0, 255));
        p[2] = uint8_t(std::clamp(b, 0, 255));
    };
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            put(x, y, 40 + 120 * x / width, 70 + 90 * y / height, 150 - 60 * x / width + 40 * y / height);

    std::mt19937 rng(seed);
    // One window per 120000 pixels, 17 at 1920 x 1080, and at least one.
    const int windows = std::max(1, width * height / 120000);
    for (int w = 0; w < windows; ++w) {
        // The lower bound of 1 keeps the modulus from being 0 when a side is shorter than 3.
        int ww = width / 6 + int(rng() % uint32_t(std::max(1, width / 3)));
        int wh = height / 6 + int(rng() % uint32_t(std::max(1, height / 3)));
        int x0 = int(rng() % uint32_t(std::max(1, width - ww / 2)));
        int y0 = int(rng() % uint32_t(std::max(1, height - wh / 2)));
        int br = 200 + int(rng() % 56), bg = 200 + int(rng() % 56), bb = 200 + int(rng() % 56);
        for (int y = y0; y < y0 + wh; ++y)
            for (int x = x0; x < x0 + ww; ++x) {
                if (y < y0 + 20)
                    put(x, y, 30, 60 + (x - x0) * 100 / ww, 140);  // title bar
                else
                    put(x, y, br, bg, bb);
            }
        // Text: short dark strokes on a grid of 8 x 14 character cells.
        for (int ty = y0 + 28; ty + 12 < y0 + wh; ty += 14)
            for (int tx = x0 + 6; tx + 8 < x0 + ww; tx += 8) {
                // One draw per cell selects strokes along its border and row 5. The bit index can
                // reach 32, so the modulus 29 keeps the shift valid.
                uint32_t glyph = rng();
                if ((glyph & 7) == 0) continue;  // a space
                for (int gy = 0; gy < 10; ++gy)
                    for (int gx = 0; gx < 6; ++gx)
                        if ((glyph >> ((gy * 3 + gx) % 29)) & 1 && (gx == 0 || gy == 0 || gx == 5 || gy == 9 || gy == 5))
                            put(tx + gx, ty + gy, 20, 20, 30);
            }
    }
    return img;
}

}  // namespace aspeed_jpeg_enc
