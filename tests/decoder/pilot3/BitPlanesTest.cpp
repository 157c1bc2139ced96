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

Bytes RulePixels(const Bytes& planes, size_t pixels, size_t planeCount) {
    Bytes out;
    for (size_t j = 0; j < pixels; ++j) {
        out.push_back(RuleByte(planes, pixels, 8, j));
        out.push_back(RuleByte(planes, pixels, 0, j));
        if (planeCount == 32) out.insert(out.end(), {RuleByte(planes, pixels, 24, j), 0});
    }
    return out;
}

TEST(Pilot3BitPlanes, AssemblyFollowsThePlaneRule) {
    std::mt19937 random(11);
    for (size_t planeCount : {16u, 32u}) {
        for (size_t pixels : {0u, 5u, 8u, 64u, 1003u, 4096u}) {
            Bytes planes(pilot3::PlaneAreaSize(pixels, planeCount));
            for (uint8_t& b : planes) b = static_cast<uint8_t>(random());
            const size_t rawBytes = pilot3::RawPixelBytes(planeCount);
            Bytes raw(pixels * rawBytes, 0xEE);
            // In stripes, as the full screen is done.
            for (size_t first = 0; first < pixels; first += 40) {
                pilot3::AssemblePlanes(planes, pixels, planeCount, first, 40,
                                       std::span(raw).subspan(first * rawBytes));
            }
            EXPECT_EQ(raw, RulePixels(planes, pixels, planeCount)) << planeCount << " planes, " << pixels;
        }
    }
}

TEST(Pilot3BitPlanes, ShortPlanesReadAsZeroAndOutputIsBounded) {
    Bytes planes(10, 0xFF);  // 64 pixels need 256 bytes of 32 planes
    Bytes raw(4 * 3 + 1, 0xEE);
    pilot3::AssemblePlanes(planes, 64, 32, 0, 64, raw);
    Bytes full(64 * 32 / 8, 0);
    std::copy(planes.begin(), planes.end(), full.begin());
    Bytes expected = RulePixels(full, 64, 32);
    expected.resize(12);
    expected.push_back(0xEE);
    EXPECT_EQ(raw, expected);
}
}  // namespace
