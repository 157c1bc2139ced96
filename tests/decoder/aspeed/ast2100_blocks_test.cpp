// Blocks of the AST2100 stream: Huffman look-ups, data units, dequantisation,
// colour conversion and the VQ colour cache.
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <cstring>
#include <numbers>

#include "Ast2100Harness.h"
#include "decoder/aspeed/ast2100_colour.h"
#include "decoder/aspeed/ast2100_idct.h"
#include "decoder/aspeed/ast2100_tables.h"
#include "decoder/aspeed/jpeg_tables.h"
#include "encoders/ast2100/Ast2100Encoder.h"
#include "encoders/ast2100/FrameWriter.h"

using namespace ast2100_test;
using namespace ast2100_encoder;
namespace tables = ast2100_tables;

namespace {

constexpr int k444 = 444;
// The mode value for 4:2:0 frames is 422, not 420. With it a macroblock is 16x16 pixels and a JPEG
// block holds six data units, four of luminance and two of chrominance.
constexpr int k420 = 422;

// The code is right-aligned in `bits`: its first stream bit is bit `length` - 1, and leading zeros
// count only through `length`.
struct Code {
    uint32_t bits;
    int length;
};

// The canonical code of a symbol, assigned the T.81 Annex C way.
Code CodeOf(const jpeg_tables::HuffmanSpec& codes, uint8_t symbol) {
    // Codes of one length are consecutive, and going to the next length appends a zero bit. With
    // counts 0, 2, 1 the codes are 00 and 01, then `code` is 2 and the shift makes it 4, so the
    // third symbol gets 100.
    uint32_t code = 0;
    int k = 0;
    for (int l = 1; l <= 16; ++l) {
        for (int j = 0; j < codes.counts[l - 1]; ++j, ++code, ++k)
            if (codes.symbols[k] == symbol) return {code, l};
        code <<= 1;
    }
    // ADD_FAILURE rather than FAIL, because a fatal gtest assertion returns without a value and
    // cannot be used in a function that returns a Code.
    ADD_FAILURE() << "no code for symbol " << int(symbol);
    return {0, 0};
}

// Writes the Huffman code alone. For a symbol with a nonzero size the caller must add the value
// bits itself with Raw, or the decoder takes them from whatever follows.
void Put(FrameWriter& w, const jpeg_tables::HuffmanSpec& codes, uint8_t symbol) {
    const Code c = CodeOf(codes, symbol);
    w.Raw(c.bits, c.length);
}

// A data unit with DC size 0 and an immediate end of block.
void FlatUnit(FrameWriter& w, bool chroma) {
    // DC size 0 has no extra bits and means a difference of 0, so the unit repeats the component's
    // DC predictor. It is mid-grey only while that predictor is still 0.
    Put(w, chroma ? jpeg_tables::kDcChrominance : jpeg_tables::kDcLuminance, 0);
    Put(w, chroma ? jpeg_tables::kAcChrominance : jpeg_tables::kAcLuminance, 0x00);
}

// Takes Y in bits 16 to 23, Cb in bits 8 to 15 and Cr in the low byte, the same packing as the VQ
// colours.
Rgb Colour(uint32_t ycbcr) {
    uint8_t rgb[3];
    DecodedRgb(ycbcr, rgb);
    return {rgb[0], rgb[1], rgb[2]};
}

// Decoding the T.81 way, one bit at a time (F.16), for the look-up tests.
struct Reference {
    // All three arrays are indexed by code length 1 to 16, and entry 0 is not set. `valptr` is the
    // position of a length's first symbol; `mincode` and `maxcode` are its smallest and largest
    // code.
    int32_t maxcode[18];
    int32_t valptr[17];
    int32_t mincode[17];
    explicit Reference(const jpeg_tables::HuffmanSpec& codes) {
        int code = 0, k = 0;
        for (int l = 1; l <= 16; ++l) {
            valptr[l] = k;
            mincode[l] = code;
            code += codes.counts[l - 1];
            k += codes.counts[l - 1];
            // After the addition `code` is one past the last code of this length. A length without
            // codes gets -1, which no code read from the stream can be less than or equal to, so
            // Decode passes over it.
            maxcode[l] = codes.counts[l - 1] ? code - 1 : -1;
            code <<= 1;
        }
    }
    // Length and symbol of the code that `prefix` begins with; length 0 if none.
    std::pair<int, int> Decode(const jpeg_tables::HuffmanSpec& codes, uint32_t prefix) const {
        int32_t code = 0;
        for (int l = 1; l <= 16; ++l) {
            // `prefix` holds 16 bits with the first stream bit on top, so length 1 looks at bit 15
            // and length 16 at bit 0.
            code = code << 1 | ((prefix >> (16 - l)) & 1);
            // Comparing with the largest code is enough: in a canonical code, the leading bits of
            // a longer code are always greater than every code of the shorter length.
            if (code <= maxcode[l]) return {l, codes.symbols[valptr[l] + code - mincode[l]]};
        }
        return {0, 0};
    }
};

}  // namespace

