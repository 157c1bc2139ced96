/*
 * Encodes pictures as ASPEED JPEG update payloads. Each frame is compared with the previous one,
 * the areas to send are copied out as RGB and turned into macroblocks, and the list is packed into
 * one payload. A first frame goes out whole, later ones as single blocks that carry their
 * position. The same parameters serve both the macroblock and the packing step, so a new quality
 * level applies from the next frame on.
 */
#include "sim/AspeedJpegVideoEncoder.h"

#include <algorithm>

#include "decoder/RMDecoder.h"

namespace sim {
namespace enc = aspeed_jpeg_enc;

namespace {

// R, G, B bytes of the area (x, y, width, height) of the picture.
std::vector<uint8_t> RgbOf(const Picture& p, int x0, int y0, int width, int height) {
    // Does no clipping: the caller must keep the area inside the picture.
    std::vector<uint8_t> rgb;
    rgb.reserve(static_cast<size_t>(width) * static_cast<size_t>(height) * 3);
    for (int y = y0; y < y0 + height; ++y)
        for (int x = x0; x < x0 + width; ++x) {
            const uint32_t c = p.at(x, y);
            rgb.push_back(RedOf(c));
            rgb.push_back(GreenOf(c));
            rgb.push_back(BlueOf(c));
        }
    return rgb;
}

}  // namespace

std::unique_ptr<VideoEncoder> AspeedJpegVideoEncoder::FromForm(const FormWords& form, std::string& error) {
    int level = kFinestLevel;
    // The count of values catches unknown keys: level=3 plus another key makes 2 values where 1 is
    // allowed, and a lone unknown key makes 1 where none is.
    if (!form.bare.empty() || !form.number("level", 0, kFinestLevel, level) ||
        form.values.size() > (form.has("level") ? 1u : 0u)) {
        error = "aspeed-jpeg: the form is level=N, N from 0 to 7";
        return nullptr;
    }
    return std::make_unique<AspeedJpegVideoEncoder>(level);
}

// Positions are 7 bits of macroblocks; blue is the first byte of a pixel.
AspeedJpegVideoEncoder::AspeedJpegVideoEncoder(int level)
    : FormatEncoder({"aspeed-jpeg", encoding::kAspeedJpeg, enc::kMacroblock, false, 128 * enc::kMacroblock,
                     128 * enc::kMacroblock, true, 0}) {
    params_.levelA = static_cast<uint8_t>(level);
}

bool AspeedJpegVideoEncoder::setQuality(int level, int) {
    // Out-of-range levels are pulled to the nearest end, so -3 becomes 0. The second argument is
    // ignored.
    params_.levelA = static_cast<uint8_t>(std::clamp(level, 0, kFinestLevel));
    return true;
}

EncodedFrame AspeedJpegVideoEncoder::encode(const Picture& current, const Picture* previous) {
    EncodedFrame out;
    out.full = previous == nullptr;
    out.blocks = ChangedBlocks(current, previous, enc::kMacroblock);
    // An unchanged picture returns here with an empty payload.
    if (out.blocks.empty()) return out;
    std::vector<enc::Macroblock> mbs;
    if (out.full) {
        // Raster order: the decoder's running position places them.
        mbs = enc::MacroblocksFromRgb(RgbOf(current, 0, 0, current.width, current.height), current.width,
                                      current.height, params_, enc::kCurrent01);
    } else {
        for (const Block& b : out.blocks) {
            const int x = b.column * enc::kMacroblock, y = b.row * enc::kMacroblock;
            // Blocks at the right and bottom edges can reach past the picture, so the cut-out
            // shrinks to what is left.
            const int w = std::min(enc::kMacroblock, current.width - x);
            const int h = std::min(enc::kMacroblock, current.height - y);
            // The edge of a cut-out is replicated like the edge of the screen.
            std::vector<enc::Macroblock> one =
                enc::MacroblocksFromRgb(RgbOf(current, x, y, w, h), w, h, params_, enc::kPosition01);
            if (one.empty()) continue;
            // The cut-out was encoded as a picture of its own, so its place on the screen has to
            // be filled in here. The limit of 128 blocks per side keeps both values within 7 bits.
            one[0].column = static_cast<uint8_t>(b.column);
            one[0].row = static_cast<uint8_t>(b.row);
            mbs.push_back(one[0]);
        }
    }
    out.payload = enc::EncodeFrame(params_, mbs);
    return out;
}

}  // namespace sim
