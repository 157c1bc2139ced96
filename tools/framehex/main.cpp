// movani-framehex yarkon WIDTH HEIGHT [tiles|full] [plain|huffman|rle]
// movani-framehex aspeed-jpeg WIDTH HEIGHT
// Prints, as one line of hex, a framebuffer-update message that carries a
// test pattern, for scripted controllers of the viewer's tests.
// Yarkon: the 15-bit pixel at (x, y) is blue (3x) & 31, green (2y) & 31,
// red (x + y) & 31, in bits 0-4, 5-9 and 10-14.
// Older ASPEED JPEG: flat 16 x 16 macroblocks; the one at column c, row r is
// red 32 + 48 (c mod 4), green 32 + 48 (r mod 4), blue 200 - 40 ((c + r) mod 4).
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "encoders/aspeed_jpeg/AspeedJpegEncoder.h"
#include "encoders/yarkon/YarkonEncoder.h"

namespace {

constexpr uint32_t kYarkonEncoding = 96;
constexpr uint32_t kAspeedJpegEncoding = 88;
constexpr uint8_t kFinestLevel = 7;
constexpr unsigned kMaxSide = 2048;

uint16_t Pattern(unsigned x, unsigned y) {
    return static_cast<uint16_t>(((3 * x) & 31) | (((2 * y) & 31) << 5) | (((x + y) & 31) << 10));
}

void Put16(std::vector<uint8_t>& out, uint32_t v) {
    out.push_back(static_cast<uint8_t>(v >> 8));
    out.push_back(static_cast<uint8_t>(v));
}

void Put32(std::vector<uint8_t>& out, uint32_t v) {
    Put16(out, v >> 16);
    Put16(out, v & 0xffff);
}

int Usage() {
    std::fprintf(stderr,
                 "usage: movani-framehex yarkon WIDTH HEIGHT [tiles|full] [plain|huffman|rle]\n"
                 "       movani-framehex aspeed-jpeg WIDTH HEIGHT\n");
    return 2;
}

std::vector<uint8_t> YarkonPayload(unsigned width, unsigned height, int argc, char** argv, bool& ok) {
    yarkonenc::EncodeOptions options;
    options.fullScreen = argc > 4 && std::strcmp(argv[4], "full") == 0;
    if (argc > 5) {
        const std::string c = argv[5];
        if (c == "huffman") options.compression = yarkonenc::Compression::Huffman;
        else if (c == "rle") options.compression = yarkonenc::Compression::Rle;
        else if (c != "plain") ok = false;
    }
    yarkonenc::Image image(width, height);
    for (unsigned y = 0; y < image.height; ++y) {
        for (unsigned x = 0; x < image.width; ++x) image.set(x, y, Pattern(x, y));
    }
    return yarkonenc::EncodeImage(image, options);
}

std::vector<uint8_t> AspeedJpegPayload(unsigned width, unsigned height) {
    std::vector<uint8_t> rgb(size_t{width} * height * 3);
    for (unsigned y = 0; y < height; ++y) {
        for (unsigned x = 0; x < width; ++x) {
            const unsigned c = x / 16, r = y / 16;
            uint8_t* p = &rgb[(size_t{y} * width + x) * 3];
            p[0] = static_cast<uint8_t>(32 + 48 * (c % 4));
            p[1] = static_cast<uint8_t>(32 + 48 * (r % 4));
            p[2] = static_cast<uint8_t>(200 - 40 * ((c + r) % 4));
        }
    }
    aspeed_jpeg_enc::FrameParams params;
    params.levelA = params.levelB = kFinestLevel;
    const auto mbs = aspeed_jpeg_enc::MacroblocksFromRgb(rgb, static_cast<int>(width), static_cast<int>(height), params);
    return aspeed_jpeg_enc::EncodeFrame(params, mbs);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 4) return Usage();
    const bool yarkon = std::strcmp(argv[1], "yarkon") == 0;
    if (!yarkon && std::strcmp(argv[1], "aspeed-jpeg") != 0) return Usage();
    const long width = std::strtol(argv[2], nullptr, 10);
    const long height = std::strtol(argv[3], nullptr, 10);
    if (width < 1 || height < 1 || width > long{kMaxSide} || height > long{kMaxSide}) return Usage();
    bool ok = true;
    const auto w = static_cast<unsigned>(width), h = static_cast<unsigned>(height);
    const std::vector<uint8_t> payload = yarkon ? YarkonPayload(w, h, argc, argv, ok) : AspeedJpegPayload(w, h);
    if (!ok) return Usage();
    std::vector<uint8_t> msg{0, 0};
    Put16(msg, 1);
    Put16(msg, 0);
    Put16(msg, 0);
    Put16(msg, w);
    Put16(msg, h);
    Put32(msg, yarkon ? kYarkonEncoding : kAspeedJpegEncoding);
    Put32(msg, 0);  // cursor-mode word
    Put32(msg, static_cast<uint32_t>(payload.size()));
    msg.insert(msg.end(), payload.begin(), payload.end());
    for (uint8_t b : msg) std::printf("%02x", b);
    std::printf("\n");
    return 0;
}
