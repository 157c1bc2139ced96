// The encoding-88 decoder in its first, plain form, kept for the tests to
// check the fast one against: a 32-bit bit window refilled word by word,
// every Huffman code found bit by bit by the smallest and largest code of
// each length, the inverse DCT in 64-bit arithmetic on every unit, and the
// colour rule pixel by pixel. Slow on purpose; it shares no code with the
// decoder beyond the constant tables.
#pragma once
#include <cstddef>
#include <cstdint>
#include <span>

#include "decoder/FrameBuffer.h"

namespace astjpeg_ref {

// The reader state the decoder exposes: window, rest of the current word,
// bits left in it (1..32) and the index of the next word to load.
struct Reader {
    uint32_t codebuf = 0;
    uint32_t newbuf = 0;
    int newbits = 32;
    size_t index = 2;
    std::span<const uint8_t> stream;

    void start(std::span<const uint8_t> s);
    uint32_t word(size_t i) const;  // zero past the last whole word
    uint32_t peek(int k) const { return codebuf >> (32 - k); }
    void skip(int k);
    int32_t get(int k);
    uint64_t consumedBits() const { return uint64_t{32} * index - 32 - static_cast<uint64_t>(newbits); }
    uint64_t availableBits() const { return uint64_t{32} * (stream.size() / 4); }
};

// One data unit with the luminance (0) or chrominance (1) DC and AC tables;
// the coefficients in natural order.
void DataUnit(Reader& reader, int dcTable, int acTable, int16_t& predictor, int16_t coef[64]);
inline void DataUnit(Reader& reader, int table, int16_t& predictor, int16_t coef[64]) {
    DataUnit(reader, table, table, predictor, coef);
}

// The four quantisation slots of a frame's word 1.
void Slots(uint32_t word1, float slots[4][64]);

// Dequantises and inverse-transforms one unit.
void Idct(const int16_t coef[64], const float* slot, uint8_t out[64]);

// Decodes a whole frame (header words included) of `length` real bytes into
// `frame`, whose rows are the padded width apart; returns the decoder's result.
int DecodeFrame(const uint8_t* payload, size_t length, int width, int height, FrameBuffer frame);

}  // namespace astjpeg_ref
