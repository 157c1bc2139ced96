// The AST2100 inverse DCT and colour conversion at every vector level the
// processor has, against the portable forms: wrapping coefficients, every
// YCbCr triple, each layout, and blocks cut short by the end of the frame.
#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <vector>

#include "decoder/FrameBuffer.h"
#include "decoder/SimdPaths.h"
#include "decoder/aspeed/ast2100_colour.h"
#include "decoder/aspeed/ast2100_idct.h"

namespace {

using simd_paths::Level;
using ast2100_colour::Layout;

std::vector<Level> VectorLevels() {
    std::vector<Level> levels;
    for (Level level : {Level::kSse2, Level::kAvx2})
        if (level <= simd_paths::Supported()) levels.push_back(level);
    return levels;
}

class Ast2100Kernels : public ::testing::TestWithParam<Level> {
protected:
    void TearDown() override { simd_paths::SetLevel(simd_paths::Supported()); }
};

TEST_P(Ast2100Kernels, IdctEqualsThePortableOne) {
    simd_paths::SetLevel(GetParam());
    std::mt19937 rng(5);
    int32_t d[64];
    uint8_t fast[64], slow[64];
    for (int n = 0; n < 40000; ++n) {
        const int kind = n % 5;
        for (int i = 0; i < 64; ++i) {
            switch (kind) {
                case 0:  // typical: mostly zero, small values
                    d[i] = rng() % 4 == 0 ? static_cast<int32_t>(rng() % 2001) - 1000 : 0;
                    break;
                case 1:  // one coefficient, often DC or the first row only
                    d[i] = i == n / 5 % 64 || (n % 3 == 0 && i < 8) ? static_cast<int32_t>(rng() % 20001) - 10000 : 0;
                    break;
                case 2:  // a damaged stream's largest values
                    d[i] = static_cast<int32_t>(rng() % 23300001) - 11650000;
                    break;
                case 3:  // near the wrap of the range-limit bias
                    d[i] = (rng() % 2 ? INT32_MAX : INT32_MIN) - static_cast<int32_t>(rng() % 8192);
                    break;
                default:
                    d[i] = static_cast<int32_t>(rng());
                    break;
            }
        }
        ast2100_idct::IDCT_transform(d, fast);
        ast2100_idct::IdctScalar(d, slow);
        ASSERT_EQ(0, std::memcmp(fast, slow, sizeof fast)) << n;
    }
}

// One block drawn at this level and by the portable loops into frames of
// `length` bytes, stride `stride` pixels, at pixel (x, y).
void ExpectSameBlock(Level level, Layout layout, const uint8_t* samples, size_t stride, size_t x, size_t y,
                     size_t length) {
    std::vector<uint8_t> fast(length), slow(length);
    for (size_t i = 0; i < length; ++i) fast[i] = slow[i] = static_cast<uint8_t>(i * 7 + 3);
    simd_paths::SetLevel(level);
    ast2100_colour::ConvertBlock(layout, samples, FrameBuffer(fast.data(), length), x, y, stride);
    simd_paths::SetLevel(Level::kPortable);
    ast2100_colour::ConvertBlock(layout, samples, FrameBuffer(slow.data(), length), x, y, stride);
    ASSERT_EQ(fast, slow) << static_cast<int>(layout) << " at " << x << "," << y << " in " << length;
}

TEST_P(Ast2100Kernels, ColourOfEveryTripleEqualsTheTables) {
    // 4:4:4 blocks of 64 triples cover all 2^24 of them.
    uint8_t s[6 * 64];
    constexpr size_t kStride = 8;
    for (uint32_t base = 0; base < (1u << 24); base += 64) {
        for (uint32_t i = 0; i < 64; ++i) {
            const uint32_t v = base + i;
            s[i] = static_cast<uint8_t>(v >> 16);
            s[64 + i] = static_cast<uint8_t>(v >> 8);
            s[128 + i] = static_cast<uint8_t>(v);
        }
        std::vector<uint8_t> fast(kStride * 8 * 4, 0x5A), slow(kStride * 8 * 4, 0x5A);
        simd_paths::SetLevel(GetParam());
        ast2100_colour::ConvertBlock(Layout::k444, s, FrameBuffer(fast.data(), fast.size()), 0, 0, kStride);
        simd_paths::SetLevel(Level::kPortable);
        ast2100_colour::ConvertBlock(Layout::k444, s, FrameBuffer(slow.data(), slow.size()), 0, 0, kStride);
        ASSERT_EQ(fast, slow) << base;
    }
}

TEST_P(Ast2100Kernels, ColourOfEachLayoutAndCutBlocks) {
    std::mt19937 rng(11);
    uint8_t s[6 * 64];
    for (Layout layout : {Layout::k444, Layout::k420, Layout::kVqIn420}) {
        const size_t b = layout == Layout::k444 ? 8 : 16;
        const size_t stride = b * 3;
        const size_t whole = stride * b * 2 * 4;
        for (int n = 0; n < 200; ++n) {
            for (uint8_t& v : s) v = static_cast<uint8_t>(rng());
            ExpectSameBlock(GetParam(), layout, s, stride, b, b, whole);
            // The frame ends inside the block: mid-row, at a row end, one pixel in.
            const size_t start = (b * stride + b) * 4;
            for (size_t cut : {size_t{0}, size_t{4}, b * 2, b * 4 - 4, b * 4, stride * 4 * 3 + 8, stride * 4 * (b - 1)})
                ExpectSameBlock(GetParam(), layout, s, stride, b, b, start + cut);
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Levels, Ast2100Kernels, ::testing::ValuesIn(VectorLevels()),
                         [](const ::testing::TestParamInfo<Level>& info) {
                             return info.param == Level::kAvx2 ? std::string("Avx2") : std::string("Sse2");
                         });
GTEST_ALLOW_UNINSTANTIATED_PARAMETERIZED_TEST(Ast2100Kernels);

}  // namespace
