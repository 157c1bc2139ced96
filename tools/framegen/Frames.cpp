/*
 * Makes test frames in two separate ways. EncodePayload draws a synthetic desktop from a seed,
 * converts it to what the chosen encoder takes and returns the bare payload. PatternMessage
 * computes its picture from the pixel coordinates instead and puts a complete message header
 * before the payload. Both choose the encoder by format name, and EncodingOf looks the same name
 * up in Formats for the number that goes on the wire.
 */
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

// Packs the generator's three bytes per pixel, red first, into the single values of RgbImage.
// Yarkon, Hermon and Pilot3 all start from this picture.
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
        // The low three bits of each channel are dropped: red 255, green 128 and blue 8 become 31,
        // 16 and 1, which pack to 0x7E01.
        uint32_t p = picture.pixels[i];
        // Five bits per channel, red highest, as the chip sends them.
        image.pixels[i] = static_cast<uint16_t>((RedOf(p) >> 3) << 10 | (GreenOf(p) >> 3) << 5 | BlueOf(p) >> 3);
    }
    yarkonenc::EncodeOptions options;
    // The seed also picks the form, so one even and one odd seed exercise both plain and Huffman
    // payloads.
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

// The picture comes from the ast2100 encoder's own generator, not from Picture, so a seed need not
// show the same desktop as in the other formats.
std::vector<uint8_t> Ast2100(int width, int height, uint32_t seed, ast2100_encoder::Sampling sampling) {
    ast2100_encoder::Options options;
    options.sampling = sampling;
    return ast2100_encoder::EncodeFrame(ast2100_encoder::DesktopImage(width, height, seed), options);
}

std::vector<uint8_t> Hermon(int width, int height, uint32_t seed, hermon_encoder::Depth depth) {
    return hermon_encoder::EncodeFullScreen(Picture(width, height, seed), depth).payload;
}

// The 16-plane form needs width x height to be a multiple of 8, which EncodePayload checks before
// calling. The decoder's view of the picture, returned along with the payload, is dropped.
std::vector<uint8_t> Pilot3(int width, int height, uint32_t seed) {
    return pilot3_encoder::EncodePlanes(Picture(width, height, seed), 16).payload;
}

constexpr uint8_t kFinestJpegLevel = 7;
constexpr int kMaxPatternSide = 2048;

// Each channel keeps five bits and so wraps at 32. At (20, 3) blue is 60 & 31 = 28, green is 6 and
// red is 23, which gives 0x5CDC.
uint16_t YarkonPattern(unsigned x, unsigned y) {
    return static_cast<uint16_t>(((3 * x) & 31) | (((2 * y) & 31) << 5) | (((x + y) & 31) << 10));
}

// Writes the high byte first and ignores everything above the low 16 bits.
void Put16(std::vector<uint8_t>& out, uint32_t v) {
    out.push_back(static_cast<uint8_t>(v >> 8));
    out.push_back(static_cast<uint8_t>(v));
}

void Put32(std::vector<uint8_t>& out, uint32_t v) {
    Put16(out, v >> 16);
    Put16(out, v & 0xffff);
}

// The words may come in any order. With none the payload is full-screen and plain; a single
// unknown word rejects the whole request.
std::optional<std::vector<uint8_t>> YarkonPatternPayload(unsigned width, unsigned height,
                                                         const std::vector<std::string>& words) {
    yarkonenc::EncodeOptions options;
    for (const std::string& w : words) {
        if (w == "full") options.fullScreen = true;
        else if (w == "tiles") options.fullScreen = false;
        else if (w == "huffman") options.compression = yarkonenc::Compression::Huffman;
        else if (w == "rle") options.compression = yarkonenc::Compression::Rle;
        else if (w != "plain") return std::nullopt;
    }
    yarkonenc::Image image(width, height);
    for (unsigned y = 0; y < image.height; ++y)
        for (unsigned x = 0; x < image.width; ++x) image.set(x, y, YarkonPattern(x, y));
    return yarkonenc::EncodeImage(image, options);
}

std::vector<uint8_t> AspeedJpegPatternPayload(unsigned width, unsigned height) {
    std::vector<uint8_t> rgb(size_t{width} * height * 3);
    for (unsigned y = 0; y < height; ++y) {
        for (unsigned x = 0; x < width; ++x) {
            // The colour depends on the block alone. Pixel (40, 20) lies in column 2, row 1, so it
            // is red 128, green 80 and blue 200 - 40 * 3 = 80. The remainders keep each channel
            // between 32 and 200, so the casts lose nothing.
            const unsigned c = x / 16, r = y / 16;
            uint8_t* p = &rgb[(size_t{y} * width + x) * 3];
            p[0] = static_cast<uint8_t>(32 + 48 * (c % 4));
            p[1] = static_cast<uint8_t>(32 + 48 * (r % 4));
            p[2] = static_cast<uint8_t>(200 - 40 * ((c + r) % 4));
        }
    }
    aspeed_jpeg_enc::FrameParams params;
    params.levelA = params.levelB = kFinestJpegLevel;
    // Both calls are given the same params, so any change to them belongs before this line.
    const auto mbs = aspeed_jpeg_enc::MacroblocksFromRgb(rgb, static_cast<int>(width), static_cast<int>(height), params);
    return aspeed_jpeg_enc::EncodeFrame(params, mbs);
}

}  // namespace

std::optional<std::vector<uint8_t>> PatternMessage(const std::string& format, int width, int height,
                                                   const std::vector<std::string>& words) {
    // This comes before the casts to unsigned, which would turn a negative side into a huge one.
    // The limit is half that of EncodePayload.
    if (width < 1 || height < 1 || width > kMaxPatternSide || height > kMaxPatternSide) return std::nullopt;
    const auto w = static_cast<unsigned>(width), h = static_cast<unsigned>(height);
    std::optional<std::vector<uint8_t>> payload;
    if (format == "yarkon") payload = YarkonPatternPayload(w, h, words);
    else if (format == "aspeed-jpeg" && words.empty()) payload = AspeedJpegPatternPayload(w, h);
    // The payload is still empty for a format without a pattern, for a bad yarkon word, and for
    // aspeed-jpeg with any word at all, as that has one form only.
    if (!payload) return std::nullopt;
    // The header takes 24 bytes: two zero bytes, a count of one rectangle, its position (0, 0) and
    // size, the encoding, the cursor-mode word and the payload length.
    std::vector<uint8_t> msg{0, 0};
    Put16(msg, 1);
    Put16(msg, 0);
    Put16(msg, 0);
    Put16(msg, w);
    Put16(msg, h);
    Put32(msg, static_cast<uint32_t>(EncodingOf(format)));
    Put32(msg, 0);  // cursor-mode word
    Put32(msg, static_cast<uint32_t>(payload->size()));
    msg.insert(msg.end(), payload->begin(), payload->end());
    return msg;
}

// The table is built on the first call and lives until the program ends, so the returned reference
// stays valid. Some names share an encoding number, so a number does not always lead back to one
// name.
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

// Each name in Formats needs a branch of its own here; a name that is only in the table ends at
// the final nullopt.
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
        // The area counts, not the width: 4 x 2 passes, 5 x 3 does not.
        if (static_cast<size_t>(width) * static_cast<size_t>(height) % 8 != 0) return std::nullopt;
        return Pilot3(width, height, seed);
    }
    return std::nullopt;
}

}  // namespace framegen
