/*
 * Draws repeatable test pictures from a seed and measures how far two pictures differ.
 * DesktopImage paints back to front with Fill and Put, taking sizes, positions and text from one
 * Rng, so an added or reordered draw changes what comes after it. PhotoAt computes a pixel from
 * its position and seed alone, which lets PhotoImage and the desktop's insets share it.
 */
#include "encoders/ast2100/SyntheticImages.h"

#include <algorithm>
#include <cmath>

namespace ast2100_encoder {
namespace {

// An xorshift generator. A zero state would stay zero, so the start value must be nonzero.
struct Rng {
    uint32_t s;
    uint32_t Next() {
        s ^= s << 13;
        s ^= s >> 17;
        s ^= s << 5;
        return s;
    }
    // Both ends are included: Range(0, 5) takes the remainder by 6. hi must not be below lo, or
    // the modulus is zero or wraps around.
    int Range(int lo, int hi) { return lo + static_cast<int>(Next() % static_cast<uint32_t>(hi - lo + 1)); }
};

struct Colour {
    uint8_t r, g, b;
};

// Runs the colour through the decoder's conversion, so the picture starts out with the RGB value
// that decoding gives.
Colour Exact(uint32_t ycbcr) {
    uint8_t rgb[3];
    DecodedRgb(ycbcr, rgb);
    return {rgb[0], rgb[1], rgb[2]};
}

// Pixels outside the picture are dropped, so the drawing code can run over the edges without its
// own checks.
void Put(RgbImage& img, int x, int y, Colour c) {
    if (x < 0 || y < 0 || x >= img.width || y >= img.height) return;
    uint8_t* p = img.mut(x, y);
    p[0] = c.r;
    p[1] = c.g;
    p[2] = c.b;
}

void Fill(RgbImage& img, int x0, int y0, int x1, int y1, Colour c) {
    for (int y = y0; y < y1; ++y)
        for (int x = x0; x < x1; ++x) Put(img, x, y, c);
}

// Rounds and limits before the cast, which would otherwise wrap: 300.4 becomes 255, not 44.
uint8_t Clamp(double v) { return static_cast<uint8_t>(std::clamp(std::lround(v), 0l, 255l)); }

Colour PhotoAt(int x, int y, uint32_t seed) {
    // The seed shifts one wave by its remainder modulo 7, so seeds 1 and 8 share the large shapes
    // and differ in the noise.
    const double fx = x / 97.0, fy = y / 83.0, k = (seed % 7) * 0.3;
    const double base = 120 + 60 * std::sin(fx + k) * std::cos(fy * 1.3) + 30 * std::sin((fx + fy) * 2.1);
    // Fine texture: a hash of the position, a few levels deep.
    uint32_t h = static_cast<uint32_t>(x) * 73856093u ^ static_cast<uint32_t>(y) * 19349663u ^ seed * 83492791u;
    h ^= h >> 13;
    h *= 0x5bd1e995u;
    h ^= h >> 15;
    // The low five bits give 0 to 31, centred here to -15.5 to 15.5 so that the noise leaves the
    // average brightness alone.
    const double noise = static_cast<double>(h & 31) - 15.5;
    const double r = base + 50 * std::sin(fy * 2.0 + 1) + noise * 0.6;
    const double g = base * 0.9 + 40 * std::cos(fx * 1.7) + noise * 0.5;
    const double b = 200 - base * 0.6 + 45 * std::sin((fx - fy) * 1.5) + noise * 0.7;
    return {Clamp(r), Clamp(g), Clamp(b)};
}

}  // namespace

RgbImage PhotoImage(int width, int height, uint32_t seed) {
    RgbImage img(width, height);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) Put(img, x, y, PhotoAt(x, y, seed));
    return img;
}

