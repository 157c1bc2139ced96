// Frames of every format the simulator sends, decoded by the library's own
// screen and decoders, against the picture the simulator served.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>

#include "SimHarness.h"
#include "sim/ConsoleSource.h"
#include "sim/StillSource.h"

namespace {

// 80 text cells of 8 pixels: the Pilot3 text screen's width.
constexpr int kWidth = 640;
constexpr int kHeight = 224;

// A gradient (every colour level in use), flat windows and text.
sim::Picture TestPicture() {
    sim::Picture p(kWidth, kHeight);
    for (int y = 0; y < kHeight; ++y)
        for (int x = 0; x < kWidth; ++x) p.set(x, y, sim::Rgb(x * 255 / kWidth, y * 255 / kHeight, (x + y) & 0xFF));
    p.fill({20, 30, 150, 90}, 0xC0C0C0);
    p.fill({20, 30, 150, 16}, 0x2050C0);
    sim::PaintText(p, 24, 34, "HELLO 0123", 0xFFFFFF, 1);
    p.fill({200, 120, 100, 80}, 0x000000);
    sim::PaintText(p, 204, 130, "SIM> LS", 0x33FF66, 2);
    return p;
}

// White on black, for the text-screen form.
sim::Picture TextPicture() {
    sim::Picture p(kWidth, kHeight);
    sim::PaintText(p, 8, 8, "PILOT3 TEXT SCREEN 0123456789", 0xFFFFFF, 1);
    sim::PaintText(p, 16, 40, "SIM> LS -L", 0xFFFFFF, 2);
    p.fill({300, 100, 64, 32}, 0xFFFFFF);
    return p;
}

struct FormatCase {
    const char* encoding;
    const char* form;
    // Lossy formats: the largest difference of one colour of one pixel, and
    // of the mean over all of them, both measured (see the table).
    int worst;
    double mean;
    bool text = false;
};
void PrintTo(const FormatCase& c, std::ostream* os) { *os << c.encoding << " " << c.form; }

std::string CaseName(const ::testing::TestParamInfo<FormatCase>& info) {
    std::string n = std::string(info.param.encoding) + "_" + info.param.form;
    for (char& ch : n)
        if (!std::isalnum(static_cast<unsigned char>(ch))) ch = '_';
    return n;
}

struct Difference {
    int worst = 0;
    double mean = 0;
};

Difference Compare(const sim::Picture& a, const sim::Picture& b) {
    Difference d;
    double sum = 0;
    for (size_t i = 0; i < a.pixels.size(); ++i)
        for (int shift = 0; shift <= 16; shift += 8) {
            const int e = std::abs(static_cast<int>((a.pixels[i] >> shift) & 0xFF) -
                                   static_cast<int>((b.pixels[i] >> shift) & 0xFF));
            d.worst = std::max(d.worst, e);
            sum += e;
        }
    d.mean = sum / (3.0 * static_cast<double>(a.pixels.size()));
    return d;
}

class SimFrames : public ::testing::TestWithParam<FormatCase> {
protected:
    void SetUp() override {
        std::string error;
        encoder_ = sim::MakeEncoder(GetParam().encoding, GetParam().form, error);
        if (!encoder_) GTEST_SKIP() << error;
        layout_ = encoder_->layout(kWidth, kHeight);
        lossless_ = encoder_->lossless();
        blockSize_ = encoder_->blockSize();
        partial_ = encoder_->partialUpdates();
        shown_ = [e = encoder_.get()](const sim::Picture& p) { return e->shown(p); };
        source_ = std::make_unique<sim::StillSource>(GetParam().text ? TextPicture() : TestPicture());
        sim::SimConfig config;
        harness_ = std::make_unique<SimHarness>(config, *source_, std::move(encoder_));
        ASSERT_TRUE(harness_->listening);
        ASSERT_TRUE(viewer_->login(harness_->server.port(), "admin", "demo"));
        viewer_->makeDesktop(layout_.bytes());
    }

    void TearDown() override {
        viewer_.reset();
        harness_.reset();
    }

    void ExpectShown(const sim::Picture& served) {
        const sim::Picture got = ReadBack(viewer_->frame, layout_, kWidth, kHeight);
        const sim::Picture want = shown_(served);
        if (lossless_) {
            EXPECT_EQ(Compare(got, want).worst, 0);
            EXPECT_TRUE(got == want);
        } else {
            const Difference d = Compare(got, want);
            EXPECT_LE(d.worst, GetParam().worst);
            EXPECT_LE(d.mean, GetParam().mean);
            std::printf("%s %s: worst %d mean %.3f\n", GetParam().encoding, GetParam().form, d.worst, d.mean);
            RecordProperty("worst", d.worst);
            RecordProperty("mean", std::to_string(d.mean));
        }
    }

