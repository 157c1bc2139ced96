#include "framegen/Frames.h"

#include "encoders/ast2100/Ast2100Encoder.h"
#include "encoders/ast2100/SyntheticImages.h"
#include "encoders/aspeed_jpeg/AspeedJpegEncoder.h"
#include "encoders/aspeed_jpeg/SyntheticImage.h"
#include "decoder/RMDecoder.h"
#include "encoders/RgbImage.h"
#include "encoders/hermon/HermonEncoder.h"
#include "encoders/pilot3/Pilot3Encoder.h"
#include "encoders/yarkon/YarkonEncoder.h"

namespace framegen {

namespace {

// Frames of the controllers this system talks to stay well below this.
constexpr int kMaxSide = 4096;

RgbImage Picture(int width, int height, uint32_t seed) {
    std::vector<uint8_t> rgb = aspeed_jpeg_enc::SyntheticDesktop(width, height, seed);
    RgbImage image(static_cast<size_t>(width), static_cast<size_t>(height));
    for (size_t i = 0; i < image.pixels.size(); ++i)
        image.pixels[i] = MakeRgb(rgb[3 * i], rgb[3 * i + 1], rgb[3 * i + 2]);
    return image;
}

std::vector<uint8_t> Yarkon(int width, int height, uint32_t seed) {
    RgbImage picture = Picture(width, height, seed);
    yarkonenc::Image image(static_cast<unsigned>(width), static_cast<unsigned>(height));
    for (size_t i = 0; i < picture.pixels.size(); ++i) {
        uint32_t p = picture.pixels[i];
        // Five bits per channel, red highest, as the chip sends them.
        image.pixels[i] = static_cast<uint16_t>((RedOf(p) >> 3) << 10 | (GreenOf(p) >> 3) << 5 | BlueOf(p) >> 3);
    }
    yarkonenc::EncodeOptions options;
    options.compression = seed % 2 == 0 ? yarkonenc::Compression::Plain : yarkonenc::Compression::Huffman;
    return yarkonenc::EncodeImage(image, options);
}

std::vector<uint8_t> AspeedJpeg(int width, int height, uint32_t seed) {
    std::vector<uint8_t> rgb = aspeed_jpeg_enc::SyntheticDesktop(width, height, seed);
    aspeed_jpeg_enc::FrameParams params;
    params.levelA = 4;
    auto mbs = aspeed_jpeg_enc::MacroblocksFromRgb(rgb, width, height, params);
    return aspeed_jpeg_enc::EncodeFrame(params, mbs);
}

std::vector<uint8_t> Ast2100(int width, int height, uint32_t seed, ast2100_encoder::Sampling sampling) {
    ast2100_encoder::Options options;
    options.sampling = sampling;
    return ast2100_encoder::EncodeFrame(ast2100_encoder::DesktopImage(width, height, seed), options);
}

std::vector<uint8_t> Hermon(int width, int height, uint32_t seed, hermon_encoder::Depth depth) {
    return hermon_encoder::EncodeFullScreen(Picture(width, height, seed), depth).payload;
}

std::vector<uint8_t> Pilot3(int width, int height, uint32_t seed) {
    return pilot3_encoder::EncodePlanes(Picture(width, height, seed), 16).payload;
}

}  // namespace

const std::vector<Format>& Formats() {
    static const std::vector<Format> formats = {
        {"ast2100", encoding::kAst2100},
        {"ast2100-420", encoding::kAst2100},
        {"aspeed-jpeg", encoding::kAspeedJpeg},
        {"hermon8", encoding::kHermon},
        {"hermon16", encoding::kHermon},
        {"yarkon", encoding::kYarkon},
        {"pilot3", encoding::kPilot3},
    };
    return formats;
}

int32_t EncodingOf(const std::string& format) {
    for (const Format& f : Formats())
        if (format == f.name) return f.encoding;
    return 0;
}

std::optional<std::vector<uint8_t>> EncodePayload(const std::string& format, int width, int height, uint32_t seed) {
    if (width < 1 || height < 1 || width > kMaxSide || height > kMaxSide) return std::nullopt;
    if (format == "yarkon") return Yarkon(width, height, seed);
    if (format == "ast2100") return Ast2100(width, height, seed, ast2100_encoder::Sampling::k444);
    if (format == "ast2100-420") return Ast2100(width, height, seed, ast2100_encoder::Sampling::k420);
    if (format == "aspeed-jpeg") return AspeedJpeg(width, height, seed);
    if (format == "hermon8") return Hermon(width, height, seed, hermon_encoder::Depth::k8Bit);
    if (format == "hermon16") return Hermon(width, height, seed, hermon_encoder::Depth::k16Bit);
    // Bit planes hold eight pixels a byte.
    if (format == "pilot3") {
        if (static_cast<size_t>(width) * static_cast<size_t>(height) % 8 != 0) return std::nullopt;
        return Pilot3(width, height, seed);
    }
    return std::nullopt;
}

}  // namespace framegen
