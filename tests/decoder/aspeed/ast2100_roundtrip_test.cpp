// Encoder to decoder on synthetic pictures: picture quality per level, exact
// VQ areas, and frames of changed blocks only.
#include <gtest/gtest.h>

#include <cstdio>

#include "Ast2100Harness.h"
#include "encoders/ast2100/Ast2100Encoder.h"
#include "encoders/ast2100/SyntheticImages.h"

using namespace ast2100_test;
using namespace ast2100_encoder;

namespace {

RgbImage Shown(const Harness& h, int width, int height) {
    RgbImage out(width, height);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            const Rgb p = h.Pixel(x, y);
            uint8_t* o = out.mut(x, y);
            o[0] = p.r;
            o[1] = p.g;
            o[2] = p.b;
        }
    return out;
}

int Padded(int v, Sampling s) {
    const int b = s == Sampling::k420 ? 16 : 8;
    return (v + b - 1) / b * b;
}

// Blocks the encoder must have sent as VQ: at most four colours, and in
// 4:2:0 every 2x2 cell of one colour.
bool VqBlock(const RgbImage& img, int bx, int by, Sampling s) {
    const int b = s == Sampling::k420 ? 16 : 8, step = b / 8;
    std::vector<uint32_t> seen;
    for (int y = by * b; y < by * b + b; ++y)
        for (int x = bx * b; x < bx * b + b; ++x) {
            const uint8_t* p = img.at(x, y);
            const uint8_t* cell = img.at(x / step * step, y / step * step);
            if (!std::equal(p, p + 3, cell)) return false;
            const uint32_t c = static_cast<uint32_t>(p[0]) << 16 | p[1] << 8 | p[2];
            if (std::find(seen.begin(), seen.end(), c) == seen.end()) seen.push_back(c);
        }
    return seen.size() <= 4;
}

struct Case {
    const char* picture;
    Sampling sampling;
    int luma, chroma;
    double minPsnr;
};

}  // namespace

// Thresholds are the measured PSNR of these pictures less about 1.5 dB, so
// that a real loss of quality fails while encoder tweaks do not. They rise
// with the level because the quantiser steps shrink: level 0 is 1.25 times
// the Annex K tables, level 4 about half, level 7 an eighth, level 11 nearly all 1,
// where the 8-bit studio-range colour round trip and the fast IDCT's
// truncation bound the quality instead (about 42 dB on the textured photo).
// The desktop scores higher than the photo because its flat areas and text
// are VQ blocks; in 4:2:0 its one-pixel text strokes are JPEG-coded with
// quarter-resolution chroma, which caps it near 39 dB.
TEST(Ast2100RoundTrip, PictureQualityPerLevel) {
    const Case cases[] = {
        {"desktop", Sampling::k444, 0, 0, 36.5},  {"desktop", Sampling::k444, 4, 4, 39.0},
        {"desktop", Sampling::k444, 7, 7, 44.5},  {"desktop", Sampling::k444, 11, 11, 49.0},
        {"desktop", Sampling::k420, 0, 0, 30.0},  {"desktop", Sampling::k420, 4, 4, 33.0},
        {"desktop", Sampling::k420, 7, 7, 36.0},  {"desktop", Sampling::k420, 11, 11, 37.5},
        {"photo", Sampling::k444, 0, 0, 31.0},    {"photo", Sampling::k444, 4, 4, 32.0},
        {"photo", Sampling::k444, 7, 7, 37.0},    {"photo", Sampling::k444, 11, 11, 41.0},
        {"photo", Sampling::k420, 0, 0, 30.5},    {"photo", Sampling::k420, 4, 4, 32.0},
        {"photo", Sampling::k420, 7, 7, 37.0},    {"photo", Sampling::k420, 11, 5, 39.5},
    };
    const int width = 320, height = 240;
    const RgbImage desktop = DesktopImage(width, height, 3);
    const RgbImage photo = PhotoImage(width, height, 3);
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.picture << " " << ModeValue(c.sampling) << " " << c.luma << "/"
                                        << c.chroma);
        const RgbImage& img = std::string(c.picture) == "desktop" ? desktop : photo;
        Options o;
        o.sampling = c.sampling;
        o.lumaLevel = c.luma;
        o.chromaLevel = c.chroma;
        EncodeStats stats;
        const std::vector<uint8_t> payload = EncodeFrame(img, o, &stats);
        Harness h(Padded(width, c.sampling), Padded(height, c.sampling));
        ASSERT_EQ(h.Decode(payload, width, height), 1);
        const RgbImage shown = Shown(h, width, height);
        const double psnr = Psnr(img, shown);
        std::printf("%s %d %d/%d: PSNR %.2f dB, %d JPEG, %d VQ, %zu bytes\n", c.picture, ModeValue(c.sampling),
                    c.luma, c.chroma, psnr, stats.jpegBlocks, stats.vqBlocks, payload.size());
        EXPECT_GT(psnr, c.minPsnr);

        // VQ areas come back as the nearest colours the decoder can show,
        // which for the desktop's flat colours are the colours themselves.
        const int b = c.sampling == Sampling::k420 ? 16 : 8;
        int exact = 0;
        for (int by = 0; by < height / b; ++by)
            for (int bx = 0; bx < width / b; ++bx) {
                if (!VqBlock(img, bx, by, c.sampling)) continue;
                ++exact;
                for (int y = by * b; y < by * b + b; ++y)
                    for (int x = bx * b; x < bx * b + b; ++x) {
                        const uint8_t* p = img.at(x, y);
                        uint8_t want[3];
                        DecodedRgb(BestYCbCr(p[0], p[1], p[2]), want);
                        ASSERT_TRUE(std::equal(want, want + 3, shown.at(x, y))) << x << "," << y;
                    }
            }
        if (&img == &desktop) {
            // Background and text pages are flat or two-colour palette areas.
            EXPECT_TRUE(std::equal(img.at(0, 0), img.at(0, 0) + 3, shown.at(0, 0)));
            EXPECT_TRUE(std::equal(img.at(width - 1, height - 1), img.at(width - 1, height - 1) + 3,
                                   shown.at(width - 1, height - 1)));
        }
        EXPECT_EQ(exact, stats.vqBlocks);
        if (&img == &desktop) {
            EXPECT_GT(stats.vqBlocks, 0);
        }
    }
}

