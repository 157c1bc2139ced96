// movani-framegen FORMAT WIDTH HEIGHT SEED OUT
// Writes the payload of one synthetic frame of FORMAT to OUT and prints the
// rectangle's encoding number as "ENCODING n", so that a controller script
// can send it with "send-update ... @OUT".
#include <cstdio>
#include <cstdlib>
#include <string>

#include "framegen/Frames.h"

int main(int argc, char** argv) {
    if (argc != 6) {
        std::fprintf(stderr, "usage: movani-framegen FORMAT WIDTH HEIGHT SEED OUT\nformats:");
        for (const framegen::Format& f : framegen::Formats()) std::fprintf(stderr, " %s", f.name);
        std::fprintf(stderr, "\n");
        return 2;
    }
    std::string format = argv[1];
    auto payload = framegen::EncodePayload(format, std::atoi(argv[2]), std::atoi(argv[3]),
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