TEST(Ast2100Huffman, LookUpsGiveTheCanonicalCodeOfEveryPrefix) {
    const tables::HuffmanSet& set = tables::Huffman();
    struct Case {
        const jpeg_tables::HuffmanSpec& codes;
        const tables::HuffmanTable& table;
        int longest;
    } cases[] = {{jpeg_tables::kDcLuminance, set.dc[0], 9},
                 {jpeg_tables::kDcChrominance, set.dc[1], 11},
                 {jpeg_tables::kAcLuminance, set.ac[0], 16},
                 {jpeg_tables::kAcChrominance, set.ac[1], 16}};
    for (const Case& c : cases) {
        const Reference ref(c.codes);
        int invalid = 0;
        // No code is longer than 16 bits, so these values cover every possible look-up.
        for (uint32_t v = 0; v < 65536; ++v) {
            const auto [length, symbol] = ref.Decode(c.codes, v);
            const int want = v == 65535 || length == 0 ? c.longest : length;
            // A prefix that begins no code gives the longest length and symbol 0.
            const uint16_t lengthSymbol = want << 8 | (length == 0 ? 0 : symbol);
            // The length is in the high byte and the symbol in the low byte. The luminance end of
            // block, 1010, gives 0x0400 for each v from 0xA000 to 0xAFFF. The direct look-up and
            // the walk must agree on this.
            ASSERT_EQ(c.table.LengthSymbol(v), lengthSymbol) << v;
            ASSERT_EQ(c.table.WalkLengthSymbol(v), lengthSymbol) << v;
            const uint16_t fast = c.table.fast[v >> (16 - tables::HuffmanTable::kFastBits)];
            if (want <= tables::HuffmanTable::kFastBits) {
                ASSERT_EQ(fast, lengthSymbol) << v;
            } else {
                // Zero can mark a code too long for this table because a real entry has a nonzero
                // length in its high byte.
                ASSERT_EQ(fast, 0) << v;
            }
            invalid += length == 0;
        }
        // Makes sure the loop did meet prefixes without a code, so that the fallback was really
        // tested.
        EXPECT_GT(invalid, 0);
        EXPECT_EQ(c.table.LengthSymbol(0) >> 8, 2);

        // Code and extra bits in one look-up, where both fit in 9 bits.
        namespace fc = tables::FastCoef;
        // The tables are told apart by address. This works because Case holds `codes` as a
        // reference; a copy would have an address of its own and every table would pass for DC.
        const bool ac = &c.codes == &jpeg_tables::kAcLuminance || &c.codes == &jpeg_tables::kAcChrominance;
        int fast = 0;
        for (uint32_t p = 0; p < 512; ++p) {
            const uint32_t e = c.table.fastCoef[p];
            // Moves the 9 bits to the top of a 16-bit prefix. The zeros below cannot matter to an
            // entry that fits, and a code that needs them is longer than 9 bits and is skipped.
            auto [length, symbol] = ref.Decode(c.codes, p << 7);
            // For DC luminance the longest length is 9, so a prefix without a code still fits and
            // must have an entry of value 0. With 11 or 16 bits it does not fit.
            if (length == 0) length = c.longest;  // no code: longest length, symbol 0
            // An AC symbol has the zero run in its high four bits and the size in its low four; a
            // DC symbol is the size itself.
            const int size = ac ? symbol & 15 : symbol;
            const bool fits = length + (ac && size == 0 ? 0 : size) <= 9;
            ASSERT_EQ(e != 0, fits) << p;
            if (!fits) continue;
            ++fast;
            // These two kinds carry no value, so only kind and length are compared.
            if (ac && size == 0) {
                ASSERT_EQ(fc::Kind(e), symbol == 0xF0 ? fc::kZeroRun : fc::kEndOfBlock) << p;
                ASSERT_EQ(fc::Length(e), length) << p;
                continue;
            }
            // Takes the `size` bits right after the code. For luminance AC symbol 0x01, code 00,
            // the shift is 9 - 2 - 1 = 6, which leaves the third bit of the prefix.
            const int bits = size ? static_cast<int>((p >> (9 - length - size)) & ((1u << size) - 1)) : 0;
            // A leading 1 bit means a positive value, a leading 0 a negative one. With size 3, the
            // bits 101 give 5, and 010 give 2 - 8 + 1 = -5.
            const int value = size == 0 ? 0 : bits >= (1 << (size - 1)) ? bits : bits - (1 << size) + 1;
            ASSERT_EQ(fc::Kind(e), fc::kValue) << p;
            ASSERT_EQ(fc::Length(e), length + size) << p;
            ASSERT_EQ(fc::Value(e), value) << p;
            ASSERT_EQ(fc::Run(e), ac ? symbol >> 4 : 0) << p;
        }
        EXPECT_GT(fast, 256);
    }
}

