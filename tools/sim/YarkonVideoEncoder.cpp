/*
 * Turns the desktop into 15-bit tiles for one tile coding and one compression, both fixed when the
 * encoder is built from its form words. encode() finds the changed blocks, converts the picture
 * with Pixel() and passes the tile list to the yarkonenc library. shown() applies the same loss of
 * colour bits, so tests can compare exactly.
 */
#include "sim/YarkonVideoEncoder.h"

#include "decoder/RMDecoder.h"
#include "decoder/yarkon/YarkonFormat.h"

namespace sim {

using yarkonenc::Compression;
using yarkonenc::TileCoding;

std::unique_ptr<VideoEncoder> YarkonVideoEncoder::FromForm(const FormWords& form, std::string& error) {
    // An empty form keeps these defaults. Words may come in any order, and the later of two rivals
    // wins: "raw,hextile" gives hextile.
    TileCoding coding = TileCoding::Hextile;
    Compression compression = Compression::Plain;
    for (const std::string& w : form.bare) {
        if (w == "raw") coding = TileCoding::Raw;
        else if (w == "hextile") coding = TileCoding::Hextile;
        else if (w == "plain") compression = Compression::Plain;
        else if (w == "huffman") compression = Compression::Huffman;
        else if (w == "rle") compression = Compression::Rle;
        else {
            error = "yarkon: unknown form word \"" + w + "\" (raw|hextile, plain|huffman|rle)";
            return nullptr;
        }
    }
    if (!form.values.empty()) {
        error = "yarkon: the form takes no values";
        return nullptr;
    }
    return std::make_unique<YarkonVideoEncoder>(coding, compression);
}

std::string YarkonVideoEncoder::form() const {
    std::string f = coding_ == TileCoding::Raw ? "raw" : "hextile";
    switch (compression_) {
        case Compression::Plain: return f + ",plain";
        case Compression::Huffman: return f + ",huffman";
        case Compression::Rle: return f + ",rle";
    }
    return f;
}

// Tile positions are 8 bits.
YarkonVideoEncoder::YarkonVideoEncoder(yarkonenc::TileCoding coding, yarkonenc::Compression compression)
    : FormatEncoder({"yarkon", encoding::kYarkon, static_cast<int>(yarkon::kTileSize), true,
                     256 * static_cast<int>(yarkon::kTileSize), 256 * static_cast<int>(yarkon::kTileSize)}),
      coding_(coding), compression_(compression) {}

// Keeps the top five bits of each channel, red highest, with bit 15 zero. Red 255, green 128, blue
// 64 become 31, 16 and 8, packed as 0x7E08.
uint16_t YarkonVideoEncoder::Pixel(uint32_t rgb) {
    return static_cast<uint16_t>((RedOf(rgb) >> 3) << 10 | (GreenOf(rgb) >> 3) << 5 | (BlueOf(rgb) >> 3));
}

Picture YarkonVideoEncoder::shown(const Picture& p) const {
    Picture out = p;
    // Clears the three low bits per channel that Pixel() drops, so 0xFF is expected back as 0xF8.
    for (uint32_t& c : out.pixels) c &= 0xF8F8F8;
    return out;
}

EncodedFrame YarkonVideoEncoder::encode(const Picture& current, const Picture* previous) {
    EncodedFrame out;
    out.blocks = ChangedBlocks(current, previous, blockSize());
    out.full = previous == nullptr;
    // Nothing changed: the payload stays empty and the conversion below is skipped.
    if (out.blocks.empty()) return out;
    yarkonenc::Image image(static_cast<unsigned>(current.width), static_cast<unsigned>(current.height));
    // The whole picture is converted even for a partial update; the tile list selects what is
    // sent.
    for (int y = 0; y < current.height; ++y)
        for (int x = 0; x < current.width; ++x)
            image.set(static_cast<unsigned>(x), static_cast<unsigned>(y), Pixel(current.at(x, y)));
    yarkonenc::EncodeOptions options;
    options.coding = coding_;
    options.compression = compression_;
    options.fullScreen = out.full;
    // A full frame leaves the tile list empty and relies on fullScreen. The casts keep their value
    // only within maxWidth() and maxHeight(), where columns and rows run from 0 to 255.
    if (!out.full)
        for (const Block& b : out.blocks)
            options.tiles.emplace_back(static_cast<uint8_t>(b.column), static_cast<uint8_t>(b.row));
    out.payload = yarkonenc::EncodeImage(image, options);
    return out;
}

}  // namespace sim
