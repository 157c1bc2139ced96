// Frame level of the AST2100 decoder: header, block loop, budget, positions,
// the list of redrawn blocks and the bounds of payload and frame buffer.
#include <gtest/gtest.h>

#include <cstring>

#include "Ast2100Harness.h"
#include "encoders/ast2100/Ast2100Encoder.h"
#include "encoders/ast2100/FrameWriter.h"

using namespace ast2100_test;
using namespace ast2100_encoder;

namespace {

constexpr int k444 = 444;
constexpr int k420 = 422;
const Coefficients kZero{};

// `n` flat grey JPEG macroblocks at the running position, then the end code.
std::vector<uint8_t> GreyBlocks(int mode, int n, bool end = true) {
    FrameWriter w(4, 4, mode);
    const std::vector<Coefficients> units(mode == k420 ? 6 : 3, kZero);
    for (int i = 0; i < n; ++i) w.JpegBlock(units);
    if (end) w.End();
    return w.Finish();
}

// A one-colour VQ block storing `colour` in cache entry 0.
void Flat(FrameWriter& w, uint32_t colour, std::optional<BlockPosition> at = std::nullopt) {
    const VqEntry e{0, colour};
    w.VqBlock(std::span<const VqEntry>(&e, 1), {}, at);
}

constexpr Rgb kGrey130{130, 130, 130};  // Y = Cb = Cr = 128
constexpr uint32_t kWhite = 0xEB8080;  // Y 235
constexpr uint32_t kBlack = 0x108080;  // Y 16

}  // namespace

TEST(Ast2100Frame, EndCodeOnlyDrawsNothingAndReportsTheHeader) {
    Harness h(64, 64);
    const std::vector<uint8_t> payload = {7, 3, 0x01, 0xBC, 0x00, 0x00, 0x00, 0x90};
    EXPECT_EQ(h.Decode(payload, 64, 64), 1);
    EXPECT_EQ(h.updates.count, 0u);
    EXPECT_TRUE(h.AllUntouched());
    EXPECT_EQ(h.info.decoderId, 87);
    EXPECT_EQ(h.info.lumaLevel, 7);
    EXPECT_EQ(h.info.chromaLevel, 3);
    EXPECT_EQ(h.info.mode, 444);
}

TEST(Ast2100Frame, ModeBytesSelectTheSampling) {
    struct Case {
        uint8_t hi, lo;
        int mode;
        uint16_t block;
    } cases[] = {{0x01, 0xBC, 444, 8}, {0x01, 0xA6, 422, 16}};
    for (const Case& c : cases) {
        Harness h(32, 32);
        std::vector<uint8_t> p = GreyBlocks(c.mode, 1);
        p[2] = c.hi;
        p[3] = c.lo;
        ASSERT_EQ(h.Decode(p, 32, 32), 1);
        EXPECT_EQ(h.info.mode, c.mode);
        ASSERT_EQ(h.updates.count, 1u);
        EXPECT_EQ(h.Blocks()[0].width, c.block);
        EXPECT_EQ(h.Pixel(c.block - 1, c.block - 1), kGrey130);
        EXPECT_TRUE(h.Untouched(c.block, 0));
    }
}

// The budget is the padded frame's 8x8 block count, at least 4096; one block
// more than that abandons the frame after drawing it.
TEST(Ast2100Frame, BlockBudget) {
    struct Case {
        int width, height, mode, blocks, result;
    } cases[] = {
        {1024, 768, k444, 12288, 1}, {1024, 768, k444, 12289, 0}, {64, 64, k444, 4096, 1},
        {64, 64, k444, 4097, 0},     {1024, 768, k420, 12288, 1}, {1024, 768, k420, 12289, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.width << "x" << c.height << " " << c.mode << " " << c.blocks);
        Harness h(c.width, c.height);
        EXPECT_EQ(h.Decode(GreyBlocks(c.mode, c.blocks), c.width, c.height), c.result);
        const int b = c.mode == k420 ? 16 : 8;
        const int columns = c.width / b, rows = c.height / b;
        ASSERT_EQ(h.updates.count, static_cast<uint64_t>(std::min(c.blocks, 32768)));
        // Raster order with wrap to the top left.
        const std::vector<UpdateBlock> blocks = h.Blocks();
        for (int i : {0, 1, columns, columns * rows - 1, columns * rows, c.blocks - 1}) {
            if (i >= c.blocks) continue;
            EXPECT_EQ(blocks[i].x, (i % (columns * rows)) % columns) << i;
            EXPECT_EQ(blocks[i].y, (i % (columns * rows)) / columns) << i;
        }
        EXPECT_EQ(h.Pixel(c.width - 1, c.height - 1), kGrey130);
    }
}