TEST(Ast2100Quant, MultipliersAreTheSinglePrecisionProducts) {
    // Values computed independently in IEEE single precision.
    struct Case {
        int component, level, index;
        int64_t multiplier;
    } cases[] = {
        {0, 0, 0, 1310720},  {0, 0, 1, 1181713},    {0, 0, 9, 1891250},    {0, 0, 27, 3262159},
        {0, 0, 63, 613601},  {1, 0, 4, 12124160},   {1, 0, 63, 922896},    {1, 0, 9, 4917251},
        {0, 11, 0, 65536},   {0, 11, 63, 14965},
    };
    // A multiplier is the table entry times the scales of its row and column, with 16 fraction
    // bits. Luminance level 0 starts with 20 * 65536 = 1310720; index 9, row 1 and column 1, is 15
    // * 1.38704 * 1.38704 * 65536, about 1891250.
    for (const Case& c : cases)
        EXPECT_EQ(tables::Quant().multiplier[c.component][c.level][c.index], c.multiplier)
            << c.component << " " << c.level << " " << c.index;
    // Starts at 1 because the formula would give the square root of 2 for k = 0, where the scale
    // is 1. The comparison is exact, so the constants must be the nearest floats.
    for (int k = 1; k < 8; ++k)
        EXPECT_EQ(tables::kIdctScale[k], static_cast<float>(std::cos(k * std::numbers::pi / 16) * std::sqrt(2.0))) << k;
    EXPECT_EQ(tables::kIdctScale[0], 1.0f);
}

