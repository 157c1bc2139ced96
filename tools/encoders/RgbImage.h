// A picture handed to the encoders: `width` x `height` pixels 0x00RRGGBB in raster order.
#pragma once
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

struct RgbImage {
    size_t width = 0;
    size_t height = 0;
    std::vector<uint32_t> pixels;

    RgbImage() = default;
    RgbImage(size_t w, size_t h) : width(w), height(h), pixels(w * h, 0) {}

    // Black outside the picture.
    uint32_t at(size_t x, size_t y) const { return x < width && y < height ? pixels[y * width + x] : 0; }
    void set(size_t x, size_t y, uint32_t rgb) {
        if (x < width && y < height) pixels[y * width + x] = rgb;
    }
};

inline uint8_t RedOf(uint32_t rgb) { return static_cast<uint8_t>(rgb >> 16); }
inline uint8_t GreenOf(uint32_t rgb) { return static_cast<uint8_t>(rgb >> 8); }
inline uint8_t BlueOf(uint32_t rgb) { return static_cast<uint8_t>(rgb); }
inline uint32_t MakeRgb(uint32_t r, uint32_t g, uint32_t b) { return (r & 0xFF) << 16 | (g & 0xFF) << 8 | (b & 0xFF); }
