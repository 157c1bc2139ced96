// Tables of the AST2100 decoder, built once per process from the shared JPEG
// tables: Huffman look-ups, quantisation multipliers of every level, the
// range-limit table and the YCbCr to RGB tables.
#pragma once
#include <cstdint>

#include "decoder/aspeed/jpeg_tables.h"

namespace ast2100_tables {

// One Huffman table (DC or AC part) in the form the decoder walks: look-ups
// of a few bits of the window, about 21 KiB, where one entry per 16-bit
// prefix would be 256 KiB and mostly out of the cache.
struct HuffmanTable {
    // Canonical codes per length 1..16 (index 0 unused); -1 and 0 when none.
    int32_t firstCode[17];
    int32_t lastCode[17];
    // The symbols in code order; the first of length L at symbolStart[L].
    uint8_t symbols[256];
    int32_t symbolStart[17];
    int longest;  // the longest code's length

    // Length and symbol of the code that the next 16 stream bits begin:
    // length in the high byte, symbol in the low byte. A prefix that begins
    // no code takes the longest length and symbol 0.
    uint16_t LengthSymbol(uint32_t prefix16) const {
        const uint16_t w = wide[prefix16 >> kLongBits];
        return (w >> 8) ? w : LongLengthSymbol(w, prefix16);
    }
    // The same found code by code from firstCode and lastCode.
    uint16_t WalkLengthSymbol(uint32_t prefix16) const;

    // LengthSymbol for codes of at most kFastBits bits, indexed by that many
    // bits; 0 where the code is longer.
    static constexpr int kFastBits = 9;
    uint16_t fast[1 << kFastBits];
    // Code and extra bits together when both fit in kFastBits: what a
    // coefficient decode gives (see FastCoef); 0 where they do not fit.
    uint32_t fastCoef[1 << kFastBits];
    // fastCoef by the same rule for kWideBits bits: what the decoder looks up
    // first (a desktop's large coefficients rarely fit in nine bits).
    static constexpr int kWideBits = 11;
    uint32_t wideCoef[1 << kWideBits];
    // The code that the next kWideBits bits begin, as a CodeEntry, for
    // every prefix; CodeEntry::kLongCode where the code is longer (AC codes
    // only: every DC code fits), with the entry of `wide` in its low byte
    // for LongLengthSymbol. What the vector paths look up, once per
    // coefficient.
    uint16_t code[1 << kWideBits];
    // LengthSymbol of a prefix whose `code` entry is kLongCode: one look-up.
    uint16_t LongLengthSymbol(uint32_t entry, uint32_t prefix16) const {
        const uint32_t row = entry & 0xFF;
        if (row == kNoRow) [[unlikely]]
            return WalkLengthSymbol(prefix16);
        return longCodes[row][prefix16 & ((1u << kLongBits) - 1)];
    }