TEST(Ast2100Tables, RangeLimitAndColourCorners) {
    const uint8_t* p = tables::RangeLimit();
    for (int i = -256; i < 1152; ++i) {
        // The layout serves an index of 128 + (v & 0x3FF), which runs from 128 to 1151. v = 200
        // gives 328, so 255; v = -1 gives 1151, so 127; v = -200 gives 952, so 0. Beyond 10 bits v
        // wraps: 512 gives 640, so 0.
        const int want = i < 0 ? 0 : i < 256 ? i : i < 640 ? 255 : i < 1024 ? 0 : i - 1024;
        ASSERT_EQ(p[i], want) << i;
    }
    struct Case {
        uint32_t ycbcr;
        Rgb rgb;
    } cases[] = {
        {0x108080, {0, 0, 0}},       {0xEB8080, {255, 255, 255}}, {0x000080, {0, 31, 0}},
        {0xFFFFFF, {255, 125, 255}}, {0x808080, {130, 130, 130}}, {0x515AF0, {255, 0, 0}},
        {0x913622, {0, 255, 1}},     {0x29F06E, {0, 0, 255}},     {0xC08080, {205, 205, 205}},
    };
    // Each colour goes through a whole frame with a single one-colour VQ block, which stores it at
    // cache index 1 and needs no per-pixel choices.
    for (const Case& c : cases) {
        FrameWriter w(0, 0, k444);
        const VqEntry e{1, c.ycbcr};
        w.VqBlock(std::span<const VqEntry>(&e, 1), {});
        w.End();
        Harness h(8, 8);
        ASSERT_EQ(h.Decode(w.Finish(), 8, 8), 1);
        EXPECT_EQ(h.Pixel(0, 0), c.rgb) << std::hex << c.ycbcr;
        EXPECT_EQ(h.Pixel(7, 7), c.rgb) << std::hex << c.ycbcr;
        EXPECT_EQ(h.Raw(3, 3)[0], kSentinel);  // byte 0 untouched
    }
}

// Units written symbol by symbol against the same content written by the
// encoder, or against the flat result.
TEST(Ast2100Jpeg, DataUnitRunsAndEnds) {
    // Y 128 with neutral chroma is 1.164 * (128 - 16) = 130.4 in studio range, hence 130 and not
    // 128.
    const Rgb grey{130, 130, 130};
    auto decode = [](const std::vector<uint8_t>& p, Harness& h) { return h.Decode(p, 8, 8); };

    {  // DC size 0, end of block: every sample 128.
        FrameWriter w(3, 3, k444);
        // The four-bit block code 0 starts a JPEG block. In 4:4:4 one luminance and two
        // chrominance units must follow, in that order.
        w.Raw(0, 4);
        FlatUnit(w, false);
        FlatUnit(w, true);
        FlatUnit(w, true);
        w.End();
        Harness h(8, 8);
        ASSERT_EQ(decode(w.Finish(), h), 1);
        for (int i = 0; i < 64; ++i) ASSERT_EQ(h.Pixel(i % 8, i / 8), grey);
    }
    {  // Four zero runs of 16 from k = 1 end the unit without an end of block.
        FrameWriter w(3, 3, k444);
        w.Raw(0, 4);
        Put(w, jpeg_tables::kDcLuminance, 0);
        // Each run moves k on by 16: 17, 33, 49, 65. Past 63 the unit is over, so the next bits
        // already belong to the first chrominance unit; a decoder still waiting for an end of
        // block would lose its place there.
        for (int i = 0; i < 4; ++i) Put(w, jpeg_tables::kAcLuminance, 0xF0);
        FlatUnit(w, true);
        FlatUnit(w, true);
        w.End();
        Harness h(8, 8);
        ASSERT_EQ(decode(w.Finish(), h), 1);
        EXPECT_EQ(h.Pixel(5, 5), grey);
    }
    {  // r = 15, s = 4 at k = 60 stores at position 63 and ends the unit.
        FrameWriter raw(0, 0, k444);
        raw.Raw(0, 4);
        Put(raw, jpeg_tables::kDcLuminance, 0);
        for (int i = 0; i < 3; ++i) Put(raw, jpeg_tables::kAcLuminance, 0xF0);  // k = 49
        // Run 10 and size 4: k goes from 49 to 59, and the 9 written next is stored there as it
        // is, since its top bit is set.
        Put(raw, jpeg_tables::kAcLuminance, 0xA4);                               // k = 59
        raw.Raw(9, 4);
        // After the store k is 60, and a run of 15 takes it to 75, past the end of the unit. The
        // value must still land at 63 and its four bits must be consumed.
        Put(raw, jpeg_tables::kAcLuminance, 0xF4);  // k = 75: position 63
        raw.Raw(15, 4);
        FlatUnit(raw, true);
        FlatUnit(raw, true);
        raw.End();

        Coefficients y{};
        // Coefficients are in row order while k counts in zigzag order, so position 59 has to be
        // mapped. Position 63 is the same in both.
        y[jpeg_tables::kNaturalOrder[59]] = 9;
        y[63] = 15;
        const Coefficients zero{};
        const std::vector<Coefficients> units = {y, zero, zero};
        FrameWriter enc(0, 0, k444);
        enc.JpegBlock(units);
        enc.End();
        // `units` already holds its own copy of `y`, so this changes only the block without the
        // last coefficient.
        y[63] = 0;
        const std::vector<Coefficients> without = {y, zero, zero};
        FrameWriter other(0, 0, k444);
        other.JpegBlock(without);
        other.End();

        Harness a(8, 8), b(8, 8), c(8, 8);
        ASSERT_EQ(decode(raw.Finish(), a), 1);
        ASSERT_EQ(decode(enc.Finish(), b), 1);
        ASSERT_EQ(decode(other.Finish(), c), 1);
        EXPECT_EQ(a.frame(), b.frame());
        // Shows that the coefficient at 63 is visible in the picture; without this, the equality
        // above would also hold if both decodes dropped it.
        EXPECT_NE(a.frame(), c.frame());
    }
}

