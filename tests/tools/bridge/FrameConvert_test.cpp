/*
 * Checks the steps from a decoded frame to the client's pixels: the layout an encoding and mode
 * imply, the rectangles that a list of changed blocks covers, and the copying of one rectangle
 * into a red, green, blue, zero image. The tables give inputs beside expected results, and the
 * copy tests fill their buffers with marker bytes so that a stray read or write shows.
 */
#include "bridge/FrameConvert.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

using bridge::ClipBlock;
using bridge::PixelLayout;
using bridge::Rect;

TEST(PixelLayout, EachFormatsColourBytesAndRowLength) {
    struct Case {
        int encoding, mode, blueOffset, block, stride1366;
    } cases[] = {
        {87, 444, 1, 8, 1368},  // AST2100 4:4:4: 8-pixel blocks
        {87, 420, 1, 16, 1376}, // 4:2:0: 16-pixel macroblocks
        {87, 0, 1, 16, 1376},
        {88, 0, 0, 16, 1376},   // the older ASPEED JPEG: blue in byte 0
        {89, 0, 1, 1, 1366}, {96, 0, 1, 1, 1366}, {97, 0, 1, 1, 1366},
    };
    for (const Case& c : cases) {
        const PixelLayout l = PixelLayout::Of(c.encoding, c.mode);
        EXPECT_EQ(l.blueOffset, c.blueOffset) << c.encoding;
        EXPECT_EQ(l.block, c.block) << c.encoding;
        // 1366 is a multiple of neither 8 nor 16, so rounding up shows: 171 blocks of 8 make 1368,
        // and 86 blocks of 16 make 1376.
        EXPECT_EQ(l.stride(1366), c.stride1366) << c.encoding;
    }
}

// A block's position counts in units of its own size, so {2, 1, 16, 16} starts at 32, 16. On this
// 630 x 470 screen the block at 39, 29 starts at 624, 464 and keeps 6 x 6 pixels. Blocks 0 to 2 of
// a row join into one 48 wide; block 5 stays separate at 80.
TEST(ChangedRects, BlocksBecomeClippedRectanglesWithRunsMerged) {
    struct Case {
        const char* what;
        std::vector<ClipBlock> blocks;
        std::vector<Rect> want;
    } cases[] = {
        {"one block", {{2, 1, 16, 16}}, {{32, 16, 16, 16}}},
        {"a run of a row", {{0, 0, 16, 16}, {1, 0, 16, 16}, {2, 0, 16, 16}, {5, 0, 16, 16}},
         {{0, 0, 48, 16}, {80, 0, 16, 16}}},
        {"rows stay apart", {{0, 0, 8, 8}, {0, 1, 8, 8}}, {{0, 0, 8, 8}, {0, 8, 8, 8}}},
        {"clipped at the edge", {{39, 29, 16, 16}}, {{624, 464, 6, 6}}},
        {"outside", {{100, 0, 16, 16}, {0, 30, 16, 16}, {65535, 3, 16, 16}}, {}},
        {"the full-screen mark", {{1, 1, 16, 16}, {-1, -1, 16, 16}}, {{0, 0, 630, 470}}},
        {"empty blocks", {{0, 0, 0, 16}, {1, 1, 16, -4}}, {}},
        {"nothing changed", {}, {}},
    };
    for (const auto& c : cases) EXPECT_EQ(bridge::ChangedRects(c.blocks, 630, 470), c.want) << c.what;
}

// A 4 x 2 screen in a frame whose rows are 8 pixels long.
// Rectangles narrower than a vector of pixels and wide ones, which the
// compiler's vector loop takes with a tail.
TEST(CopyRect, EachLayoutBecomesRedGreenBlue) {
    constexpr int kWidth = 48;
    for (int blueOffset : {0, 1}) {
        // The second width, 37, is no multiple of 4, 8 or 16, so a vector loop of those widths has
        // pixels left over.
        for (const Rect r : {Rect{1, 0, 3, 2}, Rect{3, 1, 37, 2}}) {
            const PixelLayout layout{blueOffset, 8};
            // The byte of a pixel that holds no colour stays 0xEE, so a copy that takes it along
            // fails the check for zero below.
            std::vector<uint8_t> frame(kWidth * 8 * 4, 0xEE);
            for (int y = 0; y < 3; ++y) {
                for (int x = 0; x < kWidth; ++x) {
                    // With offset 1 the colours sit in bytes 1 to 3 of the pixel, with offset 0 in
                    // bytes 0 to 2.
                    uint8_t* p = &frame[(y * kWidth + x) * 4 + blueOffset];
                    p[0] = static_cast<uint8_t>(x);         // blue
                    p[1] = static_cast<uint8_t>(y);         // green
                    p[2] = static_cast<uint8_t>(0x80 + x);  // red
                }
            }
            // 0x55 is 85, a value that none of the written colours has: blue ends at 47, green at
            // 2, and red runs from 128 to 175. An untouched pixel can thus be told from a copied
            // one.
            std::vector<uint8_t> out(kWidth * 3 * 4, 0x55);
            bridge::CopyRect(frame.data(), frame.size(), layout, kWidth, r, out.data());
            for (int y = 0; y < 3; ++y) {
                for (int x = 0; x < kWidth; ++x) {
                    const uint8_t* q = &out[(y * kWidth + x) * 4];
                    // The rectangle keeps its screen position in the output, so what surrounds it
                    // must still hold the marker.
                    if (x < r.x || x >= r.x + r.w || y < r.y || y >= r.y + r.h) {
                        EXPECT_EQ(q[0], 0x55) << "outside the rectangle, " << x << ", " << y;
                        continue;
                    }
                    EXPECT_EQ(q[0], 0x80 + x) << blueOffset << " " << r.w;
                    EXPECT_EQ(q[1], y) << blueOffset << " " << r.w;
                    EXPECT_EQ(q[2], x) << blueOffset << " " << r.w;
                    EXPECT_EQ(q[3], 0) << blueOffset << " " << r.w;
                }
            }
        }
    }
}

TEST(CopyRect, RowsPastTheLibrarysBufferAreLeftAlone) {
    const PixelLayout layout{1, 1};
    // The buffer ends after 16 bytes although the rectangle asks for three rows: the first row is
    // copied, and the second, from out[16] on, must keep its marker.
    std::vector<uint8_t> frame(4 * 1 * 4, 0);  // one row of a 4 x 3 screen
    std::vector<uint8_t> out(4 * 3 * 4, 0x55);
    bridge::CopyRect(frame.data(), frame.size(), layout, 4, {0, 0, 4, 3}, out.data());
    EXPECT_EQ(out[0], 0);
    EXPECT_EQ(out[4 * 4], 0x55);
    // A rectangle wider than the screen is refused whole.
    std::vector<uint8_t> untouched(out);
    // Starting at 2 with a width of 4, it would reach column 6 of a 4 pixel row.
    bridge::CopyRect(frame.data(), frame.size(), layout, 4, {2, 0, 4, 1}, out.data());
    EXPECT_EQ(out, untouched);
}

}  // namespace
