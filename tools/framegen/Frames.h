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

}  // namespace framegen