RgbImage DesktopImage(int width, int height, uint32_t seed) {
    RgbImage img(width, height);
    Rng rng{seed * 2654435761u + 12345u};
    const Colour background = Exact(0x6A9C6E);
    const Colour taskbar = Exact(0x2E8A78);
    const Colour border = Exact(0x407A84);
    const Colour paper = Exact(0xEB8080);
    const Colour ink = Exact(0x108080);
    const Colour link = Exact(0x41D464);
    const Colour select = Exact(0x9A7A3C);
    Fill(img, 0, 0, width, height, background);
    Fill(img, 0, height - 40, width, height, taskbar);

    // One window per 250000 pixels, at least one: 1024 x 768 gives 3.
    const int windows = std::max(1, width * height / 250000);
    for (int w = 0; w < windows; ++w) {
        const int ww = rng.Range(width / 5, width / 2), wh = rng.Range(height / 5, height / 2);
        // The maximum keeps the range valid when the window does not fit above the taskbar, as can
        // happen in a very low picture.
        const int x0 = rng.Range(0, width - ww), y0 = rng.Range(0, std::max(0, height - 40 - wh));
        Fill(img, x0, y0, x0 + ww, y0 + wh, border);
        // Title bar: a horizontal gradient.
        for (int y = y0 + 1; y < y0 + 24; ++y)
            for (int x = x0 + 1; x < x0 + ww - 1; ++x) {
                const double t = static_cast<double>(x - x0) / ww;
                Put(img, x, y, {Clamp(40 + 120 * t), Clamp(70 + 100 * t), Clamp(160 + 80 * t)});
            }
        Fill(img, x0 + 1, y0 + 24, x0 + ww - 1, y0 + wh - 1, paper);
        // Text: lines of 6 x 10 glyphs of random strokes.
        for (int ty = y0 + 30; ty + 12 < y0 + wh - 4; ty += 14) {
            const int lineEnd = x0 + rng.Range(ww / 3, ww - 8);
            const Colour colour = rng.Range(0, 5) == 0 ? link : ink;
            // The selection bar goes down before the glyphs, which would otherwise be painted
            // over.
            if (rng.Range(0, 7) == 0) Fill(img, x0 + 6, ty - 2, lineEnd, ty + 12, select);
            for (int tx = x0 + 6; tx + 6 < lineEnd; tx += 7) {
                if (rng.Range(0, 6) == 0) continue;  // a space
                const uint32_t glyph = rng.Next();
                // A glyph has 50 dots but 32 random bits, so the bit number wraps: row 6, column 2
                // is dot 32 and uses bit 0 again.
                for (int gy = 0; gy < 10; ++gy)
                    for (int gx = 0; gx < 5; ++gx)
                        if ((glyph >> ((gy * 5 + gx) % 32)) & 1 && (gy % 3 != 1 || gx % 2 == 0))
                            Put(img, tx + gx, ty + gy, colour);
            }
        }
        // A picture in some windows.
        if (w % 2 == 0 && ww > 120 && wh > 120) {
            // Drawn after the text and so on top of it. PhotoAt gets picture coordinates, and
            // adding w to the seed varies the inset between windows.
            const int px = x0 + ww / 2, py = y0 + 40;
            for (int y = py; y < std::min(y0 + wh - 10, py + 100); ++y)
                for (int x = px; x < std::min(x0 + ww - 10, px + 140); ++x) Put(img, x, y, PhotoAt(x, y, seed + w));
        }
    }
    // Icons on the background.
    for (int i = 0; i < 6; ++i) {
        const int x0 = 16 + (i % 2) * 64, y0 = 16 + (i / 2) * 72;
        for (int y = 0; y < 40; ++y)
            for (int x = 0; x < 40; ++x) {
                // Distance from the centre of the 40 x 40 square; dots at 18 or more keep the
                // background, which makes the icon round.
                const double d = std::hypot(x - 20, y - 20);
                if (d < 18) Put(img, x0 + x, y0 + y, {Clamp(200 - d * 6), Clamp(80 + i * 30), Clamp(60 + d * 8)});
            }
    }
    return img;
}

double Psnr(const RgbImage& a, const RgbImage& b) {
    const int w = std::min(a.width, b.width), h = std::min(a.height, b.height);
    double sum = 0;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            for (int c = 0; c < 3; ++c) {
                const double d = static_cast<double>(a.at(x, y)[c]) - b.at(x, y)[c];
                sum += d * d;
            }
    const double mse = sum / (3.0 * w * h);
    // Equal pictures would divide by zero, so they get a fixed 99 dB. An error of 1 in every
    // channel gives a mean of 1 and about 48.1 dB.
    return mse == 0 ? 99.0 : 10.0 * std::log10(255.0 * 255.0 / mse);
}

}  // namespace ast2100_encoder