// Past the payload's last bit there are no blocks: a hostile size must not
// buy millions of them made of the zeros that stand in for missing words.
TEST(Ast2100Frame, StreamCutShortStopsAtItsEndWhateverTheSize) {
    for (int mode : {k444, k420}) {
        SCOPED_TRACE(mode);
        Harness h(64, 64);
        const std::vector<uint8_t> headerOnly = {4, 4, static_cast<uint8_t>(mode >> 8), static_cast<uint8_t>(mode)};
        EXPECT_EQ(h.Decode(headerOnly, 32767, 32767), 0);
        EXPECT_EQ(h.updates.count, 0u);
        EXPECT_TRUE(h.AllUntouched());

        // Three blocks without the end code: at most the zero bits left in
        // their last word start one more.
        EXPECT_EQ(h.Decode(GreyBlocks(mode, 3, false), 32767, 32767), 0);
        EXPECT_GE(h.updates.count, 3u);
        EXPECT_LE(h.updates.count, 4u);
    }
}

TEST(Ast2100Frame, Geometry800x600In420PadsTheLastMacroblockRow) {
    Harness h(800, 608);
    ASSERT_EQ(h.Decode(GreyBlocks(k420, 50 * 38), 800, 600), 1);
    ASSERT_EQ(h.updates.count, 50u * 38u);
    const UpdateBlock last = h.Blocks().back();
    EXPECT_EQ(last.x, 49);
    EXPECT_EQ(last.y, 37);
    EXPECT_EQ(last.width, 16);
    // Rows are 800 pixels apart and rows 600 to 607 are drawn as well.
    EXPECT_EQ(h.Pixel(799, 607), kGrey130);
    EXPECT_EQ(h.Pixel(0, 600), kGrey130);
}

TEST(Ast2100Frame, Width1366In444HasRows1368Apart) {
    Harness h(1368, 16);
    FrameWriter w(4, 4, k444);
    // Column 170 is the last one (pixels 1360..1367).
    Flat(w, kWhite, BlockPosition{170, 1});
    Flat(w, kBlack);  // wraps to (0, 0)
    w.End();
    ASSERT_EQ(h.Decode(w.Finish(), 1366, 16), 1);
    EXPECT_EQ(h.Pixel(1360, 8), (Rgb{255, 255, 255}));
    EXPECT_EQ(h.Pixel(1367, 15), (Rgb{255, 255, 255}));
    EXPECT_TRUE(h.Untouched(1359, 8));
    EXPECT_EQ(h.Pixel(0, 0), (Rgb{0, 0, 0}));
    EXPECT_EQ(h.Pixel(7, 7), (Rgb{0, 0, 0}));
    ASSERT_EQ(h.updates.count, 2u);
    EXPECT_EQ(h.Blocks()[1].x, 0);
    EXPECT_EQ(h.Blocks()[1].y, 0);
}

TEST(Ast2100Frame, PositionedBlocksMoveTheRunningPosition) {
    // 64 x 32 in 4:4:4: 8 columns, 4 rows.
    struct Step {
        std::optional<BlockPosition> at;
        int column, row;  // where it must land
    };
    const std::vector<Step> steps = {
        {BlockPosition{5, 2}, 5, 2}, {std::nullopt, 6, 2}, {std::nullopt, 7, 2}, {std::nullopt, 0, 3},
        {BlockPosition{7, 3}, 7, 3}, {std::nullopt, 0, 0}, {BlockPosition{0, 1}, 0, 1},
    };
    FrameWriter w(4, 4, k444);
    for (size_t i = 0; i < steps.size(); ++i) {
        // Each block its own grey so that the pixel shows which block drew it.
        Flat(w, static_cast<uint32_t>(0x208080 + (i << 20)), steps[i].at);
    }
    w.End();
    Harness h(64, 32);
    ASSERT_EQ(h.Decode(w.Finish(), 64, 32), 1);
    ASSERT_EQ(h.updates.count, steps.size());
    for (size_t i = 0; i < steps.size(); ++i) {
        const UpdateBlock b = h.Blocks()[i];
        EXPECT_EQ(b.x, steps[i].column) << i;
        EXPECT_EQ(b.y, steps[i].row) << i;
        uint8_t rgb[3];
        DecodedRgb(static_cast<uint32_t>(0x208080 + (i << 20)), rgb);
        EXPECT_EQ(h.Pixel(steps[i].column * 8 + 3, steps[i].row * 8 + 4), (Rgb{rgb[0], rgb[1], rgb[2]})) << i;
    }
    // Code 8 at column 5, row 2 draws at pixel (40, 16).
    EXPECT_TRUE(h.Untouched(39, 16));
    EXPECT_FALSE(h.Untouched(40, 16));
}