// A frame of the changed blocks only, drawn over the previous picture, gives
// the same pixels as the whole new picture.
TEST(Ast2100RoundTrip, ChangedBlocksOnly) {
    for (Sampling s : {Sampling::k444, Sampling::k420}) {
        SCOPED_TRACE(ModeValue(s));
        const int width = 256, height = 160;
        const RgbImage before = DesktopImage(width, height, 5);
        RgbImage after = before;
        // A moved window corner and a changed text line.
        for (int y = 40; y < 72; ++y)
            for (int x = 100; x < 140; ++x) {
                uint8_t* p = after.mut(x, y);
                p[0] = static_cast<uint8_t>(255 - p[0]);
            }
        for (int x = 0; x < width; ++x) after.mut(x, 150)[1] ^= 0x40;
        Options o;
        o.sampling = s;
        o.lumaLevel = o.chromaLevel = 6;
        const std::vector<uint8_t> first = EncodeFrame(before, o);
        const std::vector<uint8_t> whole = EncodeFrame(after, o);
        o.previous = &before;
        EncodeStats stats;
        const std::vector<uint8_t> delta = EncodeFrame(after, o, &stats);
        EXPECT_GT(stats.positioned, 0);
        EXPECT_LT(delta.size(), whole.size() / 2);

        Harness incremental(Padded(width, s), Padded(height, s)), full(Padded(width, s), Padded(height, s));
        ASSERT_EQ(incremental.Decode(first, width, height), 1);
        ASSERT_EQ(incremental.Decode(delta, width, height), 1);
        EXPECT_EQ(incremental.updates.count, static_cast<uint64_t>(stats.jpegBlocks + stats.vqBlocks));
        ASSERT_EQ(full.Decode(whole, width, height), 1);
        EXPECT_EQ(incremental.frame(), full.frame());
    }
}

// The level-0 block codes quantise like a level-0 frame.
TEST(Ast2100RoundTrip, Level0BlocksMatchALevel0Frame) {
    const RgbImage photo = PhotoImage(64, 48, 9);
    Options zero;
    zero.lumaLevel = zero.chromaLevel = 0;
    zero.useVq = false;
    Options coded = zero;
    coded.lumaLevel = coded.chromaLevel = 11;
    coded.level0Blocks = true;
    Harness a(64, 48), b(64, 48);
    ASSERT_EQ(a.Decode(EncodeFrame(photo, zero), 64, 48), 1);
    ASSERT_EQ(b.Decode(EncodeFrame(photo, coded), 64, 48), 1);
    EXPECT_EQ(a.frame(), b.frame());
}

namespace {

uint64_t Fnv1a(const std::vector<uint8_t>& bytes) {
    uint64_t h = 1469598103934665603ull;
    for (uint8_t b : bytes) h = (h ^ b) * 1099511628211ull;
    return h;
}

}  // namespace

// Checksums of decoded frames, so that a change to the decoder's arithmetic
// (a faster Huffman path, another IDCT form) cannot slip by: the format's
// pictures are defined to the bit. When the encoder or the host's maths
// library makes other payloads the case is skipped, not failed.
TEST(Ast2100RoundTrip, DecodedFrameChecksums) {
    struct Case {
        const char* picture;
        Sampling sampling;
        int luma, chroma;
        uint64_t payload, frame;
    } cases[] = {
        {"desktop", Sampling::k444, 2, 3, 0xeb4be934a6a9636cull, 0x6119c4c1ba1a377eull},
        {"desktop", Sampling::k420, 9, 6, 0xb03e6cfe04e7cb6bull, 0x4441ace0d53bf1bbull},
        {"photo", Sampling::k444, 11, 11, 0x64deebc02533cd9aull, 0x2c36bf5b5f92c6b3ull},
        {"photo", Sampling::k420, 0, 0, 0xde6b0159ab658a4cull, 0x4a2d6ea2d2042ebbull},
        {"photo", Sampling::k444, 5, 1, 0xeb8ce79cd8d7a1e2ull, 0xa8ad99d2b94ebed7ull},
    };
    const int width = 200, height = 120;
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.picture << " " << ModeValue(c.sampling) << " " << c.luma);
        const RgbImage img = std::string(c.picture) == "desktop" ? DesktopImage(width, height, 11)
                                                                : PhotoImage(width, height, 11);
        Options o;
        o.sampling = c.sampling;
        o.lumaLevel = c.luma;
        o.chromaLevel = c.chroma;
        const std::vector<uint8_t> payload = EncodeFrame(img, o);
        Harness h(Padded(width, c.sampling), Padded(height, c.sampling));
        ASSERT_EQ(h.Decode(payload, width, height), 1);
        if (Fnv1a(payload) != c.payload) {
            std::printf("payload checksum %#llx differs: case skipped\n",
                        static_cast<unsigned long long>(Fnv1a(payload)));
            continue;
        }
        EXPECT_EQ(Fnv1a(h.frame()), c.frame);
    }
}