// DC-only units: sample = 128 + (dc * q0) / 8 (q0 the table's first entry).
TEST(Ast2100Jpeg, DcPredictorCarriesAcrossUnitsAndMacroblocks) {
    // Luminance level 5: q0 = 6.
    auto unit = [](int dc) {
        Coefficients c{};
        c[0] = static_cast<int16_t>(dc);
        return c;
    };
    const Coefficients zero{};
    FrameWriter w(5, 5, k420);
    // The stream carries differences from the previous luminance unit: 8, 8, -24, 8 here, then 40,
    // 0, 0, 0 in the second block. Its last three units are bright only through the predictor.
    const std::vector<Coefficients> first = {unit(8), unit(16), unit(-8), unit(0), zero, zero};
    const std::vector<Coefficients> second = {unit(40), unit(40), unit(40), unit(40), zero, zero};
    w.JpegBlock(first);
    w.JpegBlock(second);
    w.End();
    Harness h(32, 16);
    ASSERT_EQ(h.Decode(w.Finish(), 32, 16), 1);
    // The four luminance units are placed top left, top right, bottom left, bottom right. The
    // first gives 128 + 8 * 6 / 8 = 134, the third 128 - 6 = 122, and those of the second block
    // 128 + 40 * 6 / 8 = 158.
    EXPECT_EQ(h.Pixel(3, 3), Colour(0x868080));    // 134
    EXPECT_EQ(h.Pixel(12, 3), Colour(0x8C8080));   // 140
    EXPECT_EQ(h.Pixel(3, 12), Colour(0x7A8080));   // 122
    EXPECT_EQ(h.Pixel(12, 12), Colour(0x808080));  // 128
    EXPECT_EQ(h.Pixel(20, 3), Colour(0x9E8080));   // 158
    EXPECT_EQ(h.Pixel(31, 15), Colour(0x9E8080));
}

