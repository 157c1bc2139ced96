// Encoder of the older ASPEED JPEG-style video (encoding 88), for tests and
// benchmarks: frames from an RGB image or from given quantised coefficients,
// with all four macroblock codes and every field of the frame header.
#pragma once
#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace aspeed_jpeg_enc {

inline constexpr int kMacroblock = 16;
inline constexpr int kUnits = 6;  // Y0 Y1 Y2 Y3 Cb Cr

struct FrameParams {
    bool chromaFromLuma = false;  // word 1 bit 31
    uint8_t levelA = 0;           // slots 0 and 1, 0..7
    uint8_t levelB = 0;           // slots 2 and 3, 0..7
    uint8_t scaleA = 0;           // slots 0 and 1, 5-bit field, 0 means 16
    uint8_t scaleB = 0;           // slots 2 and 3
    uint8_t word0High = 0;        // bits 31-24 of word 0, not used by the decoder

    uint32_t Word1() const;
};

// Macroblock codes: 0 and 1 at the current position, 2 and 3 with a position;
// even codes use slots 2 and 3, odd codes slots 0 and 1.
enum Code : uint8_t { kCurrent23 = 0, kCurrent01 = 1, kPosition23 = 2, kPosition01 = 3 };

struct Macroblock {
    uint8_t code = kCurrent01;
    uint8_t column = 0;  // codes 2 and 3 only, 7 bits
    uint8_t row = 0;
    int16_t coef[kUnits][64] = {};  // quantised, natural (row-major) order
};

// The integer quantiser of each slot, natural order: what the decoder's
// floating-point slot multiplies by before the scale factors.
std::array<uint16_t, 64> SlotQuant(const FrameParams& params, int slot);
inline int LumaSlot(uint8_t code) { return (code & 1) ? 0 : 2; }

// The Annex K code of `symbol` in the DC or AC table of luminance or chrominance.
void SymbolCode(bool chroma, bool ac, uint8_t symbol, uint32_t& code, int& size);

// Writes the bit stream of a frame piece by piece; tests use it to build
// streams the plain encoder would never make.
class StreamWriter {
public:
    void bits(uint32_t value, int n);  // n <= 32, most significant first
    void symbol(bool chroma, bool ac, uint8_t symbol);  // its Annex K code
    void header(const Macroblock& mb);
    // One data unit in natural order; `chroma` picks the tables.
    void dataUnit(const int16_t* coef, bool chroma, int16_t& predictor);
    void macroblock(const Macroblock& mb);
    // Resets the DC predictors, as the decoder does at each frame.
    void resetPredictors() { pred_[0] = pred_[1] = pred_[2] = 0; }
    size_t bitCount() const { return bitCount_; }
    // Header words and the stream, the last word padded with zero bits.
    std::vector<uint8_t> finish(const FrameParams& params, uint32_t macroblockCount) const;

private:
    std::vector<uint32_t> words_;
    uint64_t acc_ = 0;
    int accBits_ = 0;
    size_t bitCount_ = 0;
    int16_t pred_[3] = {0, 0, 0};
};

// The frame of the given macroblocks; N is their number unless `count` says otherwise.
std::vector<uint8_t> EncodeFrame(const FrameParams& params, std::span<const Macroblock> mbs,
                                 std::optional<uint32_t> count = std::nullopt);

// Macroblocks of an RGB image (3 bytes per pixel, rows `width` pixels long),
// in raster order over the size rounded up to 16, edges replicated. `code`
// chooses the slots; with codes 2 and 3 every macroblock carries its position.
std::vector<Macroblock> MacroblocksFromRgb(std::span<const uint8_t> rgb, int width, int height,
                                           const FrameParams& params, uint8_t code = kCurrent01);

// The Y, Cb, Cr samples that the decoder's colour tables turn back into r, g, b.
void RgbToYcc(int r, int g, int b, double& y, double& cb, double& cr);

}  // namespace aspeed_jpeg_enc