    // LengthSymbol by the first kWideBits bits where those decide it;
    // elsewhere (longer codes) the row of longCodes that the remaining
    // kLongBits bits index, or kNoRow when the rows ran out.
    static constexpr int kLongBits = 16 - kWideBits;
    static constexpr int kLongRows = 16;
    static constexpr uint16_t kNoRow = 0xFF;
    uint16_t wide[1 << kWideBits];
    uint16_t longCodes[kLongRows][1 << kLongBits];
};

// A packed fastCoef entry: bits used (0-5, first, so that the window's
// shift takes them without a shift of the entry), zero run (8-11), kind
// (12-13), value (signed, 16-31).
namespace FastCoef {
inline constexpr uint32_t kValue = 1;  // a coefficient after `run` zeros (DC: the difference)
inline constexpr uint32_t kZeroRun = 2;  // 16 zeros
inline constexpr uint32_t kEndOfBlock = 3;
inline constexpr int32_t Value(uint32_t e) { return static_cast<int32_t>(e) >> 16; }
inline constexpr int Length(uint32_t e) { return static_cast<int>(e & 63); }
inline constexpr int Run(uint32_t e) { return static_cast<int>((e >> 8) & 15); }
inline constexpr uint32_t Kind(uint32_t e) { return (e >> 12) & 3; }
inline constexpr uint32_t Make(uint32_t kind, int used, int run, int32_t value) {
    return static_cast<uint32_t>(used) | static_cast<uint32_t>(run) << 8 | kind << 12 |
           (static_cast<uint32_t>(value) << 16);
}
}  // namespace FastCoef

// A packed code entry: the bits that the code and its extra bits take
// (bits 0-5), the number of extra bits (6-9), the zero run before the
// coefficient (10-13), and kEnd for an end of block. A run of 16 zeros is a
// run of 15 and a coefficient of no extra bits, which is 0.
namespace CodeEntry {
inline constexpr uint32_t kEnd = 1u << 14;
inline constexpr uint32_t kLongCode = 1u << 15;
// The entry of a code of `length` bits with `symbol` (a run/size pair when
// `ac`, else a DC size), its extra bits not known.
inline constexpr uint32_t Make(int length, int symbol, bool ac) {
    const int run = ac ? symbol >> 4 : 0;
    const int size = symbol & 15;  // DC sizes are at most 11
    if (ac && size == 0) return static_cast<uint32_t>(length) | (run == 15 ? 15u << 10 : kEnd);
    return static_cast<uint32_t>(length + size) | static_cast<uint32_t>(size) << 6 | static_cast<uint32_t>(run) << 10;
}
inline constexpr int Bits(uint32_t e) { return static_cast<int>(e & 63); }
inline constexpr int Size(uint32_t e) { return static_cast<int>((e >> 6) & 15); }
inline constexpr int Run(uint32_t e) { return static_cast<int>((e >> 10) & 15); }
}  // namespace CodeEntry

// Table 0 luminance, table 1 chrominance.
struct HuffmanSet {
    HuffmanTable dc[2];
    HuffmanTable ac[2];
};
const HuffmanSet& Huffman();

// Builds one table from its Annex K counts and symbols.
// `ac`: symbols are run/size pairs, else DC sizes.
void BuildHuffmanTable(const jpeg_tables::HuffmanSpec& codes, bool ac, HuffmanTable& table);
// The FastCoef entry of the `bits`-bit prefix p (0 where code and extra bits
// do not fit), from the table's LengthSymbol.
uint32_t FastCoefEntry(const HuffmanTable& table, bool ac, int bits, uint32_t p);

// Inverse-DCT scale factors cos(k*pi/16)*sqrt(2), k = 0..7, in single precision.
extern const float kIdctScale[8];

// Dequantisation multipliers, natural order, 16 fraction bits, the scale
// factors of the fast inverse DCT folded in. [component][level][index],
// component 0 luminance, 1 chrominance.
struct QuantSet {
    int64_t multiplier[2][jpeg_tables::kLevels][64];
    // The same in zigzag order, padded like kNaturalOrder: the multiplier of
    // the k-th coefficient of a unit, without looking its position up first.
    int64_t zigzag[2][jpeg_tables::kLevels][64 + 15];
};
const QuantSet& Quant();
// trunc(((q * s[r]) * s[c]) * 65536) in single precision, step by step.
int64_t QuantMultiplier(uint8_t q, int r, int c);

// The 1408-byte sample range-limit table; RangeLimit() points at its 257th
// byte, so indices -256..1151 are valid.
inline constexpr int kRangeLimitSize = 1408;
inline constexpr int kRangeLimitOrigin = 256;
const uint8_t* RangeLimit();

// Studio-range BT.601 YCbCr to RGB in 16.16 fixed point.
struct ColourTables {
    int32_t y[256];
    int32_t crR[256];
    int32_t cbB[256];
    int32_t crG[256];
    int32_t cbG[256];
};
const ColourTables& Colour();

}  // namespace ast2100_tables
