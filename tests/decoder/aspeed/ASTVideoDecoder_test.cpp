// The ASPEED adapter: choice of the bit-stream decoder, reported levels and
// the cursor composition.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <vector>

#include "decoder/RMDecoder.h"
#include "decoder/aspeed/ASTVideoDecoder.h"
#include "encoders/ast2100/FrameWriter.h"

using namespace ast2100_encoder;

namespace {

// One cursor pixel `v` over a grey background, with the colour bytes expected in output order:
// blue, green, red.
struct CursorCase {
    int type;
    uint16_t v;
    uint8_t background;  // all three colour bytes
    uint8_t blue, green, red;
};

}  // namespace

// Colour nibbles are scaled by 16, so 0x7123 gives red 0x10, green 0x20, blue 0x30. In the blended
// types the top nibble is the alpha out of 15: 0x800F over 0 gives 240 * 8 / 15 = 128, and 0x7000
// over 200 gives 200 * 8 / 15 = 106, the fraction dropped.
TEST(ASTVideoDecoderCursor, Composition) {
    const CursorCase cases[] = {
        // Type 0: colour, mask (transparent) and invert.
        {0, 0x0FFF, 0x33, 240, 240, 240},
        {0, 0x7123, 0x33, 0x30, 0x20, 0x10},  // bits 12-14 ignored
        {0, 0x8000, 0x10, 0x10, 0x10, 0x10},
        {0, 0x8FFF, 0x10, 0x10, 0x10, 0x10},
        {0, 0xC000, 0x10, 0xEF, 0xEF, 0xEF},
        // Other types: alpha blend with truncating division.
        {1, 0xF00F, 0x00, 240, 0, 0},
        {1, 0x000F, 0x77, 0x77, 0x77, 0x77},
        {1, 0x800F, 0x00, 128, 0, 0},
        {1, 0x7000, 200, 106, 106, 106},
        {2, 0xFFFF, 0xFF, 240, 240, 240},
    };
    ASTVideoDecoder decoder({}, nullptr, nullptr, 0);
    for (const CursorCase& c : cases) {
        SCOPED_TRACE(testing::Message() << c.type << " " << std::hex << c.v);
        // Two equal pixels, so that the step from one to the next in all three buffers is tested
        // too.
        const uint16_t shape[2] = {c.v, c.v};
        const uint8_t background[8] = {0x5A, c.background, c.background, c.background,
                                       0x5A, c.background, c.background, c.background};
        // The first byte of each pixel holds no colour and must survive. Its values differ from
        // the background's 0x5A, so a copy of the whole background pixel would show.
        uint8_t output[8] = {0x11, 0, 0, 0, 0x22, 0, 0, 0};
        CursorInfo info{};
        info.width = 2;
        info.height = 1;
        info.type = c.type;
        info.shape = shape;
        info.background = background;
        info.output = output;
        EXPECT_EQ(decoder.MixedCursor(info), 1);
        for (int p = 0; p < 2; ++p) {
            EXPECT_EQ(output[p * 4 + 1], c.blue);
            EXPECT_EQ(output[p * 4 + 2], c.green);
            EXPECT_EQ(output[p * 4 + 3], c.red);
        }
        EXPECT_EQ(output[0], 0x11);
        EXPECT_EQ(output[4], 0x22);
    }
}

// An empty cursor still counts as success. The pair -1, -1 matters because its product is 1: a
// test of the area alone would let it through and draw a pixel.
TEST(ASTVideoDecoderCursor, EmptyCursorWritesNothing) {
    ASTVideoDecoder decoder({}, nullptr, nullptr, 0);
    const uint16_t shape[1] = {0x0FFF};
    const uint8_t background[4] = {1, 2, 3, 4};
    uint8_t output[4] = {9, 9, 9, 9};
    for (auto [w, h] : {std::pair{0, 1}, std::pair{1, 0}, std::pair{-1, -1}}) {
        CursorInfo info{0, 0, w, h, 0, shape, background, output};
        EXPECT_EQ(decoder.MixedCursor(info), 1);
        EXPECT_EQ(output[1], 9);
    }
}

namespace {

// A stream whose header carries the two levels and mode 444, followed by a single block painted
// from one colour entry and the end code.
std::vector<uint8_t> WhiteFrame(int luma, int chroma) {
    FrameWriter w(luma, chroma, 444);
    const VqEntry e{1, std::nullopt};
    w.VqBlock(std::span<const VqEntry>(&e, 1), {});
    w.End();
    return w.Finish();
}

// Buffers for a 16 by 16 frame at four bytes a pixel. `updates` points into `blocks`, so `blocks`
// must be declared first, and a copy of this object would still write to the original's list.
struct Screen {
    std::vector<uint8_t> payload = std::vector<uint8_t>(kPayloadBufferSize, 0);
    std::vector<uint8_t> frame = std::vector<uint8_t>(16 * 16 * 4, 0);
    std::vector<UpdateBlock> blocks = std::vector<UpdateBlock>(kUpdateBlockCapacity);
    UpdateBlocks_t updates{0, blocks.data()};

