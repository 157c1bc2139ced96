// The same quantised coefficients, once as a frame of this format and once
// as a baseline JPEG for the reference codec, must give the same picture.
//
// Colour: the reference codec's RGB output uses the full-range JFIF
// equations (1.402, 1.772, 0.344, 0.714), while this decoder applies the
// BT.601 studio-range chroma factors (1.596, 2.016, 0.391, 0.813) to an
// unscaled luminance. Their pictures differ by tens of levels in saturated
// colours, by design. So the reference codec is asked for its Y, Cb and Cr
// samples, and those go through this format's colour rule; what remains is
// the difference between the two inverse DCTs (the reference's accurate
// integer one against this decoder's fast 8-bit one), amplified by up to
// 2.016 in blue and 1.596 in red.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>

#include "AstJpegFixture.h"
#include "JpegFromCoefficients.h"
#include "encoders/aspeed_jpeg/SyntheticImage.h"

using namespace astjpeg_test;
namespace enc = aspeed_jpeg_enc;

namespace {

// The format's colour rule, 16.16 fixed point with 16-bit sums.
void FormatColour(int y, int cb, int cr, int out[3]) {
    int b = y + ((132096 * (cb - 128) + 32768) >> 16);
    int g = y + ((32768 - 25600 * (cb - 128) - 53248 * (cr - 128)) >> 16);
    int r = y + ((104704 * (cr - 128) + 32768) >> 16);
    out[0] = std::clamp(b, 0, 255);
    out[1] = std::clamp(g, 0, 255);
    out[2] = std::clamp(r, 0, 255);
}

struct Diff {
    int worst = 0;
    double mean = 0;
};

struct CrossCase {
    const char* name;
    enc::FrameParams params;
    int maxDiff;
    double maxMean;
};
void PrintTo(const CrossCase& c, std::ostream* os) { *os << c.name; }

class CrossCheckTest : public ::testing::TestWithParam<CrossCase> {};

TEST_P(CrossCheckTest, AgreesWithReferenceCodec) {
    const CrossCase& c = GetParam();
    const int w = 320, h = 240;
    std::vector<uint8_t> rgb = enc::SyntheticDesktop(w, h, 5);
    std::vector<enc::Macroblock> mbs = enc::MacroblocksFromRgb(rgb, w, h, c.params, enc::kCurrent01);
    std::vector<uint8_t> jpeg =
        JpegFromCoefficients(mbs, w, h, enc::SlotQuant(c.params, 0), enc::SlotQuant(c.params, 1));
    ASSERT_FALSE(jpeg.empty());
    std::vector<uint8_t> ycc = DecodeToYcc(jpeg, w, h);
    ASSERT_EQ(ycc.size(), size_t(w) * h * 3);
    Frame f = DecodeFrame(enc::EncodeFrame(c.params, mbs), w, h);

    Diff d;
    long total = 0;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const uint8_t* s = &ycc[(size_t(y) * w + size_t(x)) * 3];
            int want[3];
            FormatColour(s[0], s[1], s[2], want);
            const uint8_t* got = f.at(x, y);
            ASSERT_EQ(got[3], 0);
            for (int k = 0; k < 3; ++k) {
                int e = std::abs(int(got[k]) - want[k]);
                d.worst = std::max(d.worst, e);
                total += e;
            }
        }
    d.mean = double(total) / (3.0 * w * h);

    // For the record: how far the reference's own full-range RGB lies.
    std::vector<uint8_t> refRgb = DecodeToRgb(jpeg, w, h);
    int rgbWorst = 0;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            for (int k = 0; k < 3; ++k)
                rgbWorst = std::max(rgbWorst, std::abs(int(f.at(x, y)[2 - k]) - refRgb[(size_t(y) * w + x) * 3 + k]));
    std::printf("%s: worst %d, mean %.3f levels; against the reference's full-range RGB: worst %d\n", c.name,
                d.worst, d.mean, rgbWorst);
    EXPECT_LE(d.worst, c.maxDiff);
    EXPECT_LE(d.mean, c.maxMean);
}

// Tolerances: the measured worst and mean (fine 9 / 1.00, medium 6 / 1.08,
// coarse 4 / 1.07 levels) plus one level and a tenth. The mean of about one
// level is the fast IDCT's truncating final shift (half a level down in every
// sample, more once chroma is amplified); the worst case grows with finer
// quantisers, which let larger coefficients through, where the error of the
// 8-bit constants grows with the magnitude. A wrong table, unit order or
// chroma plane puts the worst case at tens of levels.
INSTANTIATE_TEST_SUITE_P(Cases, CrossCheckTest,
                         ::testing::Values(CrossCase{"Fine", enc::FrameParams{false, 7, 7, 0, 0, 0}, 10, 1.1},
                                           CrossCase{"Medium", enc::FrameParams{false, 4, 4, 0, 0, 0}, 7, 1.2},
                                           CrossCase{"Coarse", enc::FrameParams{false, 0, 0, 0, 0, 0}, 5, 1.2}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
