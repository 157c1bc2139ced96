// movani-framegen FORMAT WIDTH HEIGHT SEED OUT
//   Writes the payload of one synthetic frame of FORMAT to OUT and prints the
//   rectangle's encoding number as "ENCODING n", so that a controller script
//   can send it with "send-update ... @OUT".
// movani-framegen pattern yarkon|aspeed-jpeg WIDTH HEIGHT [WORDS...]
//   Prints, as one line of hex, a whole framebuffer-update message of a test
//   pattern (framegen/Frames.h says which colour each pixel has).
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "framegen/Frames.h"
#include "movani_version.h"

namespace {

void Usage(FILE* to) {
    std::fprintf(to,
                 "usage: movani-framegen FORMAT WIDTH HEIGHT SEED OUT\n"
                 "       movani-framegen pattern yarkon WIDTH HEIGHT [tiles|full] [plain|huffman|rle]\n"
                 "       movani-framegen pattern aspeed-jpeg WIDTH HEIGHT\n"
                 "formats:");
    for (const framegen::Format& f : framegen::Formats()) std::fprintf(to, " %s", f.name);
    std::fprintf(to, "\n");
}

int UsageError(const std::string& what) {
    std::fprintf(stderr, "movani-framegen: %s\n", what.c_str());
    Usage(stderr);
    return 2;
}

bool Side(const char* text, int& out) {
    char* end = nullptr;
    errno = 0;
    const long v = std::strtol(text, &end, 10);
    if (*text == '\0' || *end != '\0' || errno != 0 || v < 1 || v > 4096) return false;
    out = static_cast<int>(v);
    return true;
}

int Pattern(int argc, char** argv) {
    if (argc < 5) return UsageError("pattern needs a format, a width and a height");
    int width = 0, height = 0;
    if (!Side(argv[3], width) || !Side(argv[4], height))
        return UsageError(std::string("not a size: ") + argv[3] + " x " + argv[4]);
    std::vector<std::string> words(argv + 5, argv + argc);
    auto msg = framegen::PatternMessage(argv[2], width, height, words);
    if (!msg) return UsageError(std::string("no ") + argv[2] + " pattern of that size and form");
    for (uint8_t b : *msg) std::printf("%02x", b);
    std::printf("\n");
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc == 2 && (std::string(argv[1]) == "--help" || std::string(argv[1]) == "-h")) {
        Usage(stdout);
        return 0;
    }
    if (argc == 2 && std::string(argv[1]) == "--version") {
        std::printf("movani-framegen %s\n", MOVANI_VERSION);
        return 0;
    }
    if (argc >= 2 && std::string(argv[1]) == "pattern") return Pattern(argc, argv);
    if (argc != 6) return UsageError("FORMAT WIDTH HEIGHT SEED OUT, or pattern ...");
    std::string format = argv[1];
    int width = 0, height = 0;
    if (!Side(argv[2], width) || !Side(argv[3], height))
        return UsageError(std::string("not a size: ") + argv[2] + " x " + argv[3]);
    auto payload = framegen::EncodePayload(format, width, height,
                                           static_cast<uint32_t>(std::strtoul(argv[4], nullptr, 10)));
    if (!payload) {
        std::fprintf(stderr, "movani-framegen: no %s frame of %s x %s\n", argv[1], argv[2], argv[3]);
        return 2;
    }
    FILE* out = std::fopen(argv[5], "wb");
    if (out == nullptr || std::fwrite(payload->data(), 1, payload->size(), out) != payload->size()) {
        std::fprintf(stderr, "movani-framegen: cannot write %s\n", argv[5]);
        if (out != nullptr) std::fclose(out);
        return 1;
    }
    if (std::fclose(out) != 0) {
        std::fprintf(stderr, "movani-framegen: cannot write %s\n", argv[5]);
        return 1;
    }
    std::printf("ENCODING %d\n", framegen::EncodingOf(format));
    return 0;
}
