/*
 * Encodes desktop pictures as bit planes, palette indices or text, for the whole screen or for the
 * 32 x 32 tiles that changed. FromForm refuses the kinds that have no tile form, which keeps the
 * tile switch in encode short. Full frames and shown both go through full(), so the expected
 * picture comes from the same encoding as the payload.
 */
#include "sim/Pilot3VideoEncoder.h"

#include <stdexcept>

#include "decoder/RMDecoder.h"
#include "sim/EncoderPicture.h"

namespace sim {
namespace enc = pilot3_encoder;

namespace {
constexpr size_t kPaletteColours = 256;
constexpr size_t kSmallPaletteColours = 16;
}  // namespace

std::unique_ptr<VideoEncoder> Pilot3VideoEncoder::FromForm(const FormWords& form, std::string& error) {
    Kind kind = Kind::Planes32;
    bool tiles = false;
    for (const std::string& w : form.bare) {
        if (w == "planes32") kind = Kind::Planes32;
        else if (w == "planes16") kind = Kind::Planes16;
        else if (w == "palette8") kind = Kind::Palette8;
        else if (w == "palette4") kind = Kind::Palette4;
        else if (w == "text") kind = Kind::Text;
        else if (w == "tiles") tiles = true;
        else if (w == "full") tiles = false;
        else {
            error = "pilot3: unknown form word \"" + w + "\" (planes32|planes16|palette8|palette4|text, tiles)";
            return nullptr;
        }
    }
    if (!form.values.empty()) {
        error = "pilot3: the form takes no values";
        return nullptr;
    }
    // Checked after the loop, as the words may come in either order.
    if (tiles && (kind == Kind::Palette4 || kind == Kind::Text)) {
        error = "pilot3: palette4 and text are full-screen forms only";
        return nullptr;
    }
    return std::make_unique<Pilot3VideoEncoder>(kind, tiles);
}

std::string Pilot3VideoEncoder::form() const {
    // Indexed by the value of Kind, so the order must match the enum.
    static const char* names[] = {"planes32", "planes16", "palette8", "palette4", "text"};
    return std::string(names[static_cast<int>(kind_)]) + (tiles_ ? ",tiles" : ",full");
}


enc::Encoded Pilot3VideoEncoder::full(const Picture& p) const {
    const ::RgbImage image = ToEncoderImage(p);
    switch (kind_) {
        case Kind::Planes32: return enc::EncodePlanes(image, 32);
        case Kind::Planes16: return enc::EncodePlanes(image, 16);
        case Kind::Palette8: return enc::EncodeIndex8(image, enc::MakePalette(image, kPaletteColours));
        case Kind::Palette4:
            return enc::EncodeIndex4(image, enc::MakePalette(image, kSmallPaletteColours), true);
        case Kind::Text: {
            const auto text = enc::TextFromImage(image);
            // The session catches this and drops the request; prepareCycle gives up with the
            // reason.
            if (!text) throw std::runtime_error("pilot3 text: the picture needs more than 256 glyphs");
            return enc::EncodeText(*text, image.width, image.height);
        }
    }
    return {};
}

Picture Pilot3VideoEncoder::shown(const Picture& p) const {
    // full() would throw for a picture without a text form, so such a picture comes back
    // unchanged.
    if (kind_ == Kind::Text && !enc::TextFromImage(ToEncoderImage(p))) return p;
    return FromEncoderImage(full(p).picture);
}

EncodedFrame Pilot3VideoEncoder::encode(const Picture& current, const Picture* previous) {
    EncodedFrame out;
    out.blocks = ChangedBlocks(current, previous, kTile);
    if (out.blocks.empty()) return out;
    if (!tiles_) {
        out.full = true;
        out.blocks = AllBlocks(current.width, current.height, kTile);
        out.payload = full(current).payload;
        return out;
    }
    out.full = previous == nullptr;
    std::vector<enc::TilePosition> tiles;
    // At the 2048 x 1024 limit there are 64 columns and 32 rows, so each number fits a byte.
    for (const Block& b : out.blocks) tiles.push_back({static_cast<uint8_t>(b.row), static_cast<uint8_t>(b.column)});
    const ::RgbImage image = ToEncoderImage(current);
    switch (kind_) {
        case Kind::Planes16: out.payload = enc::EncodeTilePlanes(image, 16, tiles).payload; break;
        case Kind::Palette8:
            // The palette is made from the whole picture, as in full(), not just from the tiles
            // sent.
            out.payload = enc::EncodeTileIndex8(image, enc::MakePalette(image, kPaletteColours), true, tiles).payload;
            break;
        // Of the kinds FromForm lets through with tiles, only Planes32 arrives here.
        default: out.payload = enc::EncodeTilePlanes(image, 32, tiles).payload; break;
    }
    return out;
}

}  // namespace sim