    // Puts the stream into the payload buffer the decoder was built over; `p` must fit, as the
    // copy checks nothing. `info` is overwritten whole, so the level and mode read afterwards come
    // from this call and not from an earlier one.
    int Decode(RMDecoder& d, int32_t encodingNumber, const std::vector<uint8_t>& p) {
        std::copy(p.begin(), p.end(), payload.begin());
        d.info = {0, 0, 16, 16, encodingNumber, 0, 0};
        d.payloadLength = static_cast<uint32_t>(p.size());
        updates.count = 0;
        return d.Decode(updates);
    }
};

}  // namespace

TEST(ASTVideoDecoder, FirstEncodingChoosesTheStreamDecoderForGood) {
    Screen s;
    RMDecoder* d = RMDecoder::GetDecoder({0, 0, 16, 16, encoding::kAst2100, 0, 0}, s.payload.data(),
                                         s.frame.data(), s.frame.size());
    ASSERT_NE(d, nullptr);
    // The factory returns a raw pointer that the caller deletes; the end of the test relies on
    // that deletion also clearing the static DecoderHandle.
    std::unique_ptr<RMDecoder> owner(d);
    EXPECT_EQ(s.Decode(*d, encoding::kAst2100, WhiteFrame(7, 3)), 1);
    EXPECT_EQ(d->info.level, 7);
    EXPECT_EQ(d->info.mode, 444);
    EXPECT_EQ(s.frame[3], 255);
    EXPECT_EQ(s.updates.count, 1u);
    // A later 88 rectangle goes to the same AST2100 decoder.
    EXPECT_EQ(s.Decode(*d, encoding::kAspeedJpeg, WhiteFrame(9, 9)), 1);
    EXPECT_EQ(d->info.level, 9);
    EXPECT_EQ(d->GetDecodedFrame(), s.frame.data());
    owner.reset();
    EXPECT_EQ(RMDecoder::DecoderHandle, nullptr);
}

// The stream holds levels 7 and 3, yet both fields stay 0. That lasts when a later rectangle
// carries the other encoding, since the first choice stands. The results of Decode are not checked
// here, only the levels.
TEST(ASTVideoDecoder, Encoding88NeverReportsLevels) {
    Screen s;
    ASTVideoDecoder d({0, 0, 16, 16, encoding::kAspeedJpeg, 0, 0}, s.payload.data(), s.frame.data(),
                      s.frame.size());
    s.Decode(d, encoding::kAspeedJpeg, WhiteFrame(7, 3));
    EXPECT_EQ(d.info.level, 0);
    EXPECT_EQ(d.info.mode, 0);
    s.Decode(d, encoding::kAst2100, WhiteFrame(7, 3));
    EXPECT_EQ(d.info.level, 0);
    EXPECT_EQ(d.info.mode, 0);
}

TEST(ASTVideoDecoder, FailedFrameIsReportedAsZero) {
    Screen s;
    ASTVideoDecoder d({}, s.payload.data(), s.frame.data(), s.frame.size());
    std::vector<uint8_t> bad = WhiteFrame(2, 2);
    // Skips the four header bytes to reach the top byte of the first little-endian 32-bit word,
    // whose upper bits are read first.
    bad[4 + 3] = 0x30;  // code 3 first
    EXPECT_EQ(s.Decode(d, encoding::kAst2100, bad), 0);
    // The header is taken before the blocks, so its level and mode are reported even though the
    // frame fails.
    EXPECT_EQ(d.info.level, 2);
    EXPECT_EQ(d.info.mode, 444);
}

TEST(ASTVideoDecoder, NoPayloadBufferDecodesNothing) {
    std::vector<uint8_t> frame(16 * 16 * 4, 0x5A);
    std::vector<UpdateBlock> blocks(kUpdateBlockCapacity);
    UpdateBlocks_t updates{0, blocks.data()};
    ASTVideoDecoder d({0, 0, 16, 16, encoding::kAst2100, 0, 0}, nullptr, frame.data(), frame.size());
    // A nonzero length, so that only the null buffer can be what stops the decode.
    d.payloadLength = 64;
    EXPECT_EQ(d.Decode(updates), 0);
    EXPECT_EQ(updates.count, 0u);
    EXPECT_TRUE(std::all_of(frame.begin(), frame.end(), [](uint8_t v) { return v == 0x5A; }));
}
