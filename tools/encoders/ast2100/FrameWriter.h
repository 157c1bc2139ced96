// Writes one AST2100 frame block by block: the header, JPEG macroblocks from
// quantised coefficients, VQ blocks, the end code. Keeps the DC predictors and
// the colour cache the way the decoder will, so callers deal in values only.
#pragma once
#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "encoders/ast2100/BitWriter.h"

namespace ast2100_encoder {

enum class Sampling { k420, k444 };

struct BlockPosition {
    int column = 0;
    int row = 0;
};

// One colour entry of a VQ block: the cache index it uses, and the colour
// (Y << 16 | Cb << 8 | Cr) when it stores a new one.
struct VqEntry {
    int index = 0;
    std::optional<uint32_t> colour;
};

// 64 quantised coefficients in natural (row-major) order.
using Coefficients = std::array<int16_t, 64>;

class FrameWriter {
public:
    // `mode` is the header's mode value (422, 444 or anything for tests).
    FrameWriter(int lumaLevel, int chromaLevel, int mode);

    // A JPEG macroblock: 3 units (Y, Cb, Cr) or 6 (Y0..Y3, Cb, Cr).
    // `level0` selects codes 4/12 instead of 0/8.
    void JpegBlock(std::span<const Coefficients> units, bool level0 = false,
                   std::optional<BlockPosition> at = std::nullopt);
    // A VQ block of 1, 2 or 4 entries; `choices` holds 64 entry numbers
    // (ignored for one entry).
    void VqBlock(std::span<const VqEntry> entries, std::span<const uint8_t> choices,
                 std::optional<BlockPosition> at = std::nullopt);
    void End();
    // Anything else, for damaged streams.
    void Raw(uint32_t value, int bits) { bits_.Put(value, bits); }

    std::vector<uint8_t> Finish() const;
    size_t bitCount() const { return bits_.bitCount(); }

private:
    void Unit(const Coefficients& c, int component);
    void Header(uint32_t code, std::optional<BlockPosition> at);

    uint8_t header_[4];
    BitWriter bits_;
    int16_t predictor_[3] = {0, 0, 0};
};

}  // namespace ast2100_encoder
