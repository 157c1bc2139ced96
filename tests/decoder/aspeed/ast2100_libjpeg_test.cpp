// The same quantised coefficients decoded by libjpeg-turbo (a baseline JPEG
// with the AST2100 base tables as its quantisation tables) and by ours (an
// AST2100 frame).
//
// libjpeg converts to RGB with full-range YCbCr, the AST2100 tables with
// studio-range BT.601, so the pictures are compared after one conversion:
// libjpeg's YCbCr output (no colour conversion, chroma replicated like ours,
// accurate integer IDCT) goes through the AST2100 colour conversion, and the
// difference left is that of the two inverse DCTs, magnified by the colour
// factors (up to 2.016 for blue).
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>

#include "Ast2100Harness.h"
#include "decoder/aspeed/jpeg_tables.h"
#include "encoders/ast2100/Ast2100Encoder.h"
#include "libjpeg_support.h"

using namespace ast2100_test;
using namespace ast2100_encoder;

namespace {

// Smooth shapes with fine texture, in studio range.
double Plane(int plane, int x, int y) {
    const uint32_t h = (static_cast<uint32_t>(x) * 2654435761u) ^ (static_cast<uint32_t>(y) * 40503u + plane);
    const double noise = static_cast<double>((h >> 7) & 15) - 7.5;
    switch (plane) {
        case 0:
            return 126 + 80 * std::sin(x / 9.0) * std::cos(y / 13.0) + 2 * noise + ((x / 5 + y / 7) % 2) * 20;
        case 1:
            return 128 + 70 * std::cos(x / 17.0 + y / 23.0) + noise;
        default:
            return 128 + 70 * std::sin(y / 11.0 - x / 29.0) + noise;
    }
}

std::vector<Coefficients> Units(int width, int height, Sampling s, int level) {
    const int mb = s == Sampling::k420 ? 16 : 8;
    const uint8_t* qy = jpeg_tables::kBaseLuminance[level];
    const uint8_t* qc = jpeg_tables::kBaseChrominance[level];
    std::vector<Coefficients> units;
    float v[64];
    for (int row = 0; row < height / mb; ++row)
        for (int column = 0; column < width / mb; ++column) {
            const int x0 = column * mb, y0 = row * mb;
            for (int u = 0; u < (mb == 16 ? 4 : 1); ++u) {
                for (int i = 0; i < 64; ++i)
                    v[i] = static_cast<float>(Plane(0, x0 + (u & 1) * 8 + i % 8, y0 + (u >> 1) * 8 + i / 8) - 128);
                units.push_back(ForwardDct(v, qy));
            }
            for (int p = 1; p <= 2; ++p) {
                for (int i = 0; i < 64; ++i) {
                    const int x = x0 + (i % 8) * (mb / 8), y = y0 + (i / 8) * (mb / 8);
                    v[i] = static_cast<float>(Plane(p, x, y) - 128);
                }
                units.push_back(ForwardDct(v, qc));
            }
        }
    return units;
}

}  // namespace

// Tolerances, measured over these cases plus one level of margin. The two
// inverse DCTs differ by design: ISLOW keeps 13 fraction bits and rounds;
// the AST2100 transform keeps the dequantised coefficient q * F * s[r] * s[c]
// as a truncated integer, with no fraction bits between the passes, and
// truncates its output. With coarse tables (levels 0 to 4, q mostly 5 to 185)
// the truncation is a small part of every coefficient and Y differs by at
// most 2; with the fine tables (levels 7 and 11, q of 1 to 18) a high-frequency coefficient
// loses up to 1 / (q s[r] s[c]) of its step (s[7]^2 = 0.076), and Y differs
// by up to 5. The colour conversion magnifies a Y difference by 1.164 and a
// Cb difference by 2.016 into blue; the mean difference is the truncation
// bias of about half a level.
TEST(Ast2100Libjpeg, SameCoefficientsDecodeAlike) {
    struct Case {
        Sampling sampling;
        int level;
        int maxR, maxG, maxB;
        double mean;
    } cases[] = {
        {Sampling::k444, 0, 6, 4, 6, 1.0},    {Sampling::k444, 4, 6, 5, 6, 1.0},
        {Sampling::k444, 7, 10, 7, 12, 1.5},  {Sampling::k444, 11, 12, 8, 13, 1.8},
        {Sampling::k420, 0, 6, 4, 6, 1.0},    {Sampling::k420, 4, 6, 5, 6, 1.0},
        {Sampling::k420, 7, 10, 8, 10, 1.6},  {Sampling::k420, 11, 12, 9, 13, 1.7},
    };
    const int width = 96, height = 64;
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << ModeValue(c.sampling) << " level " << c.level);
        const std::vector<Coefficients> units = Units(width, height, c.sampling, c.level);

        Harness ours(width, height);
        ASSERT_EQ(ours.Decode(EncodeCoefficients(c.sampling, c.level, c.level, units), width, height), 1);

        const std::vector<uint8_t> jpeg =
            libjpeg_support::WriteCoefficients(width, height, c.sampling, jpeg_tables::kBaseLuminance[c.level],
                                               jpeg_tables::kBaseChrominance[c.level], units);
        int w = 0, h = 0;
        const std::vector<uint8_t> ycc = libjpeg_support::DecodeToYCbCr(jpeg, w, h);
        ASSERT_EQ(w, width);
        ASSERT_EQ(h, height);

        int maxDiff[3] = {0, 0, 0};
        double sum = 0;
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x) {
                const uint8_t* p = ycc.data() + (static_cast<size_t>(y) * width + x) * 3;
                uint8_t want[3];
                DecodedRgb(static_cast<uint32_t>(p[0]) << 16 | p[1] << 8 | p[2], want);
                const Rgb got = ours.Pixel(x, y);
                const int d[3] = {std::abs(got.r - want[0]), std::abs(got.g - want[1]), std::abs(got.b - want[2])};
                for (int ch = 0; ch < 3; ++ch) {
                    maxDiff[ch] = std::max(maxDiff[ch], d[ch]);
                    sum += d[ch];
                }
            }
        const double mean = sum / (3.0 * width * height);
        std::printf("%d level %d: max |R| %d |G| %d |B| %d, mean %.3f\n", ModeValue(c.sampling), c.level, maxDiff[0],
                    maxDiff[1], maxDiff[2], mean);
        EXPECT_LE(maxDiff[0], c.maxR);
        EXPECT_LE(maxDiff[1], c.maxG);
        EXPECT_LE(maxDiff[2], c.maxB);
        EXPECT_LT(mean, c.mean);
    }
}
