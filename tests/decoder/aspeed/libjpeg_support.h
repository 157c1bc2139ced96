// Baseline JPEG files written and read with libjpeg-turbo, for the
// cross-checks and the benchmark. Test-only: never linked into the library.
#pragma once
#include <cstdint>
#include <vector>

#include "encoders/ast2100/Ast2100Encoder.h"

namespace libjpeg_support {

// A JPEG of the given quantised coefficients (AST2100 stream order: per
// macroblock 3 or 6 units, natural order), width and height multiples of the
// macroblock size, quantisation tables as given (natural order), libjpeg's
// standard Huffman tables.
std::vector<uint8_t> WriteCoefficients(int width, int height, ast2100_encoder::Sampling sampling,
                                       const uint8_t lumaQ[64], const uint8_t chromaQ[64],
                                       const std::vector<ast2100_encoder::Coefficients>& units);

// A JPEG of an RGB picture, libjpeg doing the colour conversion and the DCT.
std::vector<uint8_t> CompressRgb(const ast2100_encoder::RgbImage& image, ast2100_encoder::Sampling sampling,
                                 const uint8_t lumaQ[64], const uint8_t chromaQ[64]);

// A JPEG of an RGB picture with libjpeg's own tables at `quality`.
std::vector<uint8_t> CompressRgbQuality(const ast2100_encoder::RgbImage& image, int quality);

// Y, Cb, Cr per pixel, full resolution: accurate integer IDCT, chroma
// replicated (no smoothing), no colour conversion.
std::vector<uint8_t> DecodeToYCbCr(const std::vector<uint8_t>& jpeg, int& width, int& height);

// Marker segments before the scan: marker byte and body (without length).
struct Segment {
    uint8_t marker;
    std::vector<uint8_t> body;
};
std::vector<Segment> Segments(const std::vector<uint8_t>& jpeg);

}  // namespace libjpeg_support
