// The simulator's older ASPEED JPEG frames through the format's bit-stream
// decoder alone, at edge sizes and every kind of level: full frames and
// positioned macroblocks over them.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>

#include "decoder/aspeed/ast_jpeg_factory.h"
#include "sim/ConsoleSource.h"
#include "sim/VideoEncoder.h"

namespace {

constexpr int kWidth = 328;  // not a multiple of 16: edge macroblocks
constexpr int kHeight = 200;

sim::Picture Desktop() {
    sim::ConsoleSource console(kWidth, kHeight);
    console.freeze(true);
    sim::Picture p = console.snapshot().picture;
    // A photo-like corner: smooth gradients are the hard case for text-tuned levels.
    for (int y = 0; y < 64; ++y)
        for (int x = 0; x < 96; ++x) p.set(x, kHeight - 64 + y, sim::Rgb(x * 2, y * 4, 255 - x - y));
    return p;
}

struct Decoded {
    std::vector<uint8_t> frame;
    int stride = 0;
};

void Decode(const std::vector<uint8_t>& payload, Decoded& d) {
    std::vector<uint8_t> buffer(payload);
    buffer.resize(std::max(buffer.size() + 64, size_t{4096}), 0);
    std::unique_ptr<ASTDecode> decoder(MakeAspeedJpegDecoder(buffer.data(), FrameBuffer(d.frame.data(), d.frame.size())));
    ASTDecodeInfo info;
    info.decoderId = 88;
    info.width = kWidth;
    info.height = kHeight;
    UpdateBlocks_t updates{};
    decoder->decode(info, updates, static_cast<uint32_t>(payload.size()));
}

struct Error {
    int worst = 0;
    double mean = 0;
};

Error Measure(const Decoded& d, const sim::Picture& want) {
    Error e;
    double sum = 0;
    for (int y = 0; y < kHeight; ++y)
        for (int x = 0; x < kWidth; ++x) {
            const uint8_t* px = &d.frame[(static_cast<size_t>(y) * static_cast<size_t>(d.stride) + static_cast<size_t>(x)) * 4];
            const uint32_t c = want.at(x, y);
            const int diff[3] = {std::abs(px[2] - sim::RedOf(c)), std::abs(px[1] - sim::GreenOf(c)),
                                 std::abs(px[0] - sim::BlueOf(c))};
            for (int k : diff) {
                e.worst = std::max(e.worst, k);
                sum += k;
            }
        }
    e.mean = sum / (3.0 * kWidth * kHeight);
    return e;
}

struct LevelCase {
    int level;
    int worst;
    double mean;
};

// Tolerances from measured values on this desktop (worst / mean per colour):
// level 7: 84 / 1.32, level 4: 125 / 3.48, level 0: 171 / 5.20; the bound is a
// little above each. Text edges in 4:2:0 chroma make the worst case large.
TEST(SimAspeedJpeg, FullAndPartialFramesDecodeWithinTheMeasuredTolerance) {
    for (const LevelCase& c : {LevelCase{7, 90, 1.5}, LevelCase{4, 135, 3.8}, LevelCase{0, 180, 5.6}}) {
        SCOPED_TRACE(c.level);
        std::string error;
        auto enc = sim::MakeEncoder("aspeed-jpeg", "level=" + std::to_string(c.level), error);
        ASSERT_TRUE(enc) << error;
        const sim::FrameLayout layout = enc->layout(kWidth, kHeight);
        Decoded d{std::vector<uint8_t>(layout.bytes(), 0), layout.stride};
        const sim::Picture first = Desktop();
        Decode(enc->encode(first, nullptr).payload, d);
        const Error full = Measure(d, first);
        std::printf("level %d full: worst %d mean %.3f\n", c.level, full.worst, full.mean);
        EXPECT_LE(full.worst, c.worst);
        EXPECT_LE(full.mean, c.mean);

        // A change drawn with positioned macroblocks over the previous frame.
        sim::Picture second = first;
        second.fill({100, 50, 40, 30}, 0xFF8000);
        second.fill({320, 190, 8, 10}, 0x00FF00);  // the ragged corner
        const sim::EncodedFrame partial = enc->encode(second, &first);
        EXPECT_FALSE(partial.full);
        EXPECT_EQ(partial.blocks, sim::ChangedBlocks(second, &first, 16));
        Decode(partial.payload, d);
        const Error after = Measure(d, second);
        std::printf("level %d partial: worst %d mean %.3f\n", c.level, after.worst, after.mean);
        EXPECT_LE(after.worst, c.worst);
        EXPECT_LE(after.mean, c.mean);
    }
}

}  // namespace
