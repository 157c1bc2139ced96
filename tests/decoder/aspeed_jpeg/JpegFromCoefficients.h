// Reference side of the cross-check: the same quantised coefficients as a
// baseline JPEG, and the reference codec's decoding of it.
#pragma once
#include <array>
#include <cstdint>
#include <span>
#include <vector>

#include "encoders/aspeed_jpeg/AspeedJpegEncoder.h"

namespace astjpeg_test {

// A baseline JPEG, 4:2:0, Annex K Huffman tables, whose data units are
// exactly those of `mbs` (raster order over the size rounded up to 16),
// with quantisation tables qY and qC (natural order).
std::vector<uint8_t> JpegFromCoefficients(std::span<const aspeed_jpeg_enc::Macroblock> mbs, int width, int height,
                                          const std::array<uint16_t, 64>& qY, const std::array<uint16_t, 64>& qC);

// Decodes to Y, Cb, Cr per pixel with the accurate integer IDCT and plain
// (replicating) chroma upsampling; empty on failure.
std::vector<uint8_t> DecodeToYcc(const std::vector<uint8_t>& jpeg, int width, int height);

// The reference codec's own RGB output (its full-range colour conversion).
std::vector<uint8_t> DecodeToRgb(const std::vector<uint8_t>& jpeg, int width, int height);

}  // namespace astjpeg_test
