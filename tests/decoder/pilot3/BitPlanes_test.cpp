#include "decoder/pilot3/BitPlanes.h"

#include <gtest/gtest.h>

#include <random>
#include <span>
#include <vector>

#include "SimdLevel.h"
#include "decoder/SimdPaths.h"

namespace {
using Bytes = std::vector<uint8_t>;

// The rule as written for one pixel: plane p gives bit (j AND 7) of its byte
// j / 8, planes of pixels / 8 bytes lie one after the other; reads past the
// planes are 0.
uint8_t RuleByte(const Bytes& planes, size_t pixels, size_t firstPlane, size_t j) {
    uint8_t v = 0;
    for (size_t k = 0; k < 8; ++k) {
        const size_t at = (firstPlane + k) * (pixels / 8) + j / 8;
        const int bit = at < planes.size() ? planes[at] >> (j % 8) & 1 : 0;
        v = static_cast<uint8_t>(v | bit << (7 - k));
    }
    return v;
}

// Frame pixels: 0, b0, b1, b2 for 32 planes; RGB565 of b0 | b1 << 8 for 16.
Bytes RulePixels(const Bytes& planes, size_t pixels, size_t planeCount) {
    Bytes out;
    for (size_t j = 0; j < pixels; ++j) {
        const uint8_t b0 = RuleByte(planes, pixels, 8, j);
        const uint8_t b1 = RuleByte(planes, pixels, 0, j);
        if (planeCount == 32) {
            out.insert(out.end(), {0, b0, b1, RuleByte(planes, pixels, 24, j)});
        } else {
            const unsigned v = b0 | b1 << 8;
            out.insert(out.end(), {0, static_cast<uint8_t>((v & 0x1F) << 3), static_cast<uint8_t>((v >> 5 & 0x3F) << 2),
                                   static_cast<uint8_t>((v >> 11 & 0x1F) << 3)});
        }
    }
    return out;
}

TEST(Pilot3BitPlanes, AssemblyFollowsThePlaneRule) {
    std::mt19937 random(11);
    for (size_t planeCount : {16u, 32u}) {
        for (size_t pixels : {0u, 5u, 8u, 64u, 1003u, 4096u, 5000u}) {
            Bytes planes(pilot3::PlaneAreaSize(pixels, planeCount));
            for (uint8_t& b : planes) b = static_cast<uint8_t>(random());
            const Bytes expected = RulePixels(planes, pixels, planeCount);
            // In one call, and in stripes whose ends fall inside blocks of 128 pixels.
            for (size_t stripe : {pixels, size_t{40}, size_t{136}}) {
                Bytes out(pixels * 4, 0xEE);
                for (size_t first = 0; first < pixels; first += stripe) {
                    pilot3::AssemblePlanes(planes, pixels, planeCount, first, stripe, std::span(out).subspan(first * 4));
                }
                EXPECT_EQ(out, expected) << planeCount << " planes, " << pixels << " pixels, stripes of " << stripe;
            }
        }
    }
}

TEST(Pilot3BitPlanes, ShortPlanesReadAsZeroAndOutputIsBounded) {
    Bytes planes(10, 0xFF);  // 64 pixels need 256 bytes of 32 planes
    Bytes out(4 * 3 + 1, 0xEE);
    pilot3::AssemblePlanes(planes, 64, 32, 0, 64, out);
    Bytes full(64 * 32 / 8, 0);
    std::copy(planes.begin(), planes.end(), full.begin());
    Bytes expected = RulePixels(full, 64, 32);
    expected.resize(12);
    expected.push_back(0xEE);
    EXPECT_EQ(out, expected);
}
// Each vector width (512-bit and 256-bit where the processor has them, the
// latter with GFNI and without, 128-bit, none) on screens and on tiles drawn
// two at a time into lines of a wider frame.
TEST(Pilot3BitPlanes, EveryVectorWidthFollowsThePlaneRule) {
    std::mt19937 random(13);
    using simd_paths::Level;
    const struct {
        Level level;
        bool gfni;
        bool avx512;
    } forms[] = {{Level::kAvx2, true, true},
                 {Level::kAvx2, true, false},
                 {Level::kAvx2, false, false},
                 {Level::kSse2, false, false},
                 {Level::kPortable, false, false}};
    for (const auto [level, gfni, avx512] : forms) {
        const LevelScope scope(level, gfni, avx512);
        SCOPED_TRACE(std::to_string(static_cast<int>(simd_paths::Current())) + (simd_paths::Gfni() ? " with GFNI" : "") +
                     (simd_paths::Avx512Vbmi() ? " and AVX-512" : ""));
        for (size_t planeCount : {16u, 32u}) {
            // Sizes around the blocks of 128, 256 and 512 pixels and their sums.
            for (size_t pixels : {256u, 384u, 1024u, 2056u, 512u + 384u + 8u, 4096u + 640u}) {
                Bytes planes(pilot3::PlaneAreaSize(pixels, planeCount));
                for (uint8_t& b : planes) b = static_cast<uint8_t>(random());
                Bytes out(pixels * 4, 0xEE);
                pilot3::AssemblePlanes(planes, pixels, planeCount, 0, pixels, out);
                EXPECT_EQ(out, RulePixels(planes, pixels, planeCount)) << planeCount << " planes, " << pixels << " pixels";
            }
            // Two tiles, their 32 lines 200 pixels apart, each band of 4 lines at a time.
            constexpr size_t kStride = 200 * 4;
            Bytes tiles[2];
            for (Bytes& t : tiles) {
                t.resize(pilot3::PlaneAreaSize(1024, planeCount));
                for (uint8_t& b : t) b = static_cast<uint8_t>(random());
            }
            // Also a tile at a time in the bands of the chosen loops (16 lines with AVX-512).
            for (const bool chosenBands : {false, true}) {
                Bytes frame(31 * kStride + 2 * 128 + 64, 0xEE);
                const std::span<uint8_t> out[2] = {std::span(frame).first(31 * kStride + 128),
                                                   std::span(frame).subspan(128 + 64)};
                if (chosenBands) {
                    const pilot3::PlaneLoops loops = pilot3::ChoosePlaneLoops();
                    for (size_t y = 0; y < 32; y += pilot3::TileBandLines(loops)) {
                        for (size_t t = 0; t < 2; ++t) {
                            pilot3::AssembleTileLines(tiles[t], planeCount, y, out[t].subspan(y * kStride), kStride,
                                                      loops);
                        }
                    }
                } else {
                    for (size_t y = 0; y < 32; y += pilot3::kTileBandLines) {
                        pilot3::AssembleTileLinesPair(tiles[0], tiles[1], planeCount, y, out[0].subspan(y * kStride),
                                                      out[1].subspan(y * kStride), kStride);
                    }
                }
                SCOPED_TRACE(chosenBands ? "bands of the chosen loops" : "pairs");
                for (size_t t = 0; t < 2; ++t) {
                    const Bytes expected = RulePixels(tiles[t], 1024, planeCount);
                    for (size_t y = 0; y < 32; ++y) {
                        EXPECT_EQ(Bytes(out[t].begin() + static_cast<std::ptrdiff_t>(y * kStride),
                                        out[t].begin() + static_cast<std::ptrdiff_t>(y * kStride + 128)),
                                  Bytes(expected.begin() + static_cast<std::ptrdiff_t>(y * 128),
                                        expected.begin() + static_cast<std::ptrdiff_t>(y * 128 + 128)))
                            << planeCount << " planes, tile " << t << ", line " << y;
                    }
                }
                EXPECT_EQ(frame[128], 0xEE);  // between the two tiles' first lines
            }
        }
    }
}
}  // namespace