    std::unique_ptr<sim::VideoEncoder> encoder_;
    sim::FrameLayout layout_;
    bool lossless_ = true;
    int blockSize_ = 16;
    bool partial_ = true;
    std::function<sim::Picture(const sim::Picture&)> shown_;
    std::unique_ptr<sim::StillSource> source_;
    std::unique_ptr<SimHarness> harness_;
    std::unique_ptr<Viewer> viewer_ = std::make_unique<Viewer>();
};

TEST_P(SimFrames, AFullRequestDrawsTheServedPicture) {
    viewer_->request(false, kWidth, kHeight);
    ASSERT_EQ(viewer_->until(0), 0);
    const ScreenInfo_t info = viewer_->desktop->screen->ScreenGetInfo();
    EXPECT_EQ(info.width, kWidth);
    EXPECT_EQ(info.height, kHeight);
    ExpectShown(source_->picture());
    EXPECT_EQ(harness_->server.stats().fullUpdates, 1);
}

TEST_P(SimFrames, AnIncrementalRequestWaitsForAChangeAndSendsOnlyItsBlocks) {
    viewer_->request(false, kWidth, kHeight);
    ASSERT_EQ(viewer_->until(0), 0);
    const sim::Picture before = source_->picture();

    viewer_->request(true, kWidth, kHeight);
    std::this_thread::sleep_for(std::chrono::milliseconds(150));
    EXPECT_EQ(harness_->server.stats().updates, 1) << "answered without a change";

    source_->fill({40, 40, 20, 20}, 0xFF00FF);
    ASSERT_EQ(viewer_->until(0), 0);
    const sim::Picture after = source_->picture();
    ExpectShown(after);
    const sim::SimStats st = harness_->server.stats();
    EXPECT_EQ(st.updates, 2);
    if (!partial_) {
        EXPECT_TRUE(st.lastFull);
        return;
    }
    // The blocks of the format's size that the square touches, and no others.
    const std::vector<sim::Block> changed = sim::ChangedBlocks(after, &before, blockSize_);
    const int span = 59 / blockSize_ - 40 / blockSize_ + 1;
    ASSERT_EQ(changed.size(), static_cast<size_t>(span * span));
    EXPECT_FALSE(st.lastFull);
    EXPECT_EQ(st.lastBlocks, changed);
    // Decoders that list what they drew list exactly those blocks.
    const ScreenInfo_t info = viewer_->desktop->screen->ScreenGetInfo();
    if (info.updates.count > 0) {
        ASSERT_EQ(info.updates.count, changed.size());
        for (size_t i = 0; i < changed.size(); ++i) {
            EXPECT_EQ(info.updates.blocks[i].x, changed[i].column);
            EXPECT_EQ(info.updates.blocks[i].y, changed[i].row);
        }
    }
}

// Lossless forms compare exactly with the picture reduced as the decoder
// shows it (Yarkon, Hermon 16-bit: the low 3 bits of each colour cleared;
// Hermon 8-bit: the low 6; Pilot3 16 planes: RGB565; palettes: the entry).
// Lossy bounds are a little above what was measured on the test picture
// (worst colour difference / mean): aspeed-jpeg level 7 180 / 1.48, level 2
// 159 / 3.30; ast2100 4:4:4 level 11 11 / 0.58, level 4 without VQ
// 115 / 1.67, 4:2:0 level 4 171 / 2.19. The worst cases sit on text edges,
// where 4:2:0 chroma smears.
INSTANTIATE_TEST_SUITE_P(Formats, SimFrames,
                         ::testing::Values(FormatCase{"yarkon", "hextile,plain", 0, 0},
                                           FormatCase{"yarkon", "hextile,huffman", 0, 0},
                                           FormatCase{"yarkon", "hextile,rle", 0, 0},
                                           FormatCase{"yarkon", "raw,plain", 0, 0},
                                           FormatCase{"yarkon", "raw,huffman", 0, 0},
                                           FormatCase{"aspeed-jpeg", "level=7", 190, 1.6},
                                           FormatCase{"aspeed-jpeg", "level=2", 170, 3.5},
                                           FormatCase{"hermon", "full,16", 0, 0},
                                           FormatCase{"hermon", "full,8", 0, 0},
                                           FormatCase{"hermon", "tiles,16", 0, 0},
                                           FormatCase{"hermon", "tiles,8", 0, 0},
                                           FormatCase{"pilot3", "planes32", 0, 0},
                                           FormatCase{"pilot3", "planes16", 0, 0},
                                           FormatCase{"pilot3", "palette8", 0, 0},
                                           FormatCase{"pilot3", "palette4", 0, 0},
                                           FormatCase{"pilot3", "text", 0, 0, true},
                                           FormatCase{"pilot3", "planes32,tiles", 0, 0},
                                           FormatCase{"pilot3", "planes16,tiles", 0, 0},
                                           FormatCase{"pilot3", "palette8,tiles", 0, 0},
                                           FormatCase{"ast2100", "444,level=11,chroma=11", 14, 0.7},
                                           FormatCase{"ast2100", "444,level=4,novq", 125, 1.8},
                                           FormatCase{"ast2100", "420,level=4,chroma=4", 180, 2.4}),
                         CaseName);

}  // namespace