TEST(Ast2100Frame, InvalidCodesAbandonTheFrame) {
    for (uint32_t code : {1u, 2u, 3u, 10u, 11u}) {
        SCOPED_TRACE(code);
        {
            FrameWriter w(4, 4, k444);
            w.Raw(code, 4);
            Harness h(16, 16);
            EXPECT_EQ(h.Decode(w.Finish(), 16, 16), 0);
            EXPECT_EQ(h.updates.count, 0u);
            EXPECT_TRUE(h.AllUntouched());
        }
        {
            // What was drawn before the invalid code stays.
            FrameWriter w(4, 4, k444);
            Flat(w, kWhite);
            w.Raw(code, 4);
            Flat(w, kBlack);
            w.End();
            Harness h(16, 16);
            EXPECT_EQ(h.Decode(w.Finish(), 16, 16), 0);
            EXPECT_EQ(h.updates.count, 1u);
            EXPECT_EQ(h.Pixel(0, 0), (Rgb{255, 255, 255}));
            EXPECT_TRUE(h.Untouched(8, 0));
            EXPECT_EQ(h.info.mode, 444);
        }
    }
}

// A first frame whose mode names no sampling is not decoded; once a frame has
// named one, a frame with another mode value decodes with it.
TEST(Ast2100Frame, UnknownModeKeepsThePreviousSampling) {
    Harness h(32, 32);
    std::vector<uint8_t> odd = GreyBlocks(k444, 1);
    odd[2] = 0x00;
    odd[3] = 0x01;
    EXPECT_EQ(h.Decode(odd, 32, 32), 0);
    EXPECT_TRUE(h.AllUntouched());
    EXPECT_EQ(h.info.mode, 1);

    std::vector<uint8_t> first = GreyBlocks(k420, 1);
    ASSERT_EQ(h.Decode(first, 32, 32), 1);
    std::vector<uint8_t> odd420 = GreyBlocks(k420, 2);
    odd420[2] = 0x00;
    odd420[3] = 0x01;
    ASSERT_EQ(h.Decode(odd420, 32, 32), 1);
    EXPECT_EQ(h.info.mode, 1);
    ASSERT_EQ(h.updates.count, 2u);
    EXPECT_EQ(h.Blocks()[1].x, 1);
    EXPECT_EQ(h.Blocks()[1].width, 16);
}

// A level above 11 quantises like level 0, in the first frame as later.
TEST(Ast2100Frame, LevelAbove11UsesTheLevel0Tables) {
    Coefficients dc{};
    dc[0] = 3;
    dc[1] = -2;
    dc[8] = 1;
    const std::vector<Coefficients> units = {dc, dc, dc};
    auto frame = [&](int luma, int chroma) {
        FrameWriter w(luma, chroma, k444);
        w.JpegBlock(units);
        w.End();
        return w.Finish();
    };
    Harness above(8, 8), zero(8, 8), five(8, 8);
    ASSERT_EQ(above.Decode(frame(12, 200), 8, 8), 1);
    ASSERT_EQ(zero.Decode(frame(0, 0), 8, 8), 1);
    ASSERT_EQ(five.Decode(frame(5, 5), 8, 8), 1);
    EXPECT_EQ(above.info.lumaLevel, 12);
    EXPECT_EQ(above.info.chromaLevel, 200);
    EXPECT_EQ(above.frame(), zero.frame());
    EXPECT_NE(five.frame(), zero.frame());
    // And after frames at other levels.
    ASSERT_EQ(five.Decode(frame(12, 12), 8, 8), 1);
    EXPECT_EQ(five.frame(), zero.frame());
}

