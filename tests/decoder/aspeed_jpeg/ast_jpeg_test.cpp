/*
 * Checks the decoder by encoding macroblocks with chosen coefficients, decoding the payload and
 * comparing exact pixel bytes. Frame buffers are mostly filled with a marker value first, so a
 * pixel that should not have been drawn is as visible as a wrong colour. Parameterised cases cover
 * header fields and macroblock positions; separate tests cover counts, predictors, truncated or
 * damaged payloads, small frame buffers and two decoders at once. Flat macroblocks, where just DC
 * values are set, keep the expected colours simple enough to work out by hand.
 */
#include "decoder/aspeed/ast_jpeg.h"

#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <memory>
#include <ostream>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "AstJpegFixture.h"
#include "GuardedBuffer.h"
#include "decoder/aspeed/ast_jpeg_factory.h"
#include "encoders/aspeed_jpeg/SyntheticImage.h"

using namespace astjpeg_test;
using aspeed_jpeg_enc::EncodeFrame;
using aspeed_jpeg_enc::FrameParams;
using aspeed_jpeg_enc::Macroblock;
namespace enc = aspeed_jpeg_enc;

namespace {

using Bgrx = std::array<uint8_t, 4>;

// The bytes are in memory order: blue, green, red and a fourth byte that is 0 in drawn pixels.
Bgrx PixelAt(const Frame& f, int x, int y) {
    const uint8_t* p = f.at(x, y);
    return {p[0], p[1], p[2], p[3]};
}

// x0 and y0 are pixel coordinates, and the whole 16 x 16 block must lie inside the padded frame,
// because Frame::at does not check its arguments.
bool BlockIs(const Frame& f, int x0, int y0, Bgrx v) {
    for (int y = y0; y < y0 + 16; ++y)
        for (int x = x0; x < x0 + 16; ++x)
            if (PixelAt(f, x, y) != v) return false;
    return true;
}

// ---- Header words and quantisation: one flat macroblock, one colour. ----

struct HeaderCase {
    // Becomes the last part of the test's name, so it must be unique within the suite and consist
    // of letters, digits and underscores.
    std::string name;
    FrameParams params;
    Macroblock mb;
    Bgrx expected;  // worked out by hand from the base tables and the colour rule
};
// GoogleTest finds this by argument-dependent lookup and prints the name in place of the
// structure's raw bytes.
void PrintTo(const HeaderCase& c, std::ostream* os) { *os << c.name; }

class HeaderTest : public ::testing::TestWithParam<HeaderCase> {};

TEST_P(HeaderTest, FlatMacroblockHasExpectedColour) {
    const HeaderCase& c = GetParam();
    // A 16 x 16 frame holds exactly the one macroblock, so checking block (0, 0) checks the whole
    // picture.
    Frame f = DecodeFrame(EncodeFrame(c.params, std::vector<Macroblock>{c.mb}), 16, 16);
    EXPECT_EQ(f.result, 1);
    EXPECT_TRUE(BlockIs(f, 0, 0, c.expected))
        << "got " << int(f.at(0, 0)[0]) << "," << int(f.at(0, 0)[1]) << "," << int(f.at(0, 0)[2]) << ","
        << int(f.at(0, 0)[3]);
}

// levelA and scaleA apply to macroblocks with the 01 codes, levelB and scaleB to those with the 23
// codes. A scale of 0 acts as 16.
FrameParams Params(bool flag, int levelA, int levelB, int scaleA, int scaleB) {
    FrameParams p;
    p.chromaFromLuma = flag;
    p.levelA = uint8_t(levelA);
    p.levelB = uint8_t(levelB);
    p.scaleA = uint8_t(scaleA);
    p.scaleB = uint8_t(scaleB);
    return p;
}

// The colours follow from Y and the chroma offsets. Cb 159 is 31 above neutral: blue gains (132096
// * 31 + 32768) >> 16 = 62 and green loses 12, so Y 148 gives 210, 136, 148. Cb 148 adds 40 to
// blue and takes 8 from green, which gives 188, 140, 148. Without chroma, all three bytes equal Y.
INSTANTIATE_TEST_SUITE_P(
    Cases, HeaderTest,
    ::testing::Values(
        // Word 1 = 0: level 0, scale 16, chrominance base table (31 for Cb's DC).
        // Y = 128 + 8*20/8 = 148, Cb = 128 + 8*31/8 = 159.
        HeaderCase{"Word1Zero", Params(false, 0, 0, 0, 0), Flat(enc::kCurrent01, 8, 8, 0), {210, 136, 148, 0}},
        HeaderCase{"Word1ZeroSlots23", Params(false, 0, 0, 0, 0), Flat(enc::kCurrent23, 8, 8, 0),
                   {210, 136, 148, 0}},
        // The flag puts the luminance table on chrominance: Cb = 128 + 8*20/8 = 148.
        HeaderCase{"ChromaFromLuma", Params(true, 0, 0, 0, 0), Flat(enc::kCurrent01, 8, 8, 0), {188, 140, 148, 0}},
        // Scale 8 doubles 20 to 40: Y = 128 + 40/8 = 133; slots 2/3 keep scale 16: 128 + 20/8 = 130.
        HeaderCase{"ScaleAEight", Params(false, 0, 0, 8, 0), Flat(enc::kCurrent01, 1), {133, 133, 133, 0}},
        HeaderCase{"ScaleAEightSlots23Unchanged", Params(false, 0, 0, 8, 0), Flat(enc::kCurrent23, 1),
                   {130, 130, 130, 0}},
        // Scale 31 turns 20 into 10: Y = 128 + 80/8 = 138.
        HeaderCase{"ScaleB31", Params(false, 0, 0, 0, 31), Flat(enc::kCurrent23, 8), {138, 138, 138, 0}},
        HeaderCase{"ScaleField16IsDefault", Params(false, 0, 0, 16, 16), Flat(enc::kCurrent01, 8, 8, 0),
                   {210, 136, 148, 0}},
        // Level 7 luminance DC is 2, level 3 is 11.
        HeaderCase{"LevelA7", Params(false, 7, 3, 0, 0), Flat(enc::kCurrent01, 8), {130, 130, 130, 0}},
        HeaderCase{"LevelB3", Params(false, 7, 3, 0, 0), Flat(enc::kPosition23, 8), {139, 139, 139, 0}},
        HeaderCase{"FlatGrey", Params(false, 0, 0, 0, 0), Flat(enc::kCurrent01, 0), {128, 128, 128, 0}},
        // Y = 0 and Cb = 0: blue would be -258, clamped to 0.
        HeaderCase{"ClampLow", Params(false, 7, 7, 0, 0), Flat(enc::kCurrent01, -512, -342, 0), {0, 50, 0, 0}},
        // Y = 255 and Cr = 255: red would be 458, clamped to 255.
        HeaderCase{"ClampHigh", Params(false, 7, 7, 0, 0), Flat(enc::kCurrent01, 512, 0, 342), {255, 152, 255, 0}}),
    [](const auto& info) { return info.param.name; });

TEST(AstJpegFrame, WordZeroDrawsNothing) {
    std::vector<Macroblock> mbs{Flat(enc::kCurrent01, 8)};
    // The third argument replaces the count written to word 0, so the stream still holds a
    // macroblock that the header does not announce.
    Frame f = DecodeFrame(EncodeFrame({}, mbs, 0u), 16, 16);
    EXPECT_EQ(f.result, 1);
    EXPECT_TRUE(BlockIs(f, 0, 0, {kUntouched, kUntouched, kUntouched, kUntouched}));
}

TEST(AstJpegFrame, HighBitsOfWordZeroAreNotPartOfTheCount) {
    FrameParams p;
    // Sets the top byte of word 0. Taken as part of the count, it would announce far more
    // macroblocks than the one intended.
    p.word0High = 0xFF;
    // The second macroblock is really present in the stream, so a count read too large would draw
    // it at (16, 0) and fail the last check.
    std::vector<Macroblock> mbs{Flat(enc::kCurrent01, 0), Flat(enc::kCurrent01, 8)};
    Frame f = DecodeFrame(EncodeFrame(p, mbs, 1u), 32, 16);
    EXPECT_EQ(f.result, 1);
    EXPECT_TRUE(BlockIs(f, 0, 0, {128, 128, 128, 0}));
    EXPECT_TRUE(BlockIs(f, 16, 0, {kUntouched, kUntouched, kUntouched, kUntouched}));
}

TEST(AstJpegFrame, LeavesInfoAndUpdateListAlone) {
    std::vector<uint8_t> payload = EncodeFrame({}, std::vector<Macroblock>{Flat(enc::kCurrent01, 8)});
    std::vector<uint8_t> pixels(16 * 16 * 4);
    // The factory returns an owning raw pointer, here held as the base class so that the calls
    // below go through the common interface.
    std::unique_ptr<ASTDecode> decoder(MakeAspeedJpegDecoder(payload.data(), FrameBuffer(pixels.data(), pixels.size())));
    ASSERT_NE(decoder, nullptr);
    EXPECT_EQ(decoder->get_decoderID(), 88);
    // The buffer reported is the bit stream, which starts after the two 4-byte header words.
    EXPECT_EQ(decoder->get_buffer(), payload.data() + 8);
    ASTDecodeInfo info;
    info.decoderId = 88;
    info.width = 16;
    info.height = 16;
    UpdateBlock blocks[2];
    UpdateBlocks_t updates{0, blocks};
    EXPECT_EQ(decoder->decode(info, updates, uint32_t(payload.size())), 1);
    // The decoder draws straight into the frame buffer and reports no update blocks; the mode and
    // level fields must also keep their initial zeros.
    EXPECT_EQ(updates.count, 0u);
    EXPECT_EQ(info.mode, 0);
    EXPECT_EQ(info.lumaLevel, 0);
    EXPECT_EQ(info.chromaLevel, 0);
    EXPECT_EQ(ast_jpeg::flag.load(), 0);
}

TEST(AstJpegFrame, PredictorsCarryAcrossMacroblocks) {
    // The second macroblock repeats the first one's DC values: zero differences.
    std::vector<Macroblock> mbs{Flat(enc::kCurrent01, 8, 8, 0), Flat(enc::kCurrent01, 8, 8, 0)};
    Frame f = DecodeFrame(EncodeFrame({}, mbs), 32, 16);
    EXPECT_TRUE(BlockIs(f, 0, 0, {210, 136, 148, 0}));
    // If the predictors were reset for each macroblock, the zero differences would decode as DC 0
    // and this block would be plain grey 128.
    EXPECT_TRUE(BlockIs(f, 16, 0, {210, 136, 148, 0}));
}

// ---- Positions and the order of macroblocks. ----

// Grey of a flat block with Y DC 2k at level 0: 128 + 5k.
Macroblock Grey(uint8_t code, int k, uint8_t column = 0, uint8_t row = 0) {
    // At level 0 the luminance DC step is 20, so a DC of 2k adds 2k * 20 / 8 = 5k. For k = 3 the
    // grey is 143, for k = -3 it is 113.
    return Flat(code, int16_t(2 * k), 0, 0, column, row);
}

// x and y are the pixel position of the block's top left corner, not macroblock numbers; k is the
// argument given to Grey.
struct Drawn {
    int x, y, k;
};

struct PositionCase {
    std::string name;
    int width, height;
    std::vector<Macroblock> mbs;
    std::vector<Drawn> drawn;  // every other pixel stays untouched
};
void PrintTo(const PositionCase& c, std::ostream* os) { *os << c.name; }

class PositionTest : public ::testing::TestWithParam<PositionCase> {};

// Builds the expected picture first and then compares the whole padded frame, so that a block
// drawn in a wrong place fails as well as one that is missing.
TEST_P(PositionTest, DrawsWhereExpectedAndNowhereElse) {
    const PositionCase& c = GetParam();
    Frame f = DecodeFrame(EncodeFrame({}, c.mbs), c.width, c.height);
    ASSERT_EQ(f.result, 1);
    // -1 marks a pixel that must keep the fill value; it cannot clash with a grey, which is 0 or
    // more.
    std::vector<int> expect(size_t(f.stride) * size_t(Pad16(c.height)), -1);
    for (const Drawn& d : c.drawn)
        for (int y = d.y; y < d.y + 16; ++y)
            for (int x = d.x; x < d.x + 16; ++x) expect[size_t(y) * size_t(f.stride) + size_t(x)] = 128 + 5 * d.k;
    int wrong = 0;
    for (int y = 0; y < Pad16(c.height); ++y)
        for (int x = 0; x < f.stride; ++x) {
            int e = expect[size_t(y) * size_t(f.stride) + size_t(x)];
            Bgrx want = e < 0 ? Bgrx{kUntouched, kUntouched, kUntouched, kUntouched}
                              : Bgrx{uint8_t(e), uint8_t(e), uint8_t(e), 0};
            // The counter goes up just for mismatches, as && evaluates it after the comparison.
            // Five pixels are reported in detail, and the rest are merely counted, so that a
            // misplaced block does not flood the output.
            if (PixelAt(f, x, y) != want && ++wrong <= 5)
                ADD_FAILURE() << "pixel (" << x << ", " << y << ") is " << int(f.at(x, y)[0]) << ", want "
                              << int(want[0]);
        }
    EXPECT_EQ(wrong, 0);
}

// Neighbouring blocks alternate between two greys, so a shift by one macroblock shows. There are
// 64, one more than fits in a row of 63.
std::vector<Macroblock> Row1000() {
    std::vector<Macroblock> mbs;
    for (int i = 0; i < 64; ++i) mbs.push_back(Grey(enc::kCurrent01, i % 2 ? 3 : -3));
    return mbs;
}

std::vector<Drawn> Row1000Drawn() {
    std::vector<Drawn> d;
    for (int i = 0; i < 63; ++i) d.push_back({i * 16, 0, i % 2 ? 3 : -3});
    d.push_back({0, 16, 3});  // the 64th wraps to the next row
    return d;
}

// A 64 x 32 frame has 4 columns and 2 rows of macroblocks. After a block at column 10, row 0, the
// column wraps and the next block is at (0, 1), pixel (0, 16). After column 3, row 5, the column
// wraps and row 6 is outside as well, so the next block is at (0, 0).
INSTANTIATE_TEST_SUITE_P(
    Cases, PositionTest,
    ::testing::Values(
        PositionCase{"GivenPositionThenCurrent",
                     64,
                     32,
                     {Grey(enc::kPosition01, 1, 2, 1), Grey(enc::kCurrent01, 2), Grey(enc::kCurrent23, 3)},
                     {{32, 16, 1}, {48, 16, 2}, {0, 0, 3}}},  // after the last block: back to (0, 0)
        PositionCase{"ColumnOutsideDrawsNothing",
                     64,
                     32,
                     {Grey(enc::kPosition23, 1, 10, 0), Grey(enc::kCurrent01, 2)},
                     {{0, 16, 2}}},
        PositionCase{"RowOutsideDrawsNothingAndWraps",
                     64,
                     32,
                     {Grey(enc::kPosition01, 1, 3, 5), Grey(enc::kCurrent01, 2)},
                     {{0, 0, 2}}},
        PositionCase{"LargestPosition", 64, 32, {Grey(enc::kPosition01, 1, 127, 127)}, {}},
        // Width 1000 pads to 1008: rows are 1008 pixels apart, 63 macroblocks a row.
        PositionCase{"Width1000", 1000, 32, Row1000(), Row1000Drawn()},
        PositionCase{"ZeroSizeDrawsNothing", 0, 0, {Grey(enc::kCurrent01, 1)}, {}}),
    [](const auto& info) { return info.param.name; });

// ---- Bounds of the payload and of the frame buffer. ----

Frame DecodeGuarded(const std::vector<uint8_t>& bytes, int width, int height) {
    // The decoder reads from g's memory and not from the vector, so a read past the payload's end
    // meets the guard page instead of going unnoticed. g must outlive the decode call.
    const GuardedBuffer g(bytes);
    Frame f;
    f.width = width;
    f.height = height;
    f.stride = Pad16(width);
    f.pixels.assign(size_t(f.stride) * size_t(Pad16(height)) * 4, kUntouched);
    ast_jpeg decoder(g.data(), FrameBuffer(f.pixels.data(), f.pixels.size()));
    ASTDecodeInfo info;
    info.width = int16_t(width);
    info.height = int16_t(height);
    UpdateBlocks_t updates;
    f.result = decoder.decode(info, updates, uint32_t(g.size()));
    return f;
}

TEST(AstJpegBounds, StreamShorterThanItsCountIsNotReadPast) {
    // Three macroblocks, but word 0 claims a million: the frame ends with the payload.
    std::vector<Macroblock> mbs{Grey(enc::kCurrent01, 1), Grey(enc::kCurrent01, 2), Grey(enc::kCurrent01, 3)};
    Frame f = DecodeGuarded(EncodeFrame({}, mbs, 1000000u), 64, 16);
    EXPECT_EQ(f.result, 1);
    EXPECT_TRUE(BlockIs(f, 0, 0, {133, 133, 133, 0}));
    EXPECT_TRUE(BlockIs(f, 16, 0, {138, 138, 138, 0}));
    EXPECT_TRUE(BlockIs(f, 32, 0, {143, 143, 143, 0}));
    // The fourth position was announced by the count but has no data, so it must not be filled
    // from the zero bits after the end.
    EXPECT_TRUE(BlockIs(f, 48, 0, {kUntouched, kUntouched, kUntouched, kUntouched}));
}

TEST(AstJpegBounds, MacroblockCutByTheEndOfThePayloadIsNotDrawn) {
    enc::StreamWriter w;
    Macroblock first = Grey(enc::kCurrent01, 1);
    Macroblock second;  // busy enough to span several words
    second.code = enc::kCurrent01;
    // The formula spreads values from -4 to 4 over all 384 coefficients, which gives many codes
    // and a long macroblock.
    for (int u = 0; u < 6; ++u)
        for (int i = 0; i < 64; ++i) second.coef[u][i] = int16_t((i * 7 + u) % 9 - 4);
    w.macroblock(first);
    // Has to be taken between the two calls, as it marks where the second macroblock begins.
    size_t firstBits = w.bitCount();
    w.macroblock(second);
    std::vector<uint8_t> full = w.finish({}, 2);
    // Keep the words that hold the first macroblock and a little of the second, plus 3 loose bytes.
    size_t keepWords = (firstBits + 31) / 32 + 1;
    // The first 8 bytes are the header. If the first macroblock took 40 bits, keepWords would be
    // 71 / 32 + 1 = 3: two words that hold it and one more. The 3 loose bytes do not form a whole
    // word.
    std::vector<uint8_t> cut(full.begin(), full.begin() + long(8 + keepWords * 4 + 3));
    // Makes sure that something was really cut off; otherwise the second macroblock could be
    // complete and the test would prove nothing.
    ASSERT_LT(cut.size(), full.size());
    Frame f = DecodeGuarded(cut, 32, 16);
    EXPECT_EQ(f.result, 1);
    EXPECT_TRUE(BlockIs(f, 0, 0, {133, 133, 133, 0}));
    EXPECT_TRUE(BlockIs(f, 16, 0, {kUntouched, kUntouched, kUntouched, kUntouched}));
}

TEST(AstJpegBounds, ShortPayloadsAreNotReadPast) {
    // The count of 5 exceeds the single macroblock present, so even the uncut payload ends before
    // its count is reached.
    std::vector<uint8_t> full = EncodeFrame({}, std::vector<Macroblock>{Grey(enc::kCurrent01, 1)}, 5u);
    // Tries each length from an empty payload to the full one, including those that end inside the
    // header or inside a word.
    for (size_t n = 0; n <= full.size(); ++n) {
        std::vector<uint8_t> part(full.begin(), full.begin() + long(n));
        Frame f = DecodeGuarded(part, 16, 16);
        EXPECT_EQ(f.result, 1) << n;
        if (n < full.size()) {
            // The parentheses around the expected value keep the preprocessor from splitting the
            // braced list at its commas.
            EXPECT_EQ(PixelAt(f, 0, 0), (Bgrx{kUntouched, kUntouched, kUntouched, kUntouched})) << n;
        }
    }
}

TEST(AstJpegBounds, WritesStopAtTheFrameBufferCapacity) {
    // 32 x 32 frame, but the host's buffer ends 5 pixels and 2 bytes into row 16.
    const size_t capacity = (16 * 32 + 5) * 4 + 2;
    // The vector holds the complete frame although the decoder is told a smaller capacity, so a
    // write past the limit lands in valid memory and is found by the comparison.
    std::vector<uint8_t> pixels(32 * 32 * 4, kUntouched);
    // Four macroblocks cover the whole 32 x 32 picture, so each byte below the limit should be
    // drawn.
    std::vector<Macroblock> mbs(4, Grey(enc::kCurrent01, 2));
    std::vector<uint8_t> payload = EncodeFrame({}, mbs);
    ast_jpeg decoder(payload.data(), FrameBuffer(pixels.data(), capacity));
    ASTDecodeInfo info;
    info.width = 32;
    info.height = 32;
    UpdateBlocks_t updates;
    EXPECT_EQ(decoder.decode(info, updates, uint32_t(payload.size())), 1);
    const uint8_t grey[4] = {138, 138, 138, 0};
    for (size_t i = 0; i < pixels.size(); ++i) {
        // The capacity is (512 + 5) * 4 + 2 = 2070 bytes. The last 2 cannot hold a whole pixel and
        // must stay untouched, so grey ends at byte 2067.
        uint8_t want = i < capacity - 2 ? grey[i % 4] : kUntouched;
        ASSERT_EQ(pixels[i], want) << "byte " << i;
    }
}

TEST(AstJpegBounds, NullFrameBufferWritesNothing) {
    std::vector<uint8_t> payload = EncodeFrame({}, std::vector<Macroblock>{Grey(enc::kCurrent01, 1)});
    // The size is not zero on purpose: the capacity alone would allow the writes, so the null
    // pointer itself has to stop them.
    ast_jpeg decoder(payload.data(), FrameBuffer(nullptr, 1 << 20));
    ASTDecodeInfo info;
    info.width = 16;
    info.height = 16;
    UpdateBlocks_t updates;
    EXPECT_EQ(decoder.decode(info, updates, uint32_t(payload.size())), 1);
}

TEST(AstJpegBounds, DamagedPayloadsStayInBounds) {
    // Real frames with flipped bytes, cut short, claiming up to 2^24 - 1
    // macroblocks, into host buffers smaller than the frame: every read ends
    // at the guard page and every write before the canary.
    const int w = 64, h = 48;
    std::vector<uint8_t> rgb = enc::SyntheticDesktop(w, h, 2);
    // Position codes put a column and a row into each macroblock's data, so flipped bits can also
    // send blocks outside the frame.
    std::vector<uint8_t> clean = EncodeFrame({}, enc::MacroblocksFromRgb(rgb, w, h, {}, enc::kPosition01));
    // The fixed seed makes the 400 cases the same in each run, so a reported case number can be
    // reproduced.
    std::mt19937 rng(9);
    for (int n = 0; n < 400; ++n) {
        std::vector<uint8_t> bytes = clean;
        // The new size lies between 8 and the full size, so the header survives and the index 3
        // used below exists.
        bytes.resize(8 + rng() % (bytes.size() - 7));
        // Up to 7 flips per case. The value for the XOR is 1 to 255, never 0, so a flip does
        // change its byte.
        for (int flips = int(rng() % 8); flips > 0; --flips) bytes[rng() % bytes.size()] ^= uint8_t(1 + rng() % 255);
        // Every second case announces the largest 24-bit count, which makes the end of the payload
        // the limit that matters.
        if (n % 2) bytes[1] = bytes[2] = bytes[3] = 0xFF;
        const GuardedBuffer g(bytes);
        // Between 0 and one byte less than the frame, so it can end within a row or within a
        // pixel.
        const size_t capacity = rng() % (size_t(w) * h * 4);
        // The 64 extra bytes are the canary: the decoder is told of capacity bytes, and the loop
        // below checks that the rest kept its value.
        std::vector<uint8_t> pixels(capacity + 64, kUntouched);
        ast_jpeg decoder(g.data(), FrameBuffer(pixels.data(), capacity));
        ASTDecodeInfo info;
        info.width = w;
        info.height = h;
        UpdateBlocks_t updates;
        ASSERT_EQ(decoder.decode(info, updates, uint32_t(g.size())), 1);
        for (size_t i = capacity; i < pixels.size(); ++i) ASSERT_EQ(pixels[i], kUntouched) << "case " << n;
    }
}

TEST(AstJpegThreads, TwoDecodersRunSideBySide) {
    // Nothing of a frame in progress is process-wide: two decoders on two
    // threads give the same pictures as one decoder alone.
    const int w = 320, h = 240;
    std::vector<uint8_t> rgb = enc::SyntheticDesktop(w, h, 4);
    enc::FrameParams p;
    // Level 6 applies to the first payload, which uses the 01 slots, while the second keeps the
    // default level of the 23 slots. The same picture is thus quantised in two ways.
    p.levelA = 6;
    std::vector<uint8_t> payloads[2] = {EncodeFrame(p, enc::MacroblocksFromRgb(rgb, w, h, p, enc::kCurrent01)),
                                        EncodeFrame(p, enc::MacroblocksFromRgb(rgb, w, h, p, enc::kCurrent23))};
    Frame want[2] = {DecodeFrame(payloads[0], w, h), DecodeFrame(payloads[1], w, h)};
    // Guards the test itself: with equal pictures, state leaking from one decoder to the other
    // could go unseen.
    ASSERT_NE(want[0].pixels, want[1].pixels);
    // Each thread writes just its own element, and the main thread reads both after the joins, so
    // no lock is needed.
    bool same[2] = {true, true};
    std::thread threads[2];
    // t is captured by value, since the loop variable changes and goes away while the threads run;
    // the other locals are captured by reference and outlive them.
    for (int t = 0; t < 2; ++t)
        threads[t] = std::thread([&, t] {
            // The && keeps a failure once it has happened, and skips the remaining decodes of that
            // thread.
            for (int i = 0; i < 20; ++i) same[t] = same[t] && DecodeFrame(payloads[t], w, h).pixels == want[t].pixels;
        });
    // Both threads must be joined before the results are read and before the locals they refer to
    // are destroyed.
    for (auto& t : threads) t.join();
    EXPECT_TRUE(same[0]);
    EXPECT_TRUE(same[1]);
}

}  // namespace
