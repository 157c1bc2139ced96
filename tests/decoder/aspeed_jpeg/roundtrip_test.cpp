// Encoder to decoder: RGB in, RGB out, with every macroblock code.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <random>
#include <string>

#include "AstJpegFixture.h"
#include "encoders/aspeed_jpeg/SyntheticImage.h"

using namespace astjpeg_test;
namespace enc = aspeed_jpeg_enc;

namespace {

double Psnr(const std::vector<uint8_t>& rgb, const Frame& f) {
    double se = 0;
    for (int y = 0; y < f.height; ++y)
        for (int x = 0; x < f.width; ++x) {
            const uint8_t* src = &rgb[(size_t(y) * size_t(f.width) + size_t(x)) * 3];
            const uint8_t* dst = f.at(x, y);
            // Frame pixels are blue, green, red, 0.
            double d[3] = {double(dst[2]) - src[0], double(dst[1]) - src[1], double(dst[0]) - src[2]};
            se += d[0] * d[0] + d[1] * d[1] + d[2] * d[2];
        }
    double mse = se / (3.0 * f.width * f.height);
    return mse == 0 ? 99.0 : 10 * std::log10(255.0 * 255.0 / mse);
}

struct RoundTripCase {
    std::string name;
    int width, height;
    enc::FrameParams params;
    double minPsnr;
};
void PrintTo(const RoundTripCase& c, std::ostream* os) { *os << c.name; }

class RoundTripTest : public ::testing::TestWithParam<RoundTripCase> {};

// Macroblocks alternate between the two slot pairs and between the codes with
// and without a position, and the positioned ones are sent out of raster order.
std::vector<enc::Macroblock> AllCodes(const std::vector<uint8_t>& rgb, int w, int h, const enc::FrameParams& p) {
    std::vector<enc::Macroblock> slots01 = enc::MacroblocksFromRgb(rgb, w, h, p, enc::kPosition01);
    std::vector<enc::Macroblock> slots23 = enc::MacroblocksFromRgb(rgb, w, h, p, enc::kPosition23);
    std::vector<enc::Macroblock> mbs;
    for (size_t i = 0; i < slots01.size(); ++i) mbs.push_back(i % 2 ? slots23[i] : slots01[i]);
    // Runs of current-position macroblocks after a positioned one, runs shuffled.
    std::vector<std::vector<enc::Macroblock>> runs;
    for (size_t i = 0; i < mbs.size(); i += 5) {
        std::vector<enc::Macroblock> run(mbs.begin() + long(i), mbs.begin() + long(std::min(mbs.size(), i + 5)));
        for (size_t j = 1; j < run.size(); ++j) run[j].code &= 1;  // codes 0 and 1: current position
        runs.push_back(run);
    }
    std::mt19937 rng(3);
    std::shuffle(runs.begin(), runs.end(), rng);
    std::vector<enc::Macroblock> out;
    for (auto& r : runs) out.insert(out.end(), r.begin(), r.end());
    return out;
}

TEST_P(RoundTripTest, ReachesPsnr) {
    const RoundTripCase& c = GetParam();
    std::vector<uint8_t> rgb = enc::SyntheticDesktop(c.width, c.height, 11);
    std::vector<enc::Macroblock> mbs = AllCodes(rgb, c.width, c.height, c.params);
    Frame f = DecodeFrame(enc::EncodeFrame(c.params, mbs), c.width, c.height);
    ASSERT_EQ(f.result, 1);
    double psnr = Psnr(rgb, f);
    std::printf("%s: PSNR %.2f dB\n", c.name.c_str(), psnr);
    EXPECT_GE(psnr, c.minPsnr);
}

enc::FrameParams Quality(int levelA, int levelB, int scaleA, int scaleB, bool flag = false) {
    enc::FrameParams p;
    p.levelA = uint8_t(levelA);
    p.levelB = uint8_t(levelB);
    p.scaleA = uint8_t(scaleA);
    p.scaleB = uint8_t(scaleB);
    p.chromaFromLuma = flag;
    return p;
}

// Thresholds sit about 1.5 dB under what was measured (fine 41.7, coarse
// 33.5, chroma from luma 42.2, width 1000 41.3 dB); 4:2:0 sampling of the
// coloured text is most of the loss. Faults cost far more than the margin:
// swapping the two slot pairs measured 16 to 26 dB, and a misplaced
// macroblock or a wrong zigzag order is worse still.
INSTANTIATE_TEST_SUITE_P(Cases, RoundTripTest,
                         ::testing::Values(RoundTripCase{"Fine", 320, 240, Quality(7, 6, 0, 0), 40.0},
                                           RoundTripCase{"Coarse", 320, 240, Quality(0, 1, 24, 0), 32.0},
                                           RoundTripCase{"ChromaFromLuma", 320, 240, Quality(7, 6, 0, 0, true), 40.5},
                                           RoundTripCase{"OddSize", 1000, 200, Quality(6, 7, 12, 20), 39.5}),
                         [](const auto& info) { return info.param.name; });

}  // namespace
