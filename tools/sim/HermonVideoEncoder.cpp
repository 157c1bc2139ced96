/*
 * Encodes desktop pictures either as one whole screen or as the 16 x 16 tiles that changed.
 * FromForm turns form words into an encoder, and form writes the choice back in the same words.
 * encode looks for changed blocks first, so an unchanged picture costs no encoding. shown gives
 * the picture as it looks after the loss of colour depth.
 */
#include "sim/HermonVideoEncoder.h"

#include "decoder/RMDecoder.h"
#include "sim/EncoderPicture.h"

namespace sim {

using hermon_encoder::Depth;

std::unique_ptr<VideoEncoder> HermonVideoEncoder::FromForm(const FormWords& form, std::string& error) {
    bool tiles = false;
    Depth depth = Depth::k16Bit;
    // A later word overrides an earlier one: "tiles" followed by "full" gives full. With no words
    // the result is full, 16-bit.
    for (const std::string& w : form.bare) {
        if (w == "full") tiles = false;
        else if (w == "tiles") tiles = true;
        else if (w == "8" || w == "8bit") depth = Depth::k8Bit;
        else if (w == "16" || w == "16bit") depth = Depth::k16Bit;
        else {
            error = "hermon: unknown form word \"" + w + "\" (full|tiles, 8|16)";
            return nullptr;
        }
    }
    if (!form.values.empty()) {
        error = "hermon: the form takes no values";
        return nullptr;
    }
    return std::make_unique<HermonVideoEncoder>(tiles, depth);
}

std::string HermonVideoEncoder::form() const {
    return std::string(tiles_ ? "tiles" : "full") + (depth_ == Depth::k8Bit ? ",8" : ",16");
}


Picture HermonVideoEncoder::shown(const Picture& p) const {
    Picture out = p;
    for (uint32_t& c : out.pixels) c = hermon_encoder::Quantize(c, depth_);
    return out;
}

EncodedFrame HermonVideoEncoder::encode(const Picture& current, const Picture* previous) {
    EncodedFrame out;
    out.blocks = ChangedBlocks(current, previous, kTile);
    if (out.blocks.empty()) return out;
    const ::RgbImage image = ToEncoderImage(current);
    if (!tiles_) {
        out.full = true;
        // The payload redraws the whole screen, so all blocks are reported, not just the changed
        // ones.
        out.blocks = AllBlocks(current.width, current.height, kTile);
        out.payload = hermon_encoder::EncodeFullScreen(image, depth_).payload;
        return out;
    }
    out.full = previous == nullptr;
    std::vector<hermon_encoder::TilePosition> tiles;
    // At the 1280 x 1024 limit there are 80 columns and 64 rows, so each number fits a byte.
    for (const Block& b : out.blocks) tiles.push_back({static_cast<uint8_t>(b.row), static_cast<uint8_t>(b.column)});
    out.payload = hermon_encoder::EncodeTiles(image, depth_, tiles).payload;
    return out;
}

}  // namespace sim
