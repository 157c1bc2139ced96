// movani-framehex yarkon WIDTH HEIGHT [tiles|full] [plain|huffman|rle]
// Prints, as one line of hex, a framebuffer-update message whose Yarkon
// payload carries the test pattern below, for scripted controllers of the
// viewer's tests. Pattern: the 15-bit pixel at (x, y) is
//   blue (3x) & 31, green (2y) & 31, red (x + y) & 31,
// in bits 0-4, 5-9 and 10-14.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "encoders/yarkon/YarkonEncoder.h"

namespace {

constexpr uint32_t kYarkonEncoding = 96;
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
    std::fprintf(stderr, "usage: movani-framehex yarkon WIDTH HEIGHT [tiles|full] [plain|huffman|rle]\n");
    return 2;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 4 || std::strcmp(argv[1], "yarkon") != 0) return Usage();
    const long width = std::strtol(argv[2], nullptr, 10);
    const long height = std::strtol(argv[3], nullptr, 10);
    if (width < 1 || height < 1 || width > long{kMaxSide} || height > long{kMaxSide}) return Usage();
    yarkonenc::EncodeOptions options;
    options.fullScreen = argc > 4 && std::strcmp(argv[4], "full") == 0;
    if (argc > 5) {
        const std::string c = argv[5];
        if (c == "huffman") options.compression = yarkonenc::Compression::Huffman;
        else if (c == "rle") options.compression = yarkonenc::Compression::Rle;
        else if (c != "plain") return Usage();
    }
    yarkonenc::Image image(static_cast<unsigned>(width), static_cast<unsigned>(height));
    for (unsigned y = 0; y < image.height; ++y) {
        for (unsigned x = 0; x < image.width; ++x) image.set(x, y, Pattern(x, y));
    }
    const std::vector<uint8_t> payload = yarkonenc::EncodeImage(image, options);
    std::vector<uint8_t> msg{0, 0};
    Put16(msg, 1);
    Put16(msg, 0);
    Put16(msg, 0);
    Put16(msg, static_cast<uint32_t>(width));
    Put16(msg, static_cast<uint32_t>(height));
    Put32(msg, kYarkonEncoding);
    Put32(msg, 0);  // cursor-mode word
    Put32(msg, static_cast<uint32_t>(payload.size()));
    msg.insert(msg.end(), payload.begin(), payload.end());
    for (uint8_t b : msg) std::printf("%02x", b);
    std::printf("\n");
    return 0;
}
