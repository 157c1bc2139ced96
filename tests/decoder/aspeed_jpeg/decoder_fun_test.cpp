/*
 * Checks the decoder one stage at a time: the quantiser slots, the bit reader with the Huffman
 * data units, and the inverse DCT. Slot tests set levels, run init_JPG_decoding and then divide
 * the scale factors back out of quantSlot. Data-unit tests write symbols with the encoder's
 * StreamWriter, drop the frame header and hand the bits to start, after which coefficients,
 * predictor and bit count are compared. The transform tests pass coefficients straight to
 * IDCT_transform, so they need the slots built first but no stream.
 */
#include "decoder/aspeed/decoder_fun.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <functional>
#include <numbers>
#include <random>
#include <string>
#include <vector>

#include "decoder/aspeed/jpeg_tables.h"
#include "encoders/aspeed_jpeg/AspeedJpegEncoder.h"

namespace enc = aspeed_jpeg_enc;

namespace {

// The factors are those of a scaled fast IDCT: 1 for index 0, otherwise cos(k*pi/16)*sqrt(2), so
// index 4 is 1 as well.
TEST(DecoderFunTables, IdctScaleFollowsItsRule) {
    for (int k = 0; k < 8; ++k) {
        double want = k == 0 ? 1.0 : std::cos(k * std::numbers::pi / 16) * std::numbers::sqrt2;
        EXPECT_NEAR(kIdctScale[k], want, 1e-6) << k;
    }
}

TEST(DecoderFunTables, ScaledQuant) {
    struct Case {
        int q, scale, want;
    };
    // The rule is q * 16 / scale, truncated and held to 1..255. 120 at scale 8 gives 240, 150 at 8
    // gives 300 and is cut to 255, 20 at 31 gives 10.3 and becomes 10, and 1 at 31 would be 0 but
    // is raised to 1. Scale 0 leaves q unchanged instead of dividing by it.
    for (Case c : {Case{20, 16, 20}, Case{120, 8, 240}, Case{150, 8, 255}, Case{20, 31, 10}, Case{1, 31, 1},
                   Case{185, 1, 255}, Case{13, 0, 13}}) {
        EXPECT_EQ(decoder_fun::ScaledQuant(c.q, c.scale), c.want) << c.q << "/" << c.scale;
    }
}

// The integer quantiser a slot was built from: the multiplier without the scale factors.
int SlotQ(const decoder_fun& f, int slot, int i) {
    // Entry i carries the factor of its row, i / 8, times that of its column, i % 8. Rounding
    // after the division removes the float error, so the result can be compared exactly.
    return int(std::lround(f.quantSlot(slot)[i] / (kIdctScale[i / 8] * kIdctScale[i % 8])));
}

struct SlotCase {
    std::string name;
    int flag, levelA, levelB, scaleA, scaleB;
    // The expected side: this slot must equal base put through ScaledQuant with scale. Level and
    // scale A feed slots 0 and 1, B feeds slots 2 and 3; a set flag makes the odd slots use
    // luminance.
    int slot;
    const uint8_t* base;
    int scale;
};
// GoogleTest finds this by argument-dependent lookup and prints the case name instead of the raw
// bytes of the struct.
void PrintTo(const SlotCase& c, std::ostream* os) { *os << c.name; }

class SlotTest : public ::testing::TestWithParam<SlotCase> {};

TEST_P(SlotTest, SlotIsTheScaledBaseTable) {
    const SlotCase& c = GetParam();
    decoder_fun f;
    // Each scale is passed twice, so both slots of a pair are built with the same one.
    f.set_QuantLevel(c.flag, c.levelA, c.levelB, c.scaleA, c.scaleA, c.scaleB, c.scaleB);
    f.init_JPG_decoding();
    for (int i = 0; i < 64; ++i) ASSERT_EQ(SlotQ(f, c.slot, i), decoder_fun::ScaledQuant(c.base[i], c.scale)) << i;
}

using jpeg_tables::kBaseChrominance;
using jpeg_tables::kBaseLuminance;
// Where slots 2 and 3 are tested, the A and B levels and scales differ, so a slot built from the
// wrong pair fails.
INSTANTIATE_TEST_SUITE_P(
    Cases, SlotTest,
    ::testing::Values(SlotCase{"Slot0", 0, 5, 2, 16, 16, 0, kBaseLuminance[5], 16},
                      SlotCase{"Slot1Chroma", 0, 5, 2, 16, 16, 1, kBaseChrominance[5], 16},
                      SlotCase{"Slot1FlagLuma", 1, 5, 2, 16, 16, 1, kBaseLuminance[5], 16},
                      SlotCase{"Slot2LevelB", 0, 5, 2, 8, 31, 2, kBaseLuminance[2], 31},
                      SlotCase{"Slot3LevelBChroma", 0, 5, 2, 8, 31, 3, kBaseChrominance[2], 31},
                      SlotCase{"Slot3FlagLuma", 1, 5, 2, 8, 31, 3, kBaseLuminance[2], 31},
                      SlotCase{"Slot0Scale8", 0, 0, 0, 8, 16, 0, kBaseLuminance[0], 8},
                      SlotCase{"Level7", 0, 7, 7, 16, 16, 1, kBaseChrominance[7], 16}),
    [](const auto& info) { return info.param.name; });

// The floats are compared exactly: equal quantisers times equal factors must give identical
// products, so no tolerance is needed.
TEST(DecoderFunTables, FlagMakesSlot1EqualSlot0WhenScalesAgree) {
    decoder_fun f;
    f.set_QuantLevel(1, 3, 6, 12, 12, 20, 20);
    f.init_JPG_decoding();
    for (int i = 0; i < 64; ++i) {
        EXPECT_EQ(f.quantSlot(1)[i], f.quantSlot(0)[i]) << i;
        EXPECT_EQ(f.quantSlot(3)[i], f.quantSlot(2)[i]) << i;
    }
}

// ---- Data units, bit by bit. ----

std::vector<uint8_t> StreamOf(const enc::StreamWriter& w) {
    std::vector<uint8_t> frame = w.finish({}, 0);
    // The first 8 bytes are the frame header; start expects the bit stream that follows it.
    return std::vector<uint8_t>(frame.begin() + 8, frame.end());
}

void Value(enc::StreamWriter& w, int v, int size) {
    // JPEG's form for signed values: a negative v is stored as v + 2^size - 1, which leaves its
    // top bit clear. With size 3, -5 becomes 2, bits 010, while 5 stays 101. The magnitude of v
    // must need exactly size bits, or it decodes to another number.
    w.bits(uint32_t(v < 0 ? v + (1 << size) - 1 : v), size);
}

struct UnitCase {
    std::string name;
    int16_t predictorIn;
    std::function<void(enc::StreamWriter&)> write;  // one damaged or plain unit, then a marker unit
    // Also the expected DC coefficient, since the decoder stores the updated predictor as
    // coefficient 0.
    int16_t predictorOut;
    std::vector<std::pair<int, int>> coefficients;  // natural index, value; all others 0
};
void PrintTo(const UnitCase& c, std::ostream* os) { *os << c.name; }

class DataUnitTest : public ::testing::TestWithParam<UnitCase> {};

// After the unit under test comes a unit with DC difference +3 and an
// end of block: it decodes right only if the first unit took exactly its bits.
TEST_P(DataUnitTest, DecodesAndStaysInStep) {
    const UnitCase& c = GetParam();
    enc::StreamWriter w;
    c.write(w);
    // The first flag selects the chrominance tables and the second the AC table. DC symbol 2
    // announces a two-bit difference, here 3.
    w.symbol(false, false, 2);
    Value(w, 3, 2);
    w.symbol(false, true, 0x00);
    std::vector<uint8_t> stream = StreamOf(w);

    decoder_fun f;
    f.start(stream);
    int16_t predictor = c.predictorIn;
    f.process_Huffman_data_unit(0, 0, predictor);
    EXPECT_EQ(predictor, c.predictorOut);
    std::vector<int> want(64, 0);
    for (auto [i, v] : c.coefficients) want[size_t(i)] = v;
    for (int i = 0; i < 64; ++i) EXPECT_EQ(f.get_DCT()[i], want[size_t(i)]) << "coefficient " << i;

    // Runs on the same decoder and predictor without a new start, so a bit too many or too few
    // taken by the first unit shows here. Coefficients left over from that unit would show too, as
    // the marker unit has no AC terms.
    f.process_Huffman_data_unit(0, 0, predictor);
    EXPECT_EQ(predictor, c.predictorOut + 3);
    EXPECT_EQ(f.get_DCT()[0], c.predictorOut + 3);
    for (int i = 1; i < 64; ++i) EXPECT_EQ(f.get_DCT()[i], 0) << "marker coefficient " << i;
    EXPECT_EQ(f.consumedBits(), w.bitCount());
}

INSTANTIATE_TEST_SUITE_P(
    Cases, DataUnitTest,
    ::testing::Values(
        UnitCase{"DcOnly", 7,
                 [](enc::StreamWriter& w) {
                     w.symbol(false, false, 0);
                     w.symbol(false, true, 0x00);
                 },
                 7,
                 {{0, 7}}},
        UnitCase{"DcDifferenceAndZigzag", 10,
                 [](enc::StreamWriter& w) {
                     // Size 3 and value -5 take the predictor from 10 to 5. In the AC symbols
                     // below, the high four bits are the run of zeros and the low four the size of
                     // the value.
                     w.symbol(false, false, 3);
                     Value(w, -5, 3);
                     w.symbol(false, true, 0x01);  // zigzag 1 = natural 1
                     Value(w, 1, 1);
                     w.symbol(false, true, 0x12);  // run 1, zigzag 3 = natural 16
                     Value(w, -3, 2);
                     w.symbol(false, true, 0x00);
                 },
                 5,
                 {{0, 5}, {1, 1}, {16, -3}}},
        UnitCase{"SixteenZeroRunsOvershoot", 0,
                 [](enc::StreamWriter& w) {
                     w.symbol(false, false, 0);
                     // Each 0xF0 skips 16 positions, so k goes 1, 17, 33, 49, 65. The unit ends
                     // there by itself; if the decoder still looked for an end of block, it would
                     // swallow the start of the marker unit.
                     for (int i = 0; i < 4; ++i) w.symbol(false, true, 0xF0);  // k passes 63: no end of block
                 },
                 0,
                 {}},
        UnitCase{"RunPast63LandsOnLastCoefficient", 0,
                 [](enc::StreamWriter& w) {
                     w.symbol(false, false, 0);
                     for (int i = 0; i < 3; ++i) {  // k = 16, 32, 48
                         w.symbol(false, true, 0xF1);
                         Value(w, 1, 1);
                     }
                     w.symbol(false, true, 0xA1);  // k = 59
                     Value(w, 1, 1);
                     // Position 75 does not exist, yet the value bit must still be read to stay in
                     // step, and the value lands on coefficient 63.
                     w.symbol(false, true, 0xF1);  // k = 60 + 15: past the block
                     Value(w, -1, 1);
                 },
                 0,
                 {{jpeg_tables::kNaturalOrder[16], 1},
                  {jpeg_tables::kNaturalOrder[32], 1},
                  {jpeg_tables::kNaturalOrder[48], 1},
                  {jpeg_tables::kNaturalOrder[59], 1},
                  {63, -1}}},
        UnitCase{"LastCoefficientThenNoEndOfBlock", 0,
                 [](enc::StreamWriter& w) {
                     w.symbol(false, false, 0);
                     for (int i = 0; i < 3; ++i) w.symbol(false, true, 0xF0);  // k = 49
                     // Run 14 from k = 49 reaches exactly 63. Storing that coefficient completes
                     // the unit, so no end of block follows.
                     w.symbol(false, true, 0xE1);                              // k = 63
                     Value(w, 1, 1);
                 },
                 0,
                 {{63, 1}}}),
    [](const auto& info) { return info.param.name; });

TEST(DecoderFunDataUnit, PrefixThatBeginsNoCodeTakesNoBits) {
    // DC size 0, then 16 one bits: no luminance AC code is all ones.
    enc::StreamWriter w;
    w.symbol(false, false, 0);
    w.bits(0xFFFF, 16);
    // A second run of ones keeps the reader's lookahead on ones even after the first 16.
    w.bits(0xFFFF, 16);
    std::vector<uint8_t> stream = StreamOf(w);
    decoder_fun f;
    f.start(stream);
    int16_t predictor = 4;
    f.process_Huffman_data_unit(0, 0, predictor);
    // The two bits are the luminance DC code for size 0. The unknown AC prefix ends the unit
    // without being consumed, and the remaining coefficients stay 0.
    EXPECT_EQ(f.consumedBits(), 2u);
    EXPECT_EQ(f.get_DCT()[0], 4);
    for (int i = 1; i < 64; ++i) EXPECT_EQ(f.get_DCT()[i], 0);
}

TEST(DecoderFunDataUnit, ChrominanceTablesAndPredictorWrap) {
    enc::StreamWriter w;
    w.symbol(true, false, 11);
    Value(w, 2000, 11);
    w.symbol(true, true, 0x00);
    std::vector<uint8_t> stream = StreamOf(w);
    decoder_fun f;
    f.start(stream);
    int16_t predictor = 32000;  // 32000 + 2000 wraps in 16 bits
    f.process_Huffman_data_unit(1, 1, predictor);
    // The sum 34000 does not fit in 16 bits and comes out as -31536.
    EXPECT_EQ(predictor, int16_t(32000 + 2000 - 65536));
    EXPECT_EQ(f.consumedBits(), w.bitCount());
}

TEST(DecoderFunReader, ReadsZerosPastTheEndAndCountsTheOverrun) {
    // Words are little-endian, so these four bytes form 0x80000000 and the first bit read is 1.
    // The fifth byte does not fill a word and is not counted in availableBits.
    std::vector<uint8_t> stream = {0x00, 0x00, 0x00, 0x80, 0x11};  // one word with its top bit set, a loose byte
    decoder_fun f;
    f.start(stream);
    EXPECT_EQ(f.availableBits(), 32u);
    EXPECT_EQ(f.peek(1), 1u);
    // Skips 60 bits of a 32-bit stream. The reader supplies zeros past the end but goes on
    // counting, so an overrun can be detected by comparing consumedBits with availableBits.
    for (int i = 0; i < 3; ++i) f.skip(20);
    EXPECT_EQ(f.get_codebuf(), 0u);
    EXPECT_EQ(f.consumedBits(), 60u);
    EXPECT_GT(f.consumedBits(), f.availableBits());
}

// ---- Inverse DCT against the exact transform. ----

TEST(DecoderFunIdct, FlatUnitIsDcOverEightPlus128) {
    decoder_fun f;
    f.set_QuantLevel(0, 0, 0, 16, 16, 16, 16);
    f.init_JPG_decoding();
    // The DC quantiser of this slot is 20. 51 gives 1020 >> 3 = 127, hence 255, and -51 gives
    // -128, hence 0, since the shift rounds down; both just reach the ends of the range. 60 and
    // -60 go beyond it and test the clamp.
    for (int dc : {0, 1, 8, -8, 51, -51, 60, -60}) {
        int16_t coef[64] = {};
        coef[0] = int16_t(dc);
        uint8_t out[64];
        f.IDCT_transform(coef, out, 0);
        int want = std::clamp(128 + ((dc * 20) >> 3), 0, 255);
        for (int i = 0; i < 64; ++i) ASSERT_EQ(out[i], want) << dc;
    }
}

// The fast transform with 8-bit constants and truncating shifts is measured
// here against a double-precision IDCT of the same dequantised coefficients:
// over 2000 random units with realistic magnitudes it measured at most 3
// levels (the truncating shifts pull every sample down by half a level on
// average: mean 0.47). A wrong constant, a swapped
// butterfly output or a transposed table gives errors of tens of levels.
TEST(DecoderFunIdct, AgreesWithExactTransform) {
    decoder_fun f;
    f.set_QuantLevel(0, 4, 4, 16, 16, 16, 16);
    f.init_JPG_decoding();
    // The exact transform needs the plain integer quantisers, without the scale factors that
    // quantSlot includes. Scale 0 here matches the 16 given to set_QuantLevel, as both leave the
    // base table unscaled.
    const auto q = enc::SlotQuant(enc::FrameParams{0, 4, 4, 0, 0, 0}, 0);
    // The fixed seed repeats the same units on each run, which keeps the measured error limits
    // meaningful.
    std::mt19937 rng(7);
    int worst = 0;
    double sum = 0;
    int samples = 0;
    for (int n = 0; n < 2000; ++n) {
        int16_t coef[64] = {};
        coef[0] = int16_t(int(rng() % 81) - 40);
        int count = int(rng() % 20);
        for (int j = 0; j < count; ++j) {
            // Draws from zigzag positions 1 to 40, leaving out DC and the highest frequencies. A
            // position drawn twice keeps the later value.
            int i = jpeg_tables::kNaturalOrder[1 + rng() % 40];
            coef[i] = int16_t(int(rng() % 21) - 10);
        }
        uint8_t out[64];
        f.IDCT_transform(coef, out, 0);
        for (int y = 0; y < 8; ++y)
            for (int x = 0; x < 8; ++x) {
                double s = 0;
                for (int v = 0; v < 8; ++v)
                    for (int u = 0; u < 8; ++u) {
                        double cu = u ? 1.0 : 1.0 / std::numbers::sqrt2, cv = v ? 1.0 : 1.0 / std::numbers::sqrt2;
                        s += cu * cv * coef[v * 8 + u] * q[size_t(v * 8 + u)] *
                             std::cos((2 * x + 1) * u * std::numbers::pi / 16) *
                             std::cos((2 * y + 1) * v * std::numbers::pi / 16);
                    }
                // Clamped like the decoder's output but not rounded, so even a perfectly rounded
                // sample may differ by half a level.
                double exact = std::clamp(s / 4 + 128, 0.0, 255.0);
                double e = std::abs(out[y * 8 + x] - exact);
                // Rounds the error up, so a worst of 3 means no sample was off by more than 3
                // levels. The small subtraction stops floating-point noise from turning 3 into 4.
                worst = std::max(worst, int(std::ceil(e - 1e-9)));
                sum += e;
                ++samples;
            }
    }
    EXPECT_LE(worst, 3);
    EXPECT_LT(sum / samples, 0.75);
    RecordProperty("worst", worst);
    std::printf("IDCT error against exact: worst %d, mean %.3f\n", worst, sum / samples);
}

}  // namespace
