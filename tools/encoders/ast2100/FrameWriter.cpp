/*
 * Turns block data into the bit stream of a frame. JpegBlock and VqBlock first write a block code
 * through Header, then their contents; Unit Huffman-codes one 8 x 8 unit against the running DC
 * predictor of its component. The blocks share that predictor and the bit position, so they must
 * be written in the order they are to be decoded, with End last. Finish then puts the four header
 * bytes in front.
 */
#include "encoders/ast2100/FrameWriter.h"

#include <algorithm>
#include <cstdlib>

#include "decoder/aspeed/ast2100_constants.h"
#include "decoder/aspeed/jpeg_tables.h"

namespace ast2100_encoder {
namespace {

struct Code {
    uint16_t bits = 0;
    uint8_t length = 0;
};

// Symbol to canonical code, as T.81 Annex C assigns them.
struct CodeTable {
    Code code[256];
    explicit CodeTable(const jpeg_tables::HuffmanSpec& codes) {
        int c = 0, k = 0;
        for (int l = 1; l <= 16; ++l) {
            for (int j = 0; j < codes.counts[l - 1]; ++j, ++c)
                code[codes.symbols[k++]] = {static_cast<uint16_t>(c), static_cast<uint8_t>(l)};
            // Moving to the next length appends a zero bit: if 00 is the sole 2-bit code, c is 1
            // here and the 3-bit codes start at 010.
            c <<= 1;
        }
    }
};

const CodeTable& Dc(int table) {
    static const CodeTable t[2] = {CodeTable(jpeg_tables::kDcLuminance), CodeTable(jpeg_tables::kDcChrominance)};
    return t[table];
}
const CodeTable& Ac(int table) {
    static const CodeTable t[2] = {CodeTable(jpeg_tables::kAcLuminance), CodeTable(jpeg_tables::kAcChrominance)};
    return t[table];
}

int SizeOf(int v) {
    int a = std::abs(v), s = 0;
    while (a) {
        ++s;
        a >>= 1;
    }
    return s;
}

// The low `size` bits the decoder extends back to v.
uint32_t ValueBits(int v, int size) {
    // Negative values are offset so that their top bit is 0: with size 2, 3 gives 11 and -3 gives
    // -3 + 4 - 1 = 0, sent as 00.
    return static_cast<uint32_t>(v >= 0 ? v : v + (1 << size) - 1) & ((1u << size) - 1);
}

}  // namespace

// The mode goes high byte first: 422 is 0x01A6, stored as 0x01, 0xA6.
FrameWriter::FrameWriter(int lumaLevel, int chromaLevel, int mode)
    : header_{static_cast<uint8_t>(lumaLevel), static_cast<uint8_t>(chromaLevel), static_cast<uint8_t>(mode >> 8),
              static_cast<uint8_t>(mode)} {}

void FrameWriter::Header(uint32_t code, std::optional<BlockPosition> at) {
    if (at) {
        bits_.Put(code | ast2100_format::code::kPositionFlag, ast2100_format::kCodeBits);
        bits_.Put(static_cast<uint32_t>(at->column) & 0xFF, 8);
        bits_.Put(static_cast<uint32_t>(at->row) & 0xFF, 8);
    } else {
        bits_.Put(code, ast2100_format::kCodeBits);
    }
}

void FrameWriter::Unit(const Coefficients& c, int component) {
    const int table = component == 0 ? 0 : 1;
    const uint8_t* zigzag = jpeg_tables::kNaturalOrder;

    // The DC value travels as a 16-bit difference; sizes above 11 have no code.
    const int diff = std::clamp(c[0] - predictor_[component], -2047, 2047);
    // Adds what was sent, not c[0], to stay in step with the decoder. A jump of 3000 sends 2047
    // and leaves 953 for the component's next unit.
    predictor_[component] = static_cast<int16_t>(predictor_[component] + diff);
    const int dcSize = SizeOf(diff);
    const Code dc = Dc(table).code[dcSize];
    bits_.Put(dc.bits, dc.length);
    if (dcSize) bits_.Put(ValueBits(diff, dcSize), dcSize);

    const CodeTable& ac = Ac(table);
    int run = 0;
    for (int k = 1; k < 64; ++k) {
        // The limit keeps the size at 10 bits or less, the largest the baseline AC tables have
        // codes for.
        const int v = std::clamp<int>(c[zigzag[k]], -1023, 1023);
        if (v == 0) {
            ++run;
            continue;
        }
        // Long runs are split only once a nonzero value follows: 35 zeros become two 0xF0 codes
        // and a run of 3. Trailing zeros need just the end code below.
        while (run >= 16) {
            bits_.Put(ac.code[0xF0].bits, ac.code[0xF0].length);
            run -= 16;
        }
        const int size = SizeOf(v);
        const Code code = ac.code[run << 4 | size];
        bits_.Put(code.bits, code.length);
        bits_.Put(ValueBits(v, size), size);
        run = 0;
    }
    // When coefficient 63 is nonzero, run is 0 and no end code is written, since the unit is
    // already full.
    if (run > 0) bits_.Put(ac.code[0x00].bits, ac.code[0x00].length);
}

void FrameWriter::JpegBlock(std::span<const Coefficients> units, bool level0, std::optional<BlockPosition> at) {
    Header(level0 ? ast2100_format::code::kJpegLevel0 : ast2100_format::code::kJpeg, at);
    const int n = static_cast<int>(units.size());
    // The last two units are Cb and Cr: of 6, units 0 to 3 map to component 0, unit 4 to 1 and
    // unit 5 to 2; of 3, they map to 0, 1 and 2.
    for (int u = 0; u < n; ++u) Unit(units[u], u < n - 2 ? 0 : u - (n - 3));
}

void FrameWriter::VqBlock(std::span<const VqEntry> entries, std::span<const uint8_t> choices,
                          std::optional<BlockPosition> at) {
    const size_t n = entries.size();
    const uint32_t code = n == 1 ? ast2100_format::code::kVq1 : n == 2 ? ast2100_format::code::kVq2
                                                                        : ast2100_format::code::kVq4;
    Header(code, at);
    for (const VqEntry& e : entries) {
        if (e.colour) {
            // The top bit of the three says that a colour follows: index 2 is written as 110 with
            // a new colour and as 010 without.
            bits_.Put(4u | (static_cast<uint32_t>(e.index) & 3), 3);
            bits_.Put(*e.colour & 0xFFFFFF, 24);
        } else {
            bits_.Put(static_cast<uint32_t>(e.index) & 3, 3);
        }
    }
    const int bpp = n == 1 ? 0 : n == 2 ? 1 : 2;
    if (bpp == 0) return;
    // Missing choices are filled with entry 0, so the block still has its 64 selectors.
    for (size_t p = 0; p < 64; ++p) bits_.Put(p < choices.size() ? choices[p] : 0, bpp);
}

void FrameWriter::End() { bits_.Put(ast2100_format::code::kEnd, ast2100_format::kCodeBits); }

std::vector<uint8_t> FrameWriter::Finish() const {
    // The header is added as plain bytes, outside the word packing, so it takes no part in
    // bitCount.
    std::vector<uint8_t> out(header_, header_ + 4);
    const std::vector<uint8_t> words = bits_.Bytes();
    out.insert(out.end(), words.begin(), words.end());
    return out;
}

}  // namespace ast2100_encoder
