// The shared JPEG tables against the rules that make them and against the
// tables libjpeg-turbo writes into its files.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <map>

#include "decoder/aspeed/jpeg_tables.h"
#include "encoders/ast2100/SyntheticImages.h"
#include "libjpeg_support.h"

using namespace jpeg_tables;

TEST(JpegTables, BaseTablesFollowTheirRule) {
    for (int level = 0; level < kLevels; ++level)
        for (int i = 0; i < 64; ++i) {
            // The product is divided as an integer, so fractions are dropped, and the floor of 1
            // keeps a small entry from becoming a zero quantiser step.
            ASSERT_EQ(kBaseLuminance[level][i], std::max(1, kAnnexKLuminance[i] * kLuminanceScale[level] / 32))
                << level << " " << i;
            ASSERT_EQ(kBaseChrominance[level][i],
                      std::max(1, kAnnexKChrominance[i] * kChrominanceScale[level] / 32))
                << level << " " << i;
        }
    // Annex K starts with 16, and 1.25 times that is 20.
    EXPECT_EQ(kBaseLuminance[0][0], 20);
    EXPECT_EQ(kBaseLuminance[11][0], 1);
    // These four Annex K entries are 99; a scale of 60 gives 99 * 60 / 32 = 185.6, cut to 185.
    for (int i = 4; i < 8; ++i) EXPECT_EQ(kBaseChrominance[0][i], 185);
    EXPECT_EQ(0, std::memcmp(kBaseLuminance[7], kBaseLuminance[8], 64));
}

TEST(JpegTables, NaturalOrderIsTheZigzagWalkPadded) {
    // Diagonal s = r + c, walked with r rising on odd diagonals.
    std::vector<int> walk;
    // s = 1 yields indices 1, 8 and s = 2 yields 16, 9, 2. From s = 8 on, a diagonal also runs
    // through cells outside the 8x8 square, which the bounds check drops.
    for (int s = 0; s < 15; ++s)
        for (int i = 0; i <= s; ++i) {
            const int r = s % 2 ? i : s - i, c = s - r;
            if (r < 8 && c < 8) walk.push_back(r * 8 + c);
        }
    ASSERT_EQ(walk.size(), 64u);
    for (int k = 0; k < 64; ++k) EXPECT_EQ(kNaturalOrder[k], walk[k]) << k;
    // A zero run of 15 counted from index 63 ends at 78, so the padding keeps such a lookup inside
    // the table and on the last coefficient.
    for (int k = 64; k < 79; ++k) EXPECT_EQ(kNaturalOrder[k], 63) << k;
}

namespace {

ast2100_encoder::RgbImage SmallPicture() { return ast2100_encoder::PhotoImage(16, 16); }

}  // namespace

// libjpeg-turbo writes the Annex K Huffman tables as its defaults.
TEST(JpegTables, HuffmanTablesMatchLibjpegsDefaultDht) {
    const std::vector<uint8_t> jpeg = libjpeg_support::CompressRgbQuality(SmallPicture(), 75);
    // Keys are the DHT id byte: high nibble 0 for DC or 1 for AC, low nibble the table number.
    std::map<int, const HuffmanSpec*> expected = {
        {0x00, &kDcLuminance}, {0x10, &kAcLuminance}, {0x01, &kDcChrominance}, {0x11, &kAcChrominance}};
    int found = 0;
    for (const auto& seg : libjpeg_support::Segments(jpeg)) {
        if (seg.marker != 0xC4) continue;
        size_t i = 0;
        // One segment may hold several tables, each an id byte, 16 length counts and then the
        // symbols, hence 17 plus the total.
        while (i + 17 <= seg.body.size()) {
            const int id = seg.body[i];
            const HuffmanSpec* codes = expected.at(id);
            int total = 0;
            for (int l = 0; l < 16; ++l) {
                EXPECT_EQ(seg.body[i + 1 + l], codes->counts[l]) << id << " length " << l + 1;
                total += seg.body[i + 1 + l];
            }
            // Must stop the test on a mismatch, since total bounds the reads of codes->symbols
            // below.
            ASSERT_EQ(total, codes->symbolCount) << id;
            ASSERT_LE(i + 17 + total, seg.body.size());
            for (int k = 0; k < total; ++k) EXPECT_EQ(seg.body[i + 17 + k], codes->symbols[k]) << id << " " << k;
            i += 17 + total;
            ++found;
        }
    }
    // Without this count, a file with no DHT segment would pass unchecked.
    EXPECT_EQ(found, 4);
}

// A DQT segment lists the table in zigzag order; at quality 50 libjpeg's
// tables are Annex K K.1 and K.2 themselves.
TEST(JpegTables, ZigzagAndAnnexKMatchLibjpegsDqt) {
    uint8_t ramp[64];
    // Each value is its row-order index plus one, so the written order reveals the walk: position
    // 2 holds 9, for index 8.
    for (int i = 0; i < 64; ++i) ramp[i] = static_cast<uint8_t>(i + 1);
    const std::vector<uint8_t> ordered =
        libjpeg_support::CompressRgb(SmallPicture(), ast2100_encoder::Sampling::k444, ramp, ramp);
    const std::vector<uint8_t> annexK = libjpeg_support::CompressRgbQuality(SmallPicture(), 50);
    auto tables = [](const std::vector<uint8_t>& jpeg) {
        std::map<int, std::vector<uint8_t>> out;
        for (const auto& seg : libjpeg_support::Segments(jpeg)) {
            if (seg.marker != 0xDB) continue;
            // A table with 8-bit entries takes 65 bytes: one for precision and id, then 64 steps.
            // The mask keeps the id.
            for (size_t i = 0; i + 65 <= seg.body.size(); i += 65)
                out[seg.body[i] & 0x0F] = std::vector<uint8_t>(seg.body.begin() + static_cast<std::ptrdiff_t>(i + 1),
                                                               seg.body.begin() + static_cast<std::ptrdiff_t>(i + 65));
        }
        return out;
    };
    const auto zig = tables(ordered);
    ASSERT_EQ(zig.count(0), 1u);
    for (int k = 0; k < 64; ++k) EXPECT_EQ(zig.at(0)[k], kNaturalOrder[k] + 1) << k;
    const auto k50 = tables(annexK);
    ASSERT_EQ(k50.size(), 2u);
    for (int k = 0; k < 64; ++k) {
        EXPECT_EQ(k50.at(0)[k], kAnnexKLuminance[kNaturalOrder[k]]) << k;
        EXPECT_EQ(k50.at(1)[k], kAnnexKChrominance[kNaturalOrder[k]]) << k;
    }
}
