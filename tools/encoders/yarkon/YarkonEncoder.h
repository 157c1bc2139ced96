// Encoder of Yarkon payloads: an image of 16-bit pixels to a tile list, each
// tile coded raw or as hextile, the list plain or Huffman- or RLE-compressed.
// Also the building blocks, so that tests can make any tile or list by hand.
#pragma once
#include <cstdint>
#include <optional>
#include <span>
#include <utility>
#include <vector>

namespace yarkonenc {

// A screen image of the chip's 16-bit pixel values, row by row.
struct Image {
    unsigned width = 0;
    unsigned height = 0;
    std::vector<uint16_t> pixels;

    Image() = default;
    Image(unsigned w, unsigned h, uint16_t fill = 0) : width(w), height(h), pixels(size_t{w} * h, fill) {}
    // Pixels outside the image are 0, so edge tiles can be coded whole.
    uint16_t at(unsigned x, unsigned y) const { return x < width && y < height ? pixels[size_t{y} * width + x] : 0; }
    void set(unsigned x, unsigned y, uint16_t v) { pixels[size_t{y} * width + x] = v; }
};

struct Subrect {
    uint8_t x = 0;  // within the tile, 0 to 15
    uint8_t y = 0;
    uint8_t width = 1;  // 1 to 16
    uint8_t height = 1;
    uint16_t colour = 0;  // written only when the tile's subrectangles are coloured
};

// One hextile-coded tile, field by field; the flags follow from what is set.
struct HextileTile {
    std::optional<uint16_t> background;
    std::optional<uint16_t> foreground;
    bool anySubrects = false;
    bool coloured = false;
    std::vector<Subrect> subrects;
};

std::vector<uint8_t> EncodeHextile(const HextileTile& tile);
// The Raw flag and the 256 pixels, low byte first.
std::vector<uint8_t> EncodeRawTile(std::span<const uint16_t> pixels);

// The cheapest hextile description of the tile at (column, row).
HextileTile AnalyseTile(const Image& image, unsigned column, unsigned row);

struct TileRecord {
    uint8_t column = 0;
    uint8_t row = 0;
    std::vector<uint8_t> data;
};

inline constexpr uint8_t kPartialKind = 1;

// Kind byte, tile count, header value and the records.
std::vector<uint8_t> BuildTileList(uint8_t kind, uint32_t headerValue, std::span<const TileRecord> tiles);

enum class Compression { Plain, Huffman, Rle };
// The payload that carries `list` in the given form.
std::vector<uint8_t> WrapPayload(std::span<const uint8_t> list, Compression compression);

std::vector<uint8_t> RleCompress(std::span<const uint8_t> data);
std::vector<uint8_t> HuffmanCompress(std::span<const uint8_t> data);

enum class TileCoding { Raw, Hextile };

struct EncodeOptions {
    TileCoding coding = TileCoding::Hextile;
    Compression compression = Compression::Plain;
    bool fullScreen = true;
    uint32_t headerValue = 0;
    // Tiles to send as (column, row); empty means every tile of the image.
    std::vector<std::pair<uint8_t, uint8_t>> tiles;
};

// Hextile tiles larger than a raw one are sent raw.
TileRecord EncodeTile(const Image& image, unsigned column, unsigned row, TileCoding coding);
std::vector<uint8_t> EncodeImage(const Image& image, const EncodeOptions& options);

}  // namespace yarkonenc
