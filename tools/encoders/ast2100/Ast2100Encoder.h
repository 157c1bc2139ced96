// An AST2100 encoder for tests and benchmarks: an RGB image to one frame.
// Areas of at most four colours become VQ blocks, everything else JPEG
// macroblocks (forward DCT, the decoder's quantisation tables, Annex K
// Huffman codes). With a previous image only the blocks that changed are
// sent, positioned where the decoder's running position would miss them.
#pragma once
#include <cstdint>
#include <vector>

#include "encoders/ast2100/FrameWriter.h"

namespace ast2100_encoder {

struct RgbImage {
    int width = 0;
    int height = 0;
    std::vector<uint8_t> rgb;  // R, G, B per pixel, row by row

    RgbImage() = default;
    RgbImage(int w, int h) : width(w), height(h), rgb(static_cast<size_t>(w) * h * 3) {}
    // The pixel at (x, y), the nearest edge pixel outside the image.
    const uint8_t* at(int x, int y) const;
    uint8_t* mut(int x, int y) { return rgb.data() + (static_cast<size_t>(y) * width + x) * 3; }
};

struct Options {
    Sampling sampling = Sampling::k444;
    int lumaLevel = 4;
    int chromaLevel = 4;
    bool useVq = true;
    // JPEG macroblocks with codes 4/12, quantised with the level-0 tables.
    bool level0Blocks = false;
    // When set (same size), blocks equal to it are left out.
    const RgbImage* previous = nullptr;
};

struct EncodeStats {
    int jpegBlocks = 0;
    int vqBlocks = 0;
    int positioned = 0;
};

std::vector<uint8_t> EncodeFrame(const RgbImage& image, const Options& options, EncodeStats* stats = nullptr);

// The quantised units of every macroblock of the image, in raster order and
// stream order within a macroblock (what EncodeFrame codes without VQ).
std::vector<Coefficients> ImageUnits(const RgbImage& image, Sampling sampling, int lumaLevel, int chromaLevel);

// A frame of JPEG macroblocks in raster order from given quantised
// coefficients: `units` holds 3 (4:4:4) or 6 (4:2:0) units per macroblock, in
// stream order, natural order within a unit.
std::vector<uint8_t> EncodeCoefficients(Sampling sampling, int lumaLevel, int chromaLevel,
                                        const std::vector<Coefficients>& units);

// Studio-range BT.601 RGB to packed Y << 16 | Cb << 8 | Cr, chosen so that the
// decoder's conversion gives back the closest colour it can produce.
uint32_t BestYCbCr(uint8_t r, uint8_t g, uint8_t b);
// What the decoder shows for a packed YCbCr colour: R, G, B.
void DecodedRgb(uint32_t ycbcr, uint8_t rgb[3]);

// Forward DCT of 64 level-shifted samples (natural order), quantised by q.
Coefficients ForwardDct(const float samples[64], const uint8_t q[64]);

int ModeValue(Sampling s);

}  // namespace ast2100_encoder
