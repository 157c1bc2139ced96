// The fast forms of the toolkit against the reference forms they replace:
// the look-up decoding of data units against the bit-by-bit rule (same
// coefficients, predictor and reader state after every unit, on valid, random
// and damaged streams and on every 16-bit prefix), and the 32-bit inverse DCT
// against the 64-bit one.
#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "decoder/aspeed/decoder_fun.h"
#include "encoders/aspeed_jpeg/AspeedJpegEncoder.h"

namespace enc = aspeed_jpeg_enc;

namespace {

// Units in macroblock order: four luminance, then two chrominance.
constexpr int kTableOfUnit[6] = {0, 0, 0, 0, 1, 1};
constexpr int kPredictorOfUnit[6] = {0, 0, 0, 0, 1, 2};

// Decodes `units` data units both ways; the first difference fails the test.
void ExpectSameUnits(const std::vector<uint8_t>& stream, int units, const std::string& what) {
    decoder_fun fast;
    decoder_fun slow;
    fast.start(stream);
    slow.start(stream);
    int16_t pf[3] = {0, 0, 0};
    int16_t ps[3] = {0, 0, 0};
    for (int u = 0; u < units; ++u) {
        const int table = kTableOfUnit[u % 6];
        const int p = kPredictorOfUnit[u % 6];
        fast.process_Huffman_data_unit(table, table, pf[p]);
        slow.process_Huffman_data_unit_bitwise(table, table, ps[p]);
        ASSERT_EQ(pf[p], ps[p]) << what << ", unit " << u;
        for (int i = 0; i < 64; ++i) ASSERT_EQ(fast.get_DCT()[i], slow.get_DCT()[i]) << what << ", unit " << u << " coef " << i;
        ASSERT_EQ(fast.get_codebuf(), slow.get_codebuf()) << what << ", unit " << u;
        ASSERT_EQ(fast.get_newbuf(), slow.get_newbuf()) << what << ", unit " << u;
        ASSERT_EQ(fast.get_newbits(), slow.get_newbits()) << what << ", unit " << u;
        ASSERT_EQ(fast.get_index(), slow.get_index()) << what << ", unit " << u;
    }
}

std::vector<uint8_t> EncodedDesktop() {
    constexpr int kWidth = 128;
    constexpr int kHeight = 64;
    std::mt19937 rng(7);
    std::vector<uint8_t> rgb(size_t{kWidth} * kHeight * 3);
    for (size_t i = 0; i < rgb.size(); ++i) rgb[i] = (i / 3) % 37 < 20 ? 0xE0 : static_cast<uint8_t>(rng());
    enc::FrameParams params;
    const auto mbs = enc::MacroblocksFromRgb(rgb, kWidth, kHeight, params);
    std::vector<uint8_t> frame = enc::EncodeFrame(params, mbs);
    return std::vector<uint8_t>(frame.begin() + 8, frame.end());
}

TEST(HuffmanLookup, SameAsBitwiseOnEncodedStream) {
    const std::vector<uint8_t> stream = EncodedDesktop();
    // The units run on past the end, where the reader sees zero words.
    ExpectSameUnits(stream, 6 * 40, "encoded");
}

TEST(HuffmanLookup, SameAsBitwiseOnDamagedStreams) {
    const std::vector<uint8_t> clean = EncodedDesktop();
    std::mt19937 rng(11);
    for (int round = 0; round < 40; ++round) {
        std::vector<uint8_t> s = clean;
        for (int flips = 0; flips < 1 + round; ++flips) s[rng() % s.size()] ^= static_cast<uint8_t>(1u << (rng() % 8));
        // Cut at any length, a partial last word included.
        s.resize(rng() % (s.size() + 1));
        ExpectSameUnits(s, 6 * 40, "damaged " + std::to_string(round));
    }
}

TEST(HuffmanLookup, SameAsBitwiseOnRandomAndUniformStreams) {
    std::mt19937 rng(3);
    for (int round = 0; round < 50; ++round) {
        std::vector<uint8_t> s(rng() % 600);
        for (uint8_t& b : s) b = static_cast<uint8_t>(rng());
        ExpectSameUnits(s, 60, "random " + std::to_string(round));
    }
    // All ones: prefixes that begin no code, which take no bits.
    ExpectSameUnits(std::vector<uint8_t>(64, 0xFF), 30, "ones");
    ExpectSameUnits(std::vector<uint8_t>(64, 0x00), 30, "zeros");
    ExpectSameUnits({}, 6, "empty");
}

TEST(HuffmanLookup, SameAsBitwiseForEveryLeadingSixteenBits) {
    std::mt19937 rng(5);
    for (uint32_t prefix = 0; prefix < 0x10000; ++prefix) {
        const uint32_t word = prefix << 16 | (rng() & 0xFFFF);
        std::vector<uint8_t> s(16);
        for (int i = 0; i < 4; ++i) s[i] = static_cast<uint8_t>(word >> (8 * i));  // little-endian words
        for (size_t i = 4; i < s.size(); ++i) s[i] = static_cast<uint8_t>(rng());
        for (int table = 0; table < 2; ++table) {
            decoder_fun fast;
            decoder_fun slow;
            fast.start(s);
            slow.start(s);
            int16_t pf = 0;
            int16_t ps = 0;
            fast.process_Huffman_data_unit(table, table, pf);
            slow.process_Huffman_data_unit_bitwise(table, table, ps);
            ASSERT_EQ(pf, ps) << std::hex << prefix;
            for (int i = 0; i < 64; ++i) ASSERT_EQ(fast.get_DCT()[i], slow.get_DCT()[i]) << std::hex << prefix;
            ASSERT_EQ(fast.consumedBits(), slow.consumedBits()) << std::hex << prefix;
        }
    }
}

// Units whose dequantised inputs lie on both sides of the limit of the
// 32-bit form, for every slot of a few quantiser settings.
TEST(IdctNarrowForm, SameAsWide) {
    std::mt19937 rng(17);
    for (int setting = 0; setting < 6; ++setting) {
        decoder_fun f;
        f.set_QuantLevel(setting & 1, setting, 7 - setting, 1 + setting * 5, 16, 31 - setting, 8);
        f.init_JPG_decoding();
        for (int unit = 0; unit < 4000; ++unit) {
            int16_t coef[64] = {};
            // From a few small terms up to every term at full range.
            const int magnitude = 1 << (unit % 16);
            const int terms = 1 + static_cast<int>(rng() % 64);
            for (int t = 0; t < terms; ++t) {
                coef[rng() % 64] = static_cast<int16_t>(static_cast<int>(rng() % (2 * magnitude + 1)) - magnitude);
            }
            if (unit % 97 == 0) {
                for (int16_t& c : coef) c = (rng() & 1) ? 32767 : -32768;
            }
            for (int slot = 0; slot < 4; ++slot) {
                uint8_t narrow[64];
                uint8_t wide[64];
                f.IDCT_transform(coef, narrow, slot);
                f.IDCT_transform_wide(coef, wide, slot);
                for (int i = 0; i < 64; ++i) ASSERT_EQ(narrow[i], wide[i]) << "unit " << unit << " slot " << slot;
            }
        }
    }
}

}  // namespace
