// Builds Hermon video payloads from a picture, in each of the format's forms.
// Every encoder also returns the picture as the decoder will show it, which is
// the input reduced to the form's colour depth.
#pragma once
#include <cstdint>
#include <span>
#include <vector>

#include "encoders/RgbImage.h"

namespace hermon_encoder {
enum class Depth { k8Bit, k16Bit };

struct TilePosition {
    uint8_t row;
    uint8_t column;
};

struct Encoded {
    std::vector<uint8_t> payload;
    RgbImage picture;  // what the decoder draws, black where it draws nothing
};

// The colour the decoder shows for `rgb`.
uint32_t Quantize(uint32_t rgb, Depth depth);
// The wire pixel of `rgb`, 1 or 2 bytes (low byte first).
void AppendPixel(std::vector<uint8_t>& out, uint32_t rgb, Depth depth);

// The whole picture in raster order, rows back to back.
Encoded EncodeFullScreen(const RgbImage& image, Depth depth);
// 16 x 16 tiles at the given positions (tile units); the picture lays the
// tiles out on rows of `image.width` pixels, as the decoder does up to 1280.
Encoded EncodeTiles(const RgbImage& image, Depth depth, std::span<const TilePosition> tiles);
// Every tile that covers part of a width x height screen.
std::vector<TilePosition> TilesCovering(size_t width, size_t height);
}  // namespace hermon_encoder
