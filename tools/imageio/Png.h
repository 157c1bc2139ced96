// 8-bit RGB images and their PNG files.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

namespace imageio {

struct RgbImage {
    int width = 0;
    int height = 0;
    std::vector<uint8_t> rgb;  // width * height * 3, row by row
};

bool WritePng(const std::string& path, const RgbImage& image, std::string* error = nullptr);
bool ReadPng(const std::string& path, RgbImage& image, std::string* error = nullptr);

// The visible width x height pixels of a 4-byte-per-pixel frame buffer whose
// rows are `stride` pixels apart, with blue, green and red at bytes
// `blueOffset` .. `blueOffset` + 2 of each pixel.
RgbImage FromFrameBuffer(const uint8_t* frame, size_t frameLength, int width, int height, int stride,
                         int blueOffset);

}  // namespace imageio