// Codes 4 and 12 dequantise with the level-0 tables whatever the header says.
TEST(Ast2100Jpeg, Code4And12UseTheLevel0Tables) {
    Coefficients y{}, cb{};
    y[0] = 3;
    cb[0] = 2;
    const Coefficients zero{};
    const std::vector<Coefficients> units = {y, cb, zero};
    struct Case {
        bool level0;
        // Without a position the block goes to the current place, here the first; with one it goes
        // to that block column and row.
        std::optional<BlockPosition> at;
        uint32_t ycbcr;
    } cases[] = {
        // Level 11: q0 1 and 1, samples 128 + 0.
        {false, std::nullopt, 0x808080},
        {false, BlockPosition{1, 0}, 0x808080},
        // Level 0: luminance q0 20 (3 * 20 / 8 = 7), chrominance 31 (2 * 31 / 8 = 7).
        {true, std::nullopt, 0x878780},
        {true, BlockPosition{1, 0}, 0x878780},
    };
    for (const Case& c : cases) {
        // The header names level 11 for both components, so the level-0 results can come only from
        // the block's own code.
        FrameWriter w(11, 11, k444);
        w.JpegBlock(units, c.level0, c.at);
        w.End();
        Harness h(16, 8);
        ASSERT_EQ(h.Decode(w.Finish(), 16, 8), 1);
        // Left edge of the block that was drawn; 8 - x is then that of the other one, which must
        // keep its fill.
        const int x = c.at ? 8 : 0;
        EXPECT_EQ(h.Pixel(x + 4, 4), Colour(c.ycbcr)) << c.level0;
        EXPECT_TRUE(h.Untouched(8 - x, 0));
    }
}

TEST(Ast2100Vq, ColourEntriesAndPixels) {
    {  // Code 5 and 0b001: white from the initial cache, 7 bits in all.
        FrameWriter w(0, 0, k444);
        w.Raw(5, 4);
        // The leading 0 says that no new colour follows, and 01 names cache index 1. A stored
        // colour would need its 24 bits as well.
        w.Raw(0b001, 3);
        w.End();
        // Four bits of block code, three for the entry and four for the code that ends the frame.
        EXPECT_EQ(w.bitCount(), 11u);
        Harness h(8, 8);
        ASSERT_EQ(h.Decode(w.Finish(), 8, 8), 1);
        EXPECT_EQ(h.Pixel(0, 0), (Rgb{255, 255, 255}));
        EXPECT_EQ(h.Pixel(7, 7), (Rgb{255, 255, 255}));
    }
    {  // Code 6, black and white alternating: even pixel indices black.
        FrameWriter w(0, 0, k444);
        // An entry without a colour uses what the cache holds. At the start of a frame index 0 is
        // black and index 1 white.
        const VqEntry e[2] = {{0, std::nullopt}, {1, std::nullopt}};
        uint8_t choice[64];
        for (int i = 0; i < 64; ++i) choice[i] = static_cast<uint8_t>(i & 1);
        w.VqBlock(e, choice);
        w.End();
        Harness h(8, 8);
        ASSERT_EQ(h.Decode(w.Finish(), 8, 8), 1);
        for (int i = 0; i < 64; ++i)
            ASSERT_EQ(h.Pixel(i % 8, i / 8), (i & 1) ? (Rgb{255, 255, 255}) : (Rgb{0, 0, 0})) << i;
    }
    {  // Code 7: pixel value v is the v-th listed entry, whatever index it named.
        FrameWriter w(0, 0, k444);
        const uint32_t colours[4] = {0x515AF0, 0x913622, 0x29F06E, 0xEB8080};
        // The list order differs from the cache indices on purpose. Pixel value 0 must show
        // colours[0], stored at index 2; taking the value as a cache index would show colours[1].
        const VqEntry e[4] = {{2, colours[0]}, {0, colours[1]}, {3, colours[2]}, {1, colours[3]}};
        uint8_t choice[64];
        for (int i = 0; i < 64; ++i) choice[i] = static_cast<uint8_t>((i * 7) % 4);
        w.VqBlock(e, choice);
        w.End();
        Harness h(8, 8);
        ASSERT_EQ(h.Decode(w.Finish(), 8, 8), 1);
        for (int i = 0; i < 64; ++i) ASSERT_EQ(h.Pixel(i % 8, i / 8), Colour(colours[(i * 7) % 4])) << i;
    }
}

