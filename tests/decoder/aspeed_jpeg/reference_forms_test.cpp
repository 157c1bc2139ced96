// The decoder against its first, plain form (ReferenceDecoder): the same
// coefficients, predictors and reader state after every data unit, the same
// samples from the inverse DCT, and the same frame buffer, byte for byte, on
// encoded, random, damaged and truncated payloads, at every vector level.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "AstJpegFixture.h"
#include "ReferenceDecoder.h"
#include "SimdLevel.h"
#include "decoder/SimdPaths.h"
#include "decoder/aspeed/decoder_fun.h"
#include "decoder/aspeed/jpeg_tables.h"
#include "encoders/aspeed_jpeg/AspeedJpegEncoder.h"
#include "encoders/aspeed_jpeg/SyntheticImage.h"

namespace enc = aspeed_jpeg_enc;

namespace {

using simd_paths::Level;
constexpr Level kLevels[] = {Level::kAvx2, Level::kSse2, Level::kPortable};

const char* LevelName(Level level) {
    return level == Level::kAvx2 ? "Avx2" : level == Level::kSse2 ? "Sse2" : "Portable";
}

// Units in macroblock order: four luminance, then two chrominance.
constexpr int kTableOfUnit[6] = {0, 0, 0, 0, 1, 1};
constexpr int kPredictorOfUnit[6] = {0, 0, 0, 0, 1, 2};

// Decodes `units` data units both ways; the first difference fails the test.
// `mixed`: the DC and AC tables of a unit differ.
void ExpectSameUnits(const std::vector<uint8_t>& stream, int units, const std::string& what, bool mixed = false) {
    decoder_fun fast;
    astjpeg_ref::Reader ref;
    fast.start(stream);
    ref.start(stream);
    int16_t pf[3] = {0, 0, 0};
    int16_t pr[3] = {0, 0, 0};
    for (int u = 0; u < units; ++u) {
        const int table = kTableOfUnit[u % 6];
        const int p = kPredictorOfUnit[u % 6];
        int16_t coef[64];
        const int acTable = mixed ? 1 - table : table;
        fast.process_Huffman_data_unit(table, acTable, pf[p]);
        astjpeg_ref::DataUnit(ref, table, acTable, pr[p], coef);
        ASSERT_EQ(pf[p], pr[p]) << what << ", unit " << u;
        for (int i = 0; i < 64; ++i) ASSERT_EQ(fast.get_DCT()[i], coef[i]) << what << ", unit " << u << " coef " << i;
        ASSERT_EQ(fast.get_codebuf(), ref.codebuf) << what << ", unit " << u;
        ASSERT_EQ(fast.get_newbuf(), ref.newbuf) << what << ", unit " << u;
        ASSERT_EQ(fast.get_newbits(), ref.newbits) << what << ", unit " << u;
        ASSERT_EQ(fast.get_index(), ref.index) << what << ", unit " << u;
        ASSERT_EQ(fast.consumedBits(), ref.consumedBits()) << what << ", unit " << u;
    }
}

std::vector<uint8_t> EncodedDesktop(int width, int height, const enc::FrameParams& params, uint8_t code) {
    std::vector<uint8_t> rgb = enc::SyntheticDesktop(width, height, 5);
    // Noise over part of it: long codes and large coefficients.
    std::mt19937 rng(7);
    for (size_t i = 0; i < rgb.size(); ++i)
        if ((i / 3) % 37 >= 20) rgb[i] = static_cast<uint8_t>(rng());
    return enc::EncodeFrame(params, enc::MacroblocksFromRgb(rgb, width, height, params, code));
}

std::vector<uint8_t> StreamOf(const std::vector<uint8_t>& frame) {
    return std::vector<uint8_t>(frame.begin() + 8, frame.end());
}

// ---- Data units. ----

TEST(HuffmanReference, SameOnEncodedStreams) {
    for (int level = 0; level < 8; level += 3) {
        enc::FrameParams p;
        p.levelA = static_cast<uint8_t>(level);
        // The units run on past the end, where the reader sees zero words.
        ExpectSameUnits(StreamOf(EncodedDesktop(128, 64, p, enc::kCurrent01)), 6 * 40, "level " + std::to_string(level));
    }
}

TEST(HuffmanReference, SameOnDamagedStreams) {
    const std::vector<uint8_t> clean = StreamOf(EncodedDesktop(128, 64, {}, enc::kCurrent01));
    std::mt19937 rng(11);
    for (int round = 0; round < 200; ++round) {
        std::vector<uint8_t> s = clean;
        for (int flips = 0; flips < 1 + round % 40; ++flips) s[rng() % s.size()] ^= static_cast<uint8_t>(1u << (rng() % 8));
        // Cut at any length, a partial last word included.
        s.resize(rng() % (s.size() + 1));
        ExpectSameUnits(s, 6 * 40, "damaged " + std::to_string(round));
    }
}

TEST(HuffmanReference, SameOnRandomAndUniformStreams) {
    std::mt19937 rng(3);
    for (int round = 0; round < 300; ++round) {
        std::vector<uint8_t> s(rng() % 600);
        // Mostly zero bits or mostly one bits too: short codes, end of block
        // runs, and prefixes that begin no code.
        const int bias = round % 3;
        for (uint8_t& b : s) {
            b = static_cast<uint8_t>(rng());
            if (bias == 1) b &= static_cast<uint8_t>(rng());
            if (bias == 2) b |= static_cast<uint8_t>(rng());
        }
        ExpectSameUnits(s, 60, "random " + std::to_string(round), round % 4 == 3);
    }
    ExpectSameUnits(std::vector<uint8_t>(64, 0xFF), 30, "ones");
    ExpectSameUnits(std::vector<uint8_t>(64, 0x00), 30, "zeros");
    ExpectSameUnits({}, 6, "empty");
    ExpectSameUnits({0xFF, 0xFF, 0xFF}, 6, "partial word");
}

TEST(HuffmanReference, SameForEveryLeadingSixteenBits) {
    std::mt19937 rng(5);
    for (uint32_t prefix = 0; prefix < 0x10000; ++prefix) {
        const uint32_t word = prefix << 16 | (rng() & 0xFFFF);
        std::vector<uint8_t> s(16);
        for (int i = 0; i < 4; ++i) s[size_t(i)] = static_cast<uint8_t>(word >> (8 * i));  // little-endian words
        for (size_t i = 4; i < s.size(); ++i) s[i] = static_cast<uint8_t>(rng());
        for (int table = 0; table < 2; ++table) {
            decoder_fun fast;
            astjpeg_ref::Reader ref;
            fast.start(s);
            ref.start(s);
            int16_t pf = 0;
            int16_t pr = 0;
            int16_t coef[64];
            fast.process_Huffman_data_unit(table, table, pf);
            astjpeg_ref::DataUnit(ref, table, pr, coef);
            ASSERT_EQ(pf, pr) << std::hex << prefix;
            for (int i = 0; i < 64; ++i) ASSERT_EQ(fast.get_DCT()[i], coef[i]) << std::hex << prefix;
            ASSERT_EQ(fast.consumedBits(), ref.consumedBits()) << std::hex << prefix;
        }
    }
}

// The reader's own steps, as the macroblock loop uses them, at every offset
// into a word and across the end of the stream.
TEST(HuffmanReference, ReaderStepsAgree) {
    std::mt19937 rng(13);
    std::vector<uint8_t> s(40);
    for (uint8_t& b : s) b = static_cast<uint8_t>(rng());
    for (int round = 0; round < 200; ++round) {
        decoder_fun fast;
        astjpeg_ref::Reader ref;
        fast.start(s);
        ref.start(s);
        for (int step = 0; step < 30; ++step) {
            const int k = 1 + static_cast<int>(rng() % 27);
            ASSERT_EQ(fast.peek(32), ref.peek(32));
            if (rng() & 1) {
                fast.skip(k);
                ref.skip(k);
            } else {
                const int n = std::min(k, 18);
                ASSERT_EQ(fast.get(n), ref.get(n));
            }
            ASSERT_EQ(fast.get_codebuf(), ref.codebuf);
            ASSERT_EQ(fast.get_newbuf(), ref.newbuf);
            ASSERT_EQ(fast.get_newbits(), ref.newbits);
            ASSERT_EQ(fast.get_index(), ref.index);
        }
    }
}

// ---- Inverse DCT. ----

// Units from a few small terms up to every term at full range, dense and
// sparse, with a term just either side of the 32-bit limit, for every slot
// of a few quantiser settings, against the 64-bit reference, one at a time
// and, with the unit before, two at once. A level the processor lacks runs
// as the best one it has.
TEST(IdctReference, SameSamples) {
    for (Level level : kLevels) {
        std::mt19937 rng(17);
        const LevelScope scope(level);
        for (int setting = 0; setting < 6; ++setting) {
            const uint32_t word1 = uint32_t(setting & 1) << 31 | uint32_t(7 - setting) << 21 | uint32_t(setting) << 8 |
                                   uint32_t(1 + setting * 5) << 16 | uint32_t(31 - setting) << 24;
            decoder_fun f;
            f.set_QuantLevel(setting & 1, setting, 7 - setting, 1 + setting * 5, 1 + setting * 5, 31 - setting,
                             31 - setting);
            f.init_JPG_decoding();
            float slots[4][64];
            astjpeg_ref::Slots(word1, slots);
            int16_t previous[64] = {};
            uint8_t previousWant[4][64];
            for (int slot = 0; slot < 4; ++slot) astjpeg_ref::Idct(previous, slots[slot], previousWant[slot]);
            for (int unit = 0; unit < 4000; ++unit) {
                int16_t coef[64] = {};
                const int magnitude = 1 << (unit % 16);
                const int terms = unit % 5 == 0 ? 0 : 1 + static_cast<int>(rng() % 64);
                // Terms anywhere, or only in the left half, the top half or
                // the top-left quarter, which take shorter paths.
                const uint32_t columns = (unit / 5) % 2 ? 4 : 8, rows = (unit / 10) % 2 ? 4 : 8;
                for (int t = 0; t < terms; ++t) {
                    coef[(rng() % rows) * 8 + rng() % columns] =
                        static_cast<int16_t>(static_cast<int>(rng() % (2 * magnitude + 1)) - magnitude);
                }
                if (unit % 5 == 0) coef[0] = static_cast<int16_t>(static_cast<int>(rng() % 65536) - 32768);
                if (unit % 97 == 0) {
                    for (int16_t& c : coef) c = (rng() & 1) ? 32767 : -32768;
                }
                if (unit % 7 == 3) {
                    // Dequantised to about +-kNarrowInputLimit with the first slot.
                    const int i = static_cast<int>((rng() % rows) * 8 + rng() % columns);
                    const int edge = static_cast<int>(std::lround(kNarrowInputLimit / f.quantSlot(0)[i])) +
                                     static_cast<int>(rng() % 5) - 2;
                    coef[i] = static_cast<int16_t>(std::clamp(rng() & 1 ? edge : -edge, -32768, 32767));
                }
                for (int slot = 0; slot < 4; ++slot) {
                    uint8_t got[64];
                    uint8_t want[64];
                    f.IDCT_transform(coef, got, slot);
                    astjpeg_ref::Idct(coef, slots[slot], want);
                    for (int i = 0; i < 64; ++i)
                        ASSERT_EQ(got[i], want[i]) << LevelName(level) << " unit " << unit << " slot " << slot << " " << i;
                    // With the unit before, two at once: every pair of the
                    // kinds above, each taking its own path or a shared one.
                    uint8_t pair[2][64];
                    f.IDCT_transformPair(previous, coef, pair[0], pair[1], slot);
                    ASSERT_EQ(0, std::memcmp(pair[0], previousWant[slot], 64)) << LevelName(level) << " pair " << unit;
                    ASSERT_EQ(0, std::memcmp(pair[1], want, 64)) << LevelName(level) << " pair " << unit;
                    std::memcpy(previousWant[slot], want, 64);
                }
                std::memcpy(previous, coef, sizeof coef);
            }
        }
    }
}

// Products in single precision, as the format computes them, on every build:
// x87 arithmetic (32-bit x86) would keep them in extended precision, which
// the truncation of a dequantised coefficient sees. Each product is taken
// here in double, where it is exact, and rounded to float once. The units
// are those whose coefficient truncates differently from its exact product,
// and the samples are compared with the 64-bit transform of the single
// precision coefficients.
// A double rounded to float; through memory, since x87 code may keep even a
// cast value in extended precision.
float ToFloat(double v) {
    volatile float rounded = static_cast<float>(v);
    return rounded;
}

TEST(IdctReference, DequantisesInSinglePrecision) {
    decoder_fun f;
    f.set_QuantLevel(0, 3, 6, 16, 16, 11, 11);
    f.init_JPG_decoding();
    const uint8_t* rangeLimit = init_jpg_table().rlimit_table + kRangeLimitZero;
    for (int slot = 0; slot < 4; ++slot)
        for (int i = 0; i < 64; ++i) {
            const int q = decoder_fun::ScaledQuant(
                (slot & 1 ? jpeg_tables::kBaseChrominance : jpeg_tables::kBaseLuminance)[slot < 2 ? 3 : 6][i],
                slot < 2 ? 16 : 11);
            const float s = ToFloat(double{kIdctScale[i / 8]} * kIdctScale[i % 8]);
            ASSERT_EQ(f.quantSlot(slot)[i], ToFloat(double{s} * q)) << slot << " " << i;
        }
    int differ = 0;
    for (Level level : kLevels) {
        const LevelScope scope(level);
        decoder_fun g;
        g.set_QuantLevel(0, 3, 6, 16, 16, 11, 11);
        g.init_JPG_decoding();
        int units = 0;
        for (int slot = 0; slot < 4; ++slot)
            for (int i = 1; i < 64 && units < 400; ++i)
                for (int c = -2047; c < 2048 && units < 400; c += 3) {
                    const double exact = static_cast<double>(c) * g.quantSlot(slot)[i];
                    const int32_t single = static_cast<int32_t>(ToFloat(exact));
                    if (single == static_cast<int32_t>(exact)) continue;
                    ++units;
                    int16_t coef[64] = {};
                    int32_t d[64] = {};
                    coef[0] = 40;
                    d[0] = static_cast<int32_t>(ToFloat(static_cast<double>(coef[0]) * g.quantSlot(slot)[0]));
                    coef[i] = static_cast<int16_t>(c);
                    d[i] = single;
                    uint8_t want[64], got[64], extended[64];
                    IdctDequantisedWide(d, rangeLimit, want);
                    g.IDCT_transform(coef, got, slot);
                    ASSERT_EQ(0, std::memcmp(got, want, 64)) << LevelName(level) << " slot " << slot << " " << i << " " << c;
                    d[i] = static_cast<int32_t>(exact);
                    IdctDequantisedWide(d, rangeLimit, extended);
                    differ += std::memcmp(extended, want, 64) != 0;
                }
        EXPECT_GT(units, 100);
    }
    // Extended precision would show in the samples.
    EXPECT_GT(differ, 0);
}

// ---- Whole frames. ----

struct Screen {
    int width, height;
    size_t capacity;  // bytes of the host's buffer
};

// Returns how many bytes of the frame were drawn.
size_t ExpectSameFrame(const std::vector<uint8_t>& payload, size_t length, Screen screen, const std::string& what) {
    constexpr size_t kCanary = 64;
    std::vector<uint8_t> got(screen.capacity + kCanary, astjpeg_test::kUntouched);
    std::vector<uint8_t> want = got;
    ast_jpeg decoder(payload.data(), FrameBuffer(got.data(), screen.capacity));
    ASTDecodeInfo info;
    info.decoderId = 88;
    info.width = static_cast<int16_t>(screen.width);
    info.height = static_cast<int16_t>(screen.height);
    UpdateBlocks_t updates;
    const int result = decoder.decode(info, updates, static_cast<uint32_t>(length));
    const int expected = astjpeg_ref::DecodeFrame(payload.data(), length, screen.width, screen.height,
                                                  FrameBuffer(want.data(), screen.capacity));
    EXPECT_EQ(result, expected) << what;
    size_t drawn = 0;
    for (size_t i = 0; i < got.size(); ++i) {
        if (got[i] != want[i]) {
            ADD_FAILURE() << what << ", byte " << i;
            break;
        }
        drawn += got[i] != astjpeg_test::kUntouched;
    }
    return drawn;
}

size_t FullCapacity(int width, int height) {
    return size_t(astjpeg_test::Pad16(width)) * size_t(astjpeg_test::Pad16(height)) * 4;
}

class FrameReference : public ::testing::TestWithParam<Level> {
protected:
    void SetUp() override { simd_paths::SetLevel(GetParam()); }
    void TearDown() override { simd_paths::SetLevel(simd_paths::Supported()); }
};

TEST_P(FrameReference, SameOnEncodedFrames) {
    struct Case {
        int width, height;
        enc::FrameParams params;
        uint8_t code;
    };
    const Case cases[] = {
        {128, 64, {}, enc::kCurrent01},
        {120, 72, {true, 7, 2, 9, 23, 0}, enc::kCurrent23},
        {1000, 32, {false, 3, 5, 31, 1, 0xFF}, enc::kPosition01},
        {64, 48, {false, 6, 6, 4, 4, 0}, enc::kPosition23},
    };
    for (const Case& c : cases) {
        const std::vector<uint8_t> payload = EncodedDesktop(c.width, c.height, c.params, c.code);
        const std::string what = std::to_string(c.width) + "x" + std::to_string(c.height);
        EXPECT_GT(ExpectSameFrame(payload, payload.size(), {c.width, c.height, FullCapacity(c.width, c.height)}, what),
                  FullCapacity(c.width, c.height) / 2);
        // The same payload on a screen of another size, and into a short host buffer.
        ExpectSameFrame(payload, payload.size(), {c.width / 2 + 3, c.height + 17, FullCapacity(c.width, c.height)},
                        what + " resized");
        ExpectSameFrame(payload, payload.size(), {c.width, c.height, FullCapacity(c.width, c.height) / 3 + 6},
                        what + " short buffer");
    }
}

TEST_P(FrameReference, SameOnDamagedAndTruncatedFrames) {
    const int w = 96, h = 64;
    const std::vector<uint8_t> clean = EncodedDesktop(w, h, {false, 4, 1, 0, 12, 0}, enc::kPosition01);
    std::mt19937 rng(19);
    for (int n = 0; n < 300; ++n) {
        std::vector<uint8_t> bytes = clean;
        for (int flips = int(rng() % 12); flips > 0; --flips) bytes[rng() % bytes.size()] ^= uint8_t(1 + rng() % 255);
        if (n % 3 == 1) bytes[1] = bytes[2] = bytes[3] = 0xFF;  // more macroblocks than the stream holds
        if (n % 5 == 2) bytes[1] = bytes[2] = 0, bytes[3] = uint8_t(rng());  // fewer
        // A cut anywhere, also in the header; the length says where.
        const size_t length = n % 4 == 0 ? bytes.size() : rng() % (bytes.size() + 1);
        const size_t capacity = n % 2 ? FullCapacity(w, h) : rng() % FullCapacity(w, h);
        ExpectSameFrame(bytes, length, {w, h, capacity}, "case " + std::to_string(n));
    }
}

TEST_P(FrameReference, SameOnRandomPayloads) {
    std::mt19937 rng(23);
    for (int n = 0; n < 300; ++n) {
        std::vector<uint8_t> bytes(8 + rng() % 3000);
        for (uint8_t& b : bytes) b = static_cast<uint8_t>(rng());
        if (n % 2) bytes[0] = bytes[1] = bytes[2] = 0, bytes[3] = uint8_t(rng() % 64);
        const int w = 1 + int(rng() % 200), h = 1 + int(rng() % 100);
        ExpectSameFrame(bytes, bytes.size(), {w, h, FullCapacity(w, h)}, "case " + std::to_string(n));
    }
}

// Flat macroblocks with quantisers of 1 (level 7, scale 31), so that the
// DC terms reach every sample value: every Cb and every Cr sample meets
// several partners and luminances from black to white, clamping included.
TEST_P(FrameReference, SameColoursForEveryChromaSample) {
    const enc::FrameParams params{false, 7, 7, 31, 31, 0};
    const int lumas[] = {0, 1, 60, 128, 200, 254, 255};
    for (int round = 0; round < 16; ++round) {
        std::vector<enc::Macroblock> mbs;
        for (int i = 0; i < 256; ++i) {
            const int cb = i, cr = (i * 7 + round * 16) & 255;
            const int y = lumas[(i + round) % 7];
            mbs.push_back(astjpeg_test::Flat(round % 2 ? enc::kCurrent01 : enc::kCurrent23, int16_t((y - 128) * 8),
                                             int16_t((cb - 128) * 8), int16_t((cr - 128) * 8)));
        }
        const std::vector<uint8_t> payload = enc::EncodeFrame(params, mbs);
        EXPECT_GT(ExpectSameFrame(payload, payload.size(), {256, 256, FullCapacity(256, 256)}, "round " + std::to_string(round)),
                  FullCapacity(256, 256) / 2);
    }
}

INSTANTIATE_TEST_SUITE_P(Paths, FrameReference, ::testing::ValuesIn(kLevels),
                         [](const auto& info) { return std::string(LevelName(info.param)); });

}  // namespace
