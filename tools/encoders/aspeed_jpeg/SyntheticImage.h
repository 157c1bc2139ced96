// A deterministic desktop-like RGB image for tests and benchmarks: a smooth
// background, flat windows with title bars, and lines of text-like strokes.
#pragma once
#include <cstdint>
#include <vector>

namespace aspeed_jpeg_enc {

// 3 bytes per pixel (red, green, blue), rows `width` pixels long.
std::vector<uint8_t> SyntheticDesktop(int width, int height, uint32_t seed);

}  // namespace aspeed_jpeg_enc