// The cache keeps a stored colour for later blocks of the frame and starts
// again from its initial colours with the next frame.
TEST(Ast2100Vq, CacheReuseAcrossBlocksAndResetAcrossFrames) {
    // Index 2 starts each frame as grey 130, so red there can only come from this store.
    const VqEntry store{2, 0x4C5AFF};
    const VqEntry reuse{2, std::nullopt};
    FrameWriter w(0, 0, k444);
    w.VqBlock(std::span<const VqEntry>(&store, 1), {});
    w.JpegBlock(std::vector<Coefficients>(3, Coefficients{}));  // JPEG blocks leave the cache alone
    w.VqBlock(std::span<const VqEntry>(&reuse, 1), {});
    w.End();
    FrameWriter next(0, 0, k444);
    next.VqBlock(std::span<const VqEntry>(&reuse, 1), {});
    next.End();

    // Both frames must go through one Harness: a new decoder would start with a fresh cache and
    // the reset would not be tested.
    Harness h(24, 8);
    ASSERT_EQ(h.Decode(w.Finish(), 24, 8), 1);
    EXPECT_EQ(h.Pixel(0, 0), (Rgb{255, 0, 0}));
    EXPECT_EQ(h.Pixel(16, 0), (Rgb{255, 0, 0}));
    ASSERT_EQ(h.Decode(next.Finish(), 24, 8), 1);
    EXPECT_EQ(h.Pixel(0, 0), (Rgb{130, 130, 130}));
    EXPECT_EQ(h.Pixel(16, 0), (Rgb{255, 0, 0}));  // not redrawn
}

// In a 4:2:0 frame a VQ block's 8x8 samples cover the 16x16 macroblock, each
// sample 2x2 pixels.
TEST(Ast2100Vq, In420EachSampleCoversTwoByTwoPixels) {
    FrameWriter w(0, 0, k420);
    const VqEntry e[2] = {{0, std::nullopt}, {1, std::nullopt}};
    uint8_t choice[64];
    for (int i = 0; i < 64; ++i) choice[i] = static_cast<uint8_t>((i / 8 + i % 8) & 1);
    // The position counts macroblocks, so {1, 0} starts at x = 16. The flat block after it has no
    // position and follows on at x = 32, which leaves macroblock 0 undrawn.
    w.VqBlock(e, choice, BlockPosition{1, 0});
    const VqEntry flat{3, std::nullopt};
    w.VqBlock(std::span<const VqEntry>(&flat, 1), {});
    w.End();
    Harness h(48, 16);
    ASSERT_EQ(h.Decode(w.Finish(), 48, 16), 1);
    ASSERT_EQ(h.updates.count, 2u);
    EXPECT_EQ(h.Blocks()[0].width, 16);
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 16; ++x) {
            // Halving both coordinates gives the sample a pixel belongs to: pixels (2, 0) and (3,
            // 1) both show sample (1, 0), which is white.
            const bool white = ((y / 2 + x / 2) & 1) != 0;
            ASSERT_EQ(h.Pixel(16 + x, y), white ? (Rgb{255, 255, 255}) : (Rgb{0, 0, 0})) << x << "," << y;
            ASSERT_EQ(h.Pixel(32 + x, y), (Rgb{205, 205, 205}));
        }
    EXPECT_TRUE(h.Untouched(15, 15));
}

