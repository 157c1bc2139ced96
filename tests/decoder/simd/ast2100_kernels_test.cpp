// The AST2100 inverse DCT (one unit and, where the level has it, two at
// once) and colour conversion at every vector level the processor has,
// against the portable forms: wrapping coefficients, every YCbCr triple,
// each layout, and blocks cut short by the end of the frame.
#include <gtest/gtest.h>

#include <bit>
#include <cstdint>
#include <cstring>
#include <ostream>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "decoder/FrameBuffer.h"
#include "decoder/SimdPaths.h"
#include "decoder/aspeed/ast2100_colour.h"
#include "decoder/aspeed/ast2100_idct.h"
#include "decoder/aspeed/ast2100_tables.h"
#include "decoder/aspeed/jpeg_tables.h"

namespace {

using simd_paths::Level;
using ast2100_colour::Layout;

// A level, and at AVX2 whether the AVX-512 loops are taken beside it.
struct Form {
    Level level;
    bool avx512 = false;
};
std::string Name(const Form& form) {
    return std::string(form.level == Level::kAvx2 ? "Avx2" : form.level == Level::kSse2 ? "Sse2" : "Portable") +
           (form.avx512 ? "Avx512" : "");
}
void PrintTo(const Form& form, std::ostream* os) { *os << Name(form); }
void Take(const Form& form) {
    simd_paths::SetLevel(form.level);
    simd_paths::SetGfni(form.avx512);
    simd_paths::SetAvx512Vbmi(form.avx512);
}
constexpr Form kPortable{Level::kPortable};

std::vector<Form> VectorForms() {
    std::vector<Form> forms;
    for (Level level : {Level::kSse2, Level::kAvx2})
        if (level <= simd_paths::Supported()) forms.push_back({level});
    if (simd_paths::Avx512VbmiSupported()) forms.push_back({Level::kAvx2, true});
    return forms;
}

class Ast2100Kernels : public ::testing::TestWithParam<Form> {
protected:
    void TearDown() override {
        simd_paths::SetLevel(simd_paths::Supported());
        simd_paths::SetGfni(true);
        simd_paths::SetAvx512Vbmi(true);
    }
};

// Coefficients of test block n, of six kinds by n % 6.
void MakeBlock(int n, std::mt19937& rng, int32_t* d) {
    const int kind = n % 6;
    // Kind 5: every term of one magnitude around the limits of the 16-bit
    // forms (AC terms up to 718, or all up to 2800; pass 1 could wrap from
    // 2877), or random below it, with the signs of one of the 64 Walsh
    // patterns of rows and columns or of the largest sums the transform makes
    // (bit i set: term i negative): those pass 2 multiplies, then values of
    // pass 1.
    static constexpr int32_t kEdges[] = {718, 719, 800, 1000, 2800, 2801, 2900};
    static constexpr uint64_t kLargest[] = {0x8822228888222288, 0x8282282882822828, 0x2882822828828228,
                                            0x2222888822228888, 0x8080000080800000, 0x4040000040400000};
    const int32_t edge = kEdges[n / 6 % 7];
    uint64_t negative = 0;
    if (const int pattern = n / 36 % 70; pattern < 64) {
        for (int i = 0; i < 64; ++i) {
            const int parity = std::popcount(static_cast<unsigned>((i / 8) & pattern)) +
                               std::popcount(static_cast<unsigned>((i % 8) & (pattern >> 3)));
            negative |= static_cast<uint64_t>(parity & 1) << i;
        }
    } else {
        negative = kLargest[pattern - 64];
    }
    for (int i = 0; i < 64; ++i) {
        switch (kind) {
            case 0:  // typical: mostly zero, small values; some blocks in rows or columns 0 to 3
                d[i] = rng() % 4 == 0 && (n % 4 == 0 || (n % 4 != 1 && i < 32) || (n % 4 != 2 && i % 8 < 4))
                           ? static_cast<int32_t>(rng() % 2001) - 1000
                           : 0;
                break;
            case 1:  // one coefficient, often DC or the first row only
                d[i] = i == n / 6 % 64 || (n % 3 == 0 && i < 8) ? static_cast<int32_t>(rng() % 20001) - 10000 : 0;
                break;
            case 2:  // a damaged stream's largest values
                d[i] = static_cast<int32_t>(rng() % 23300001) - 11650000;
                break;
            case 3:  // near the wrap of the range-limit bias
                d[i] = rng() % 2 ? INT32_MAX - static_cast<int32_t>(rng() % 8192)
                                 : INT32_MIN + static_cast<int32_t>(rng() % 8192);
                break;
            case 4:  // anything, half the time in rows 0 to 3 only
                d[i] = n % 12 == 4 && i >= 32 ? 0 : static_cast<int32_t>(rng());
                break;
            default: {
                const int32_t magnitude = n % 4 == 1 ? static_cast<int32_t>(rng() % (edge + 1)) : edge;
                d[i] = (negative >> i & 1) != 0 ? -magnitude : magnitude;
                if (i == 0 && n % 8 == 3) d[i] = static_cast<int32_t>(rng() % 4097) - 2048;  // DC of its own
                break;
            }
        }
    }
}

TEST_P(Ast2100Kernels, IdctEqualsThePortableOne) {
    Take(GetParam());
    std::mt19937 rng(5);
    int32_t d[64];
    uint8_t fast[64], slow[64];
    for (int n = 0; n < 40000; ++n) {
        MakeBlock(n, rng, d);
        ast2100_idct::IDCT_transform(d, fast);
        ast2100_idct::IdctScalar(d, slow);
        ASSERT_EQ(0, std::memcmp(fast, slow, sizeof fast)) << n;
        // The decoder's form, which leaves the unit zero for the next one.
        for (Level level : {GetParam().level, Level::kPortable}) {
            int32_t unit[64];
            std::memcpy(unit, d, sizeof unit);
            ast2100_idct::KernelFor(level)(unit, fast);
            ASSERT_EQ(0, std::memcmp(fast, slow, sizeof fast)) << n;
            for (int32_t v : unit) ASSERT_EQ(v, 0) << n;
        }
    }
}

// Two blocks of every pair of kinds at once: the shortcuts one block allows
// and the other does not must not reach across.
TEST_P(Ast2100Kernels, IdctOfTwoUnitsEqualsThePortableOneOnEach) {
    Take(GetParam());
    const ast2100_idct::PairKernel pair = ast2100_idct::PairKernelFor(GetParam().level);
    if (pair == nullptr) GTEST_SKIP() << "no two-unit form at " << Name(GetParam());
    std::mt19937 rng(6);
    for (int n = 0; n < 40000; ++n) {
        alignas(64) int32_t units[2][64];
        uint8_t fast[2][64], slow[2][64];
        MakeBlock(n, rng, units[0]);
        MakeBlock(n / 6 + n % 6 * 7919 + 1, rng, units[1]);
        for (int b = 0; b < 2; ++b) ast2100_idct::IdctScalar(units[b], slow[b]);
        pair(units[0], fast[0], units[1], fast[1]);
        for (int b = 0; b < 2; ++b) {
            ASSERT_EQ(0, std::memcmp(fast[b], slow[b], sizeof fast[b])) << n << " block " << b;
            for (int32_t v : units[b]) ASSERT_EQ(v, 0) << n << " block " << b;
        }
    }
}

// One block drawn at this level and by the portable loops into frames of
// `length` bytes, stride `stride` pixels, at pixel (x, y).
void ExpectSameBlock(const Form& form, Layout layout, const uint8_t* samples, size_t stride, size_t x, size_t y,
                     size_t length) {
    std::vector<uint8_t> fast(length), slow(length);
    for (size_t i = 0; i < length; ++i) fast[i] = slow[i] = static_cast<uint8_t>(i * 7 + 3);
    Take(form);
    ast2100_colour::ConvertBlock(layout, samples, FrameBuffer(fast.data(), length), x, y, stride);
    Take(kPortable);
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
        Take(GetParam());
        ast2100_colour::ConvertBlock(Layout::k444, s, FrameBuffer(fast.data(), fast.size()), 0, 0, kStride);
        Take(kPortable);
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

// A flat block is filled with one converted pixel: what the conversion of
// its samples draws at this level, also where the frame ends inside it.
TEST_P(Ast2100Kernels, FlatBlockFillEqualsTheConversion) {
    std::mt19937 rng(3);
    uint8_t s[6 * 64];
    for (Layout layout : {Layout::k444, Layout::k420}) {
        const size_t b = layout == Layout::k444 ? 8 : 16;
        const size_t stride = b * 3;
        const size_t whole = stride * b * 2 * 4;
        const size_t start = (b * stride + b) * 4;
        for (int n = 0; n < 300; ++n) {
            const uint8_t yv = static_cast<uint8_t>(rng()), cb = static_cast<uint8_t>(rng()),
                          cr = static_cast<uint8_t>(rng());
            const size_t chroma = layout == Layout::k444 ? 64 : 256;
            std::memset(s, yv, chroma);
            std::memset(s + chroma, cb, 64);
            std::memset(s + chroma + 64, cr, 64);
            for (size_t length : {whole, start, start + 4, start + b * 4 - 4, start + stride * 4 * (b / 2) + 12})
            for (const Form& form : {kPortable, GetParam()}) {
                std::vector<uint8_t> filled(length), drawn(length);
                for (size_t i = 0; i < length; ++i) filled[i] = drawn[i] = static_cast<uint8_t>(i * 13 + n);
                Take(form);
                ast2100_colour::FillBlock(static_cast<int>(b), yv, cb, cr, FrameBuffer(filled.data(), length), b, b,
                                          stride);
                ast2100_colour::ConvertBlock(layout, s, FrameBuffer(drawn.data(), length), b, b, stride);
                ASSERT_EQ(filled, drawn) << b << " " << n << " " << length;
            }
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Levels, Ast2100Kernels, ::testing::ValuesIn(VectorForms()),
                         [](const ::testing::TestParamInfo<Form>& info) { return Name(info.param); });
GTEST_ALLOW_UNINSTANTIATED_PARAMETERIZED_TEST(Ast2100Kernels);

}  // namespace

namespace {

namespace tables = ast2100_tables;

// The decoder's first look-up is the nine-bit code-and-extra-bits table
// widened: for every 11-bit prefix, the entry is the one the nine-bit table
// or the code-by-code path (LengthSymbol, then EXTEND) gives for it, so the
// stream is read the same. Only fits differ: more of them.
TEST(Ast2100Huffman, WideLookUpGivesWhatTheNarrowPathsGive) {
    namespace fc = tables::FastCoef;
    constexpr int kWide = tables::HuffmanTable::kWideBits;
    constexpr int kNarrow = tables::HuffmanTable::kFastBits;
    const tables::HuffmanSet& set = tables::Huffman();
    const std::pair<const tables::HuffmanTable*, bool> all[] = {
        {&set.dc[0], false}, {&set.dc[1], false}, {&set.ac[0], true}, {&set.ac[1], true}};
    for (auto [table, ac] : all) {
        int narrowHits = 0, wideHits = 0;
        for (uint32_t p = 0; p < (1u << kWide); ++p) {
            const uint32_t e = table->wideCoef[p];
            const uint32_t narrow = table->fastCoef[p >> (kWide - kNarrow)];
            if (narrow != 0) {
                ++narrowHits;
                ASSERT_EQ(e, narrow) << p;
                continue;
            }
            // The code-by-code path on the same bits.
            const uint16_t ls = table->LengthSymbol(p << (16 - kWide));
            const int length = ls >> 8;
            const int symbol = ls & 0xFF;
            const int size = ac ? symbol & 15 : symbol;
            const int used = length + (ac && size == 0 ? 0 : size);
            if (used > kWide) {
                ASSERT_EQ(e, 0u) << p;
                continue;
            }
            ++wideHits;
            ASSERT_NE(e, 0u) << p;
            ASSERT_EQ(fc::Length(e), used) << p;
            if (ac && size == 0) {
                ASSERT_EQ(fc::Kind(e), symbol >> 4 == 15 ? fc::kZeroRun : fc::kEndOfBlock) << p;
                continue;
            }
            const int32_t bits = size ? static_cast<int32_t>((p >> (kWide - used)) & ((1u << size) - 1)) : 0;
            const int32_t value = size == 0 ? 0 : bits >= (1 << (size - 1)) ? bits : bits - (1 << size) + 1;
            ASSERT_EQ(fc::Kind(e), fc::kValue) << p;
            ASSERT_EQ(fc::Value(e), value) << p;
            ASSERT_EQ(fc::Run(e), ac ? symbol >> 4 : 0) << p;
        }
        EXPECT_GT(narrowHits, 0);
        EXPECT_GT(wideHits, 0);
    }
}

// The code entries (the other first look-up) give, for every 11-bit prefix,
// the code that the code-by-code path finds there: its length with its
// extra bits, the run and the extra bits, an end of block for a size of 0
// with a run other than 15; codes longer than 11 bits are marked, and only
// AC codes are.
TEST(Ast2100Huffman, CodeEntriesGiveWhatTheCodeByCodePathGives) {
    namespace ce = tables::CodeEntry;
    constexpr int kWide = tables::HuffmanTable::kWideBits;
    const tables::HuffmanSet& set = tables::Huffman();
    const std::pair<const tables::HuffmanTable*, bool> all[] = {
        {&set.dc[0], false}, {&set.dc[1], false}, {&set.ac[0], true}, {&set.ac[1], true}};
    for (auto [table, ac] : all) {
        int longCodes = 0;
        for (uint32_t p = 0; p < (1u << kWide); ++p) {
            const uint32_t e = table->code[p];
            const uint16_t ls = table->LengthSymbol(p << (16 - kWide));
            const int length = ls >> 8;
            const int symbol = ls & 0xFF;
            if (length > kWide) {
                ++longCodes;
                ASSERT_NE(e & ce::kLongCode, 0u) << p;
                continue;
            }
            const int size = ac ? symbol & 15 : symbol;
            const int run = ac ? symbol >> 4 : 0;
            ASSERT_EQ(e & ce::kLongCode, 0u) << p;
            const bool end = ac && size == 0 && run != 15;
            ASSERT_EQ((e & ce::kEnd) != 0, end) << p;
            ASSERT_EQ(ce::Bits(e), length + size) << p;
            ASSERT_EQ(ce::Size(e), size) << p;
            ASSERT_EQ(ce::Run(e), end ? 0 : run) << p;
        }
        EXPECT_EQ(longCodes > 0, ac);
    }
}

}  // namespace

namespace {

// The decoder's multipliers by coefficient number are the natural-order ones
// at the zigzag positions, padding included.
TEST(Ast2100Quant, ZigzagMultipliersFollowTheNaturalOrder) {
    const ast2100_tables::QuantSet& q = ast2100_tables::Quant();
    for (int c = 0; c < 2; ++c)
        for (int level = 0; level < jpeg_tables::kLevels; ++level)
            for (int k = 0; k < 64 + 15; ++k)
                ASSERT_EQ(q.zigzag[c][level][k], q.multiplier[c][level][jpeg_tables::kNaturalOrder[k]])
                    << c << " " << level << " " << k;
}

}  // namespace