// Outside the frame a block is decoded (the stream stays in step) but neither
// drawn nor listed; the running position goes on from it.
TEST(Ast2100Frame, PositionOutsideTheFrameIsNotDrawn) {
    struct Case {
        BlockPosition at;
        bool jpeg;
    } cases[] = {{{8, 0}, false}, {{7, 4}, true}, {{255, 255}, true}, {{9, 1}, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.at.column << "," << c.at.row);
        FrameWriter w(4, 4, k444);
        if (c.jpeg) {
            std::vector<Coefficients> units(3, kZero);
            units[0][0] = 50;
            w.JpegBlock(units, false, c.at);
        } else {
            Flat(w, kWhite, c.at);
        }
        Flat(w, kBlack);
        w.End();
        Harness h(64, 32);  // 8 columns, 4 rows
        ASSERT_EQ(h.Decode(w.Finish(), 64, 32), 1);
        ASSERT_EQ(h.updates.count, 1u);
        const UpdateBlock b = h.Blocks()[0];
        // column + 1 >= columns: next row; row + 1 >= rows: row 0.
        const int column = c.at.column + 1 < 8 ? c.at.column + 1 : 0;
        const int row = c.at.column + 1 < 8 ? c.at.row : (c.at.row + 1 < 4 ? c.at.row + 1 : 0);
        EXPECT_EQ(b.x, column);
        EXPECT_EQ(b.y, row);
        int drawn = 0;
        for (int y = 0; y < 32; ++y)
            for (int x = 0; x < 64; ++x) drawn += h.Untouched(x, y) ? 0 : 1;
        EXPECT_EQ(drawn, 64);
    }
}

TEST(Ast2100Frame, MoreBlocksThanTheListHoldsCollapseToAFullScreenMark) {
    // 1920 x 1200 in 4:4:4 has 36000 blocks.
    Harness h(1920, 1200);
    ASSERT_EQ(h.Decode(GreyBlocks(k444, 36000), 1920, 1200), 1);
    ASSERT_EQ(h.updates.count, 1u);
    EXPECT_TRUE(IsFullScreenMark(h.Blocks()[0]));
    EXPECT_EQ(h.Pixel(1919, 1199), kGrey130);
}

TEST(Ast2100Frame, EveryFrameStartsAfresh) {
    // Predictors, colour cache and position restart: one frame twice, same pixels.
    FrameWriter w(4, 4, k444);
    std::vector<Coefficients> units(3, kZero);
    units[0][0] = 40;
    units[1][0] = -7;
    w.JpegBlock(units);
    w.JpegBlock(units);
    const VqEntry reuse{2, std::nullopt};
    w.VqBlock(std::span<const VqEntry>(&reuse, 1), {});
    w.End();
    const std::vector<uint8_t> payload = w.Finish();
    Harness h(24, 8);
    ASSERT_EQ(h.Decode(payload, 24, 8), 1);
    const std::vector<uint8_t> first = h.frame();
    ASSERT_EQ(h.Again(24, 8), 1);
    EXPECT_EQ(h.frame(), first);
    EXPECT_EQ(h.Pixel(0, 0), h.Pixel(8, 0));
    EXPECT_EQ(h.Pixel(16, 0), (Rgb{130, 130, 130}));  // cache entry 2: mid grey
}

// Damaged streams of every kind: whatever the bytes, the decoder stays inside
// the payload and the frame buffer (both exactly sized, for the sanitizers)
// and lists only blocks inside the frame.
TEST(Ast2100Frame, RandomStreamsStayInBounds) {
    uint32_t seed = 2024;
    auto next = [&] {
        seed ^= seed << 13;
        seed ^= seed >> 17;
        seed ^= seed << 5;
        return seed;
    };
    for (int n = 0; n < 300; ++n) {
        const int width = static_cast<int>(next() % 200), height = static_cast<int>(next() % 120);
        std::vector<uint8_t> payload(next() % 600);
        for (uint8_t& b : payload) b = static_cast<uint8_t>(next());
        if (payload.size() >= 4 && n % 3 != 0) {
            const int mode = n % 3 == 1 ? k444 : k420;
            payload[2] = static_cast<uint8_t>(mode >> 8);
            payload[3] = static_cast<uint8_t>(mode);
        }
        const int b = 16;
        std::vector<uint8_t> frame(static_cast<size_t>((width + b - 1) / b * b) * ((height + b - 1) / b * b) * 4);
        std::vector<UpdateBlock> blocks(kUpdateBlockCapacity);
        UpdateBlocks_t updates{0, blocks.data()};
        ast2100 decoder(payload.data(), FrameBuffer(frame.data(), frame.size()));
        for (int again = 0; again < 2; ++again) {
            ASTDecodeInfo info{87, 0, 0, static_cast<int16_t>(width), static_cast<int16_t>(height), 0, 0, 0};
            updates.count = 0;
            decoder.decode(info, updates, static_cast<uint32_t>(payload.size()));
            const int block = info.mode == k420 ? 16 : 8;
            for (uint64_t i = 0; i < updates.count; ++i) {
                if (IsFullScreenMark(blocks[i])) continue;
                ASSERT_LT(blocks[i].x * block, std::max(width, 1) + block) << n;
                ASSERT_LT(blocks[i].y * block, std::max(height, 1) + block) << n;
            }
        }
    }
}
