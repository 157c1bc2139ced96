/*
 * Builds the frame bytes expected for a picture and checks the single update that marks the whole
 * screen.
 */
#include "DecoderRun.h"

#include <gtest/gtest.h>

namespace decoder_run {

std::vector<uint8_t> FrameOf(const RgbImage& picture) {
    std::vector<uint8_t> out;
    out.reserve(picture.pixels.size() * 4);
    for (uint32_t rgb : picture.pixels) out.insert(out.end(), {0, BlueOf(rgb), GreenOf(rgb), RedOf(rgb)});
    return out;
}

void ExpectFullScreenMark(const UpdateBlocks_t& updates) {
    // A failure returns from this helper before blocks[0] is read; the calling test carries on.
    ASSERT_EQ(updates.count, 1u);
    EXPECT_EQ(updates.blocks[0].x, 65535);
    EXPECT_EQ(updates.blocks[0].y, 65535);
    EXPECT_EQ(updates.blocks[0].width, 16);
    EXPECT_EQ(updates.blocks[0].height, 16);
}

}  // namespace decoder_run
