// Builds Pilot3 video payloads from a picture, in every form of the format.
// Every encoder also returns the picture as the decoder will show it: the
// input reduced to the form's colours (RGB565, palette entries, white on black).
#pragma once
#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "encoders/RgbImage.h"

namespace pilot3_encoder {
// Entries 0x00RRGGBB; the fourth byte of every entry on the wire is 0.
using Palette = std::array<uint32_t, 256>;

struct TilePosition {
    uint8_t row;
    uint8_t column;
};

struct Encoded {
    std::vector<uint8_t> payload;
    RgbImage picture;  // what the decoder draws, black where it draws nothing
};

struct TextScreen {
    std::vector<uint8_t> codes;  // one character per cell, 80 cells a row
    std::vector<uint8_t> font;   // 256 glyphs of 32 bytes, rows in the first 16
};

// Code bytes of one chunk are at most this many by default.
inline constexpr size_t kDefaultChunkBytes = 0x10000;

// The distinct colours of the picture, in order of appearance, when there are
// at most `maxColours`; otherwise a fixed spread of colours (3-3-2 bits for
// 256, 1-2-1 for 16).
Palette MakePalette(const RgbImage& image, size_t maxColours);

// The chunked run-length code of `bytes`, appended to `data` (which begins at
// the data's start, so that chunks land at multiples of 4).
void AppendChunks(std::vector<uint8_t>& data, std::span<const uint8_t> bytes, size_t maxChunkBytes = kDefaultChunkBytes);
// The bit planes (16 or 32) of the picture's pixels; width x height must be a multiple of 8.
std::vector<uint8_t> MakePlanes(const RgbImage& image, size_t planeCount);

// Full screens.
Encoded EncodePlanes(const RgbImage& image, size_t planeCount, size_t maxChunkBytes = kDefaultChunkBytes);
Encoded EncodeIndex8(const RgbImage& image, const Palette& palette);
// With a palette: depth code 5, the palette's first 16 entries used. Without:
// depth code 1 and the indices refer to `palette` as the decoder kept it.
Encoded EncodeIndex4(const RgbImage& image, const Palette& palette, bool sendPalette);
Encoded EncodeText(const TextScreen& text, size_t width, size_t height);
// The text screen that shows the picture in black and white (a pixel is white
// when its brightest colour is at least 128) on 80 columns of 8 x 16 cells;
// none when it needs more than 256 glyphs.
std::optional<TextScreen> TextFromImage(const RgbImage& image);

// Tile lists of 32 x 32 tiles at the given positions (tile units).
Encoded EncodeTilePlanes(const RgbImage& image, size_t planeCount, std::span<const TilePosition> tiles,
                         size_t maxChunkBytes = kDefaultChunkBytes);
Encoded EncodeTileIndex8(const RgbImage& image, const Palette& palette, bool sendPalette,
                         std::span<const TilePosition> tiles);
std::vector<TilePosition> TilesCovering(size_t width, size_t height);
}  // namespace pilot3_encoder
