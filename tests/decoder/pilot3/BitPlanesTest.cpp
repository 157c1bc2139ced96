#include "decoder/pilot3/BitPlanes.h"

#include <gtest/gtest.h>

#include <random>
#include <vector>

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
}  // namespace