// The fast conversion against the tables, for every Y, Cb, Cr, and for the
// repeated-sample forms of 4:2:0; byte 0 of every pixel is kept.
TEST(Ast2100Colour, FastPathEqualsTheTables) {
    uint8_t y[8], cb[8], cr[8];
    uint8_t fast[32], slow[32];
    for (int yv = 0; yv < 256; ++yv)
        for (int b = 0; b < 256; ++b)
            for (int r = 0; r < 256; r += 8) {
                // Eight consecutive Cr values go into each call, so a step of 8 in `r` still
                // covers all 256.
                for (int i = 0; i < 8; ++i) {
                    y[i] = static_cast<uint8_t>(yv);
                    cb[i] = static_cast<uint8_t>(b);
                    cr[i] = static_cast<uint8_t>(r + i);
                }
                // Both outputs need the same fill because byte 0 of each pixel is not written but
                // is part of the comparison.
                std::memset(fast, 0x3C, sizeof fast);
                std::memset(slow, 0x3C, sizeof slow);
                ast2100_colour::ConvertEight(y, cb, cr, false, false, fast);
                ast2100_colour::ConvertEightByTables(y, cb, cr, false, false, slow);
                ASSERT_EQ(0, std::memcmp(fast, slow, sizeof fast)) << yv << " " << b << " " << r;
            }
    uint32_t seed = 7;
    for (int n = 0; n < 1000; ++n) {
        for (int i = 0; i < 8; ++i) {
            // A generator with a fixed seed makes failures repeatable. Its lowest byte is left
            // out, as the low bits of such a generator repeat after short periods.
            seed = seed * 1664525u + 1013904223u;
            y[i] = static_cast<uint8_t>(seed >> 24);
            cb[i] = static_cast<uint8_t>(seed >> 16);
            cr[i] = static_cast<uint8_t>(seed >> 8);
        }
        // Bits 0 and 1 of `mode` drive the two flags separately, so all four combinations run on
        // the same samples.
        for (int mode = 0; mode < 4; ++mode) {
            std::memset(fast, n & 0xFF, sizeof fast);
            std::memset(slow, n & 0xFF, sizeof slow);
            ast2100_colour::ConvertEight(y, cb, cr, mode & 1, mode & 2, fast);
            ast2100_colour::ConvertEightByTables(y, cb, cr, mode & 1, mode & 2, slow);
            ASSERT_EQ(0, std::memcmp(fast, slow, sizeof fast)) << n << " " << mode;
        }
    }
}

// The fast inverse DCT against the portable one: typical coefficients,
// single coefficients, and magnitudes that wrap 32-bit arithmetic.
TEST(Ast2100Idct, FastPathEqualsThePortableOne) {
    // The seed must not be 0: the xorshift steps below would then return 0 forever.
    uint32_t seed = 99;
    auto next = [&] {
        seed ^= seed << 13;
        seed ^= seed >> 17;
        seed ^= seed << 5;
        return seed;
    };
    int32_t d[64];
    uint8_t fast[64], slow[64];
    for (int n = 0; n < 30000; ++n) {
        const int kind = n % 4;
        for (int i = 0; i < 64; ++i) {
            switch (kind) {
                case 0:  // typical: mostly zero, small values
                    d[i] = (next() % 4 == 0) ? static_cast<int32_t>(next() % 2001) - 1000 : 0;
                    break;
                case 1:  // one coefficient
                    // Only every fourth n comes here, so n / 4 goes up by one each time and the
                    // single coefficient visits all 64 positions in turn.
                    d[i] = i == n / 4 % 64 ? static_cast<int32_t>(next() % 20001) - 10000 : 0;
                    break;
                case 2:  // a damaged stream's largest values
                    d[i] = static_cast<int32_t>(next() % 23300001) - 11650000;
                    break;
                default:  // anything
                    d[i] = static_cast<int32_t>(next());
                    break;
            }
        }
        ast2100_idct::IDCT_transform(d, fast);
        ast2100_idct::IdctScalar(d, slow);
        // The printed n also tells the kind of input, n % 4.
        ASSERT_EQ(0, std::memcmp(fast, slow, 64)) << n;
    }
    // DC only: every sample 128 + d / 8, range-limited.
    for (int dc : {0, 7, 8, -8, 1016, 1024, 5000, -1032, -5000}) {
        std::memset(d, 0, sizeof d);
        d[0] = dc;
        ast2100_idct::IDCT_transform(d, fast);
        // The shift rounds down: 7 gives 0 and sample 128, while -8 gives -1, index 1151 and
        // sample 127. Large values wrap instead of saturating: 5000 gives 625, index 753 and
        // sample 0, and -5000 gives index 527 and sample 255.
        const int want = tables::RangeLimit()[128 + ((dc >> 3) & 0x3FF)];
        for (int i = 0; i < 64; ++i) ASSERT_EQ(fast[i], want) << dc;
    }
}
