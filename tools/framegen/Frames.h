// Payloads of every video format from one synthetic desktop picture, for
// scripted controllers and tests: the format by name, the picture by seed.
#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace framegen {

struct Format {
    const char* name;
    int32_t encoding;  // the rectangle's encoding number
};

// Every format the generator knows, in the order `movani-framegen` lists them.
const std::vector<Format>& Formats();

// The payload of a width x height frame of `format`; nullopt for an unknown
// format or a size the format cannot carry.
std::optional<std::vector<uint8_t>> EncodePayload(const std::string& format, int width, int height, uint32_t seed);

// The encoding number of `format`, or 0 when unknown.
int32_t EncodingOf(const std::string& format);

// A whole framebuffer-update message of a test pattern whose every pixel a
// test can compute, for controller scripts; nullopt for an unknown format,
// form word or size.
// yarkon: the 15-bit pixel at (x, y) is blue (3x) & 31, green (2y) & 31,
// red (x + y) & 31, in bits 0-4, 5-9 and 10-14; `words` may hold tiles|full
// and plain|huffman|rle.
// aspeed-jpeg: flat 16 x 16 macroblocks; the one at column c, row r is
// red 32 + 48 (c mod 4), green 32 + 48 (r mod 4), blue 200 - 40 ((c + r) mod 4).
std::optional<std::vector<uint8_t>> PatternMessage(const std::string& format, int width, int height,
                                                   const std::vector<std::string>& words);

}  // namespace framegen
