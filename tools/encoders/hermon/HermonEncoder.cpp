/*
 * Encodes a picture as a header followed by packed pixels, either in raster order or tile by tile.
 * Both encoders append a pixel to the payload and store its reduced colour in the expected picture
 * in the same step, so the two stay matched. The length field is filled in last, when the payload
 * has its final size.
 */
#include "encoders/hermon/HermonEncoder.h"

#include "common/ByteReader.h"
#include "decoder/hermon/HermonConstants.h"

namespace hermon_encoder {
namespace {
constexpr uint8_t kDepth8 = 1;
constexpr uint8_t kDepth16 = 0;
constexpr uint8_t kKindTiles = 0;

std::vector<uint8_t> Header(uint8_t kind, Depth depth, uint32_t tileCount) {
    std::vector<uint8_t> out(hermon::kHeaderSize, 0);
    out[0] = kind;
    out[1] = depth == Depth::k8Bit ? kDepth8 : kDepth16;
    StoreBE32(out.data() + 2, tileCount);
    return out;
}

// The length counts the header too, so this must run after the last pixel has been appended.
void FinishLength(std::vector<uint8_t>& payload) { StoreBE32(payload.data() + 6, static_cast<uint32_t>(payload.size())); }
}  // namespace

// Keeps the top 2 or 5 bits of a channel and leaves the rest zero, so white becomes 0xC0C0C0 or
// 0xF8F8F8.
uint32_t Quantize(uint32_t rgb, Depth depth) { return rgb & (depth == Depth::k8Bit ? 0xC0C0C0u : 0xF8F8F8u); }

void AppendPixel(std::vector<uint8_t>& out, uint32_t rgb, Depth depth) {
    if (depth == Depth::k8Bit) {
        // Two bits per channel with blue lowest: red 0xFF, green 0x80 and blue 0x40 give 3 << 4 |
        // 2 << 2 | 1 = 0x39.
        out.push_back(static_cast<uint8_t>(BlueOf(rgb) >> 6 | (GreenOf(rgb) >> 6) << 2 | (RedOf(rgb) >> 6) << 4));
        return;
    }
    // Five bits per channel; bit 15 stays clear.
    const uint32_t v = static_cast<uint32_t>(BlueOf(rgb) >> 3) | static_cast<uint32_t>(GreenOf(rgb) >> 3) << 5 |
                       static_cast<uint32_t>(RedOf(rgb) >> 3) << 10;
    out.push_back(static_cast<uint8_t>(v));
    out.push_back(static_cast<uint8_t>(v >> 8));
}

Encoded EncodeFullScreen(const RgbImage& image, Depth depth) {
    Encoded result{Header(hermon::kKindFullScreen, depth, 0), RgbImage(image.width, image.height)};
    for (size_t i = 0; i < image.pixels.size(); ++i) {
        AppendPixel(result.payload, image.pixels[i], depth);
        result.picture.pixels[i] = Quantize(image.pixels[i], depth);
    }
    FinishLength(result.payload);
    return result;
}

Encoded EncodeTiles(const RgbImage& image, Depth depth, std::span<const TilePosition> tiles) {
    Encoded result{Header(kKindTiles, depth, static_cast<uint32_t>(tiles.size())),
                   RgbImage(image.width, image.height)};
    for (const TilePosition& tile : tiles) {
        // A tile starts with four zero bytes, then its row and column in tile units.
        result.payload.insert(result.payload.end(), {0, 0, 0, 0, tile.row, tile.column});
        for (size_t y = 0; y < hermon::kTileSide; ++y) {
            for (size_t x = 0; x < hermon::kTileSide; ++x) {
                const size_t px = hermon::kTileSide * tile.column + x;
                const size_t py = hermon::kTileSide * tile.row + y;
                AppendPixel(result.payload, image.at(px, py), depth);
                result.picture.set(px, py, Quantize(image.at(px, py), depth));
            }
        }
    }
    FinishLength(result.payload);
    return result;
}

std::vector<TilePosition> TilesCovering(size_t width, size_t height) {
    std::vector<TilePosition> tiles;
    // Partly covered tiles count: a height of 100 gives 7 rows, as row 6 starts at 96. Rows and
    // columns must stay below 256 to fit their byte.
    for (size_t row = 0; row * hermon::kTileSide < height; ++row) {
        for (size_t column = 0; column * hermon::kTileSide < width; ++column) {
            tiles.push_back({static_cast<uint8_t>(row), static_cast<uint8_t>(column)});
        }
    }
    return tiles;
}
}  // namespace hermon_encoder
