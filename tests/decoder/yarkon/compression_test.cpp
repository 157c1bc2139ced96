/*
 * Checks the run-length and Huffman coders in three ways: hand-built streams with known results,
 * random streams compared with plain reference decoders, and round trips through the encoders.
 * RunRle and RunHuffman place a stream in a guarded buffer, call the decoder and hand back its
 * status with just the bytes it reported, which the case tables and round trips then compare. The
 * RLE table and the RLE random test repeat their streams at three SIMD levels, while the Huffman
 * tests set no level. Random generators have fixed seeds, so a reported round number can be
 * reproduced.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <string>
#include <vector>

#include "GuardedBuffer.h"
#include "ReferenceYarkon.h"
#include "SimdLevel.h"
#include "decoder/SimdPaths.h"
#include "decoder/yarkon/compression.h"

namespace {

using Bytes = std::vector<uint8_t>;

// Packs a string of '0' and '1' (other characters ignored) MSB first, zero-padded.
Bytes Bits(const std::string& text) {
    Bytes out;
    int n = 0;
    for (char c : text) {
        if (c != '0' && c != '1') continue;
        if (n % 8 == 0) out.push_back(0);
        // Bit n lands at position n % 8 counted from the top of the last byte, so "101" gives 0xA0
        // and a ninth digit opens a new byte. Bits not set here keep the zero pushed above, which
        // is the padding that the "codes run out" case counts on.
        if (c == '1') out.back() |= static_cast<uint8_t>(0x80 >> (n % 8));
        ++n;
    }
    return out;
}

// Top bit first, the order in which the tree stores a leaf's symbol: 0x41 becomes "01000001".
std::string SymbolBits(uint8_t s) {
    std::string out;
    for (int k = 7; k >= 0; --k) out += (s >> k) & 1 ? '1' : '0';
    return out;
}

// The parentheses matter: braces would choose the initializer-list constructor, making n an
// element instead of the length.
Bytes Repeat(uint8_t v, size_t n) { return Bytes(n, v); }
// 0, 1, 2, ...: literals that are never the marker 0xAA.
Bytes Ramp(uint8_t n) {
    // This holds for n up to 170, as the highest value written is n - 1. A longer ramp would
    // contain 0xAA and start a token in the middle of the literals.
    Bytes out(n);
    for (uint8_t k = 0; k < n; ++k) out[k] = k;
    return out;
}
Bytes Concat(std::initializer_list<Bytes> parts) {
    Bytes out;
    for (const Bytes& p : parts) out.insert(out.end(), p.begin(), p.end());
    return out;
}

// The output is cut to the count the decoder reported, so what it wrote before stopping early can
// be compared exactly too.
struct Result {
    int status;
    Bytes output;
};

// Input and output both end at a guard page, so neither decoder can step past them unseen.
Result RunRle(const Bytes& stream, unsigned capacity) {
    GuardedBuffer in(stream);
    GuardedBuffer out(capacity);
    unsigned produced = 0;
    // For RLE the capacity is only a ceiling: decoding is complete when the input ends between
    // tokens, however few bytes came out.
    const int status = RLE_Uncompress(in.data(), out.data(), static_cast<unsigned>(stream.size()), capacity, &produced);
    // EXPECT rather than ASSERT, because gtest's fatal assertions return without a value and so
    // need a void function.
    EXPECT_LE(produced, capacity);
    return {status, Bytes(out.data(), out.data() + produced)};
}

// Here outsize is a target, since the codes have no end mark. Decoding is complete once outsize
// bytes are out, even if bits remain, and gives kInputEnded if the codes run out first.
Result RunHuffman(const Bytes& stream, unsigned outsize) {
    GuardedBuffer in(stream);
    GuardedBuffer out(outsize);
    unsigned produced = 0;
    const int status =
        Huffman_Uncompress(in.data(), out.data(), static_cast<unsigned>(stream.size()), outsize, &produced);
    EXPECT_LE(produced, outsize);
    return {status, Bytes(out.data(), out.data() + produced)};
}

struct RleCase {
    const char* name;
    Bytes stream;
    unsigned capacity;
    int status;
    Bytes expected;
};

// The first stream byte sets the marker, here 0xAA, and other bytes are literals. After a marker,
// a count c stands for c + 1 copies. For c from 0 to 2 the marker itself is repeated and no run
// byte follows: AA 02 gives three 0xAA. From 3 to 0x7F a run byte follows: AA 05 42 gives six
// 0x42. With the top bit set, the low seven bits and the next byte form c: 81 00 is 256, so 257
// copies, and FF FF is 32767, so 32768.
TEST(RleUncompress, DecodesTokensAndStopsAtEitherEnd) {
    // A token cut by the end of the input writes nothing, but a run cut by the end of the output
    // writes what fits: one literal and nine of 32768 copies fill ten bytes. In the last two cases
    // 0x12C is 300, so 100 literals and 301 copies need 401 bytes of 400. With 0x12B the 300
    // copies fit exactly, yet the status is still kOutputFull because the second ramp is left
    // unread.
    const RleCase cases[] = {
        {"literal, medium run, literal marker", {0xAA, 0x41, 0xAA, 0x05, 0x42, 0xAA, 0x00}, 64, compression::kComplete,
         Concat({{0x41}, Repeat(0x42, 6), {0xAA}})},
        {"long run c = 256", {0xAA, 0xAA, 0x81, 0x00, 0x43}, 300, compression::kComplete, Repeat(0x43, 257)},
        {"long form with a small count", {0xAA, 0xAA, 0x80, 0x03, 0x43}, 8, compression::kComplete, Repeat(0x43, 4)},
        {"short marker run", {0xAA, 0xAA, 0x02}, 8, compression::kComplete, Repeat(0xAA, 3)},
        {"longest run", {0xAA, 0xAA, 0xFF, 0xFF, 0x43}, 32768, compression::kComplete, Repeat(0x43, 32768)},
        {"marker alone", {0xAA}, 8, compression::kComplete, {}},
        {"empty", {}, 8, compression::kComplete, {}},
        {"cut after the marker", {0xAA, 0x41, 0xAA}, 8, compression::kInputEnded, {0x41}},
        {"cut before the run byte", {0xAA, 0x41, 0xAA, 0x05}, 8, compression::kInputEnded, {0x41}},
        {"cut inside a long count", {0xAA, 0xAA, 0x81}, 8, compression::kInputEnded, {}},
        {"cut before a long run's byte", {0xAA, 0xAA, 0x81, 0x00}, 8, compression::kInputEnded, {}},
        {"run larger than the output", {0xAA, 0x41, 0xAA, 0xFF, 0xFF, 0x43}, 10, compression::kOutputFull,
         Concat({{0x41}, Repeat(0x43, 9)})},
        {"literals beyond the output", {0xAA, 1, 2, 3, 4, 5}, 3, compression::kOutputFull, {1, 2, 3}},
        {"no output room at all", {0xAA, 1}, 0, compression::kOutputFull, {}},
        // Far from both ends, where the vector loops take tokens unchecked.
        {"long run one byte past the output", Concat({{0xAA}, Ramp(100), {0xAA, 0x81, 0x2C, 0x43}, Ramp(100)}), 400,
         compression::kOutputFull, Concat({Ramp(100), Repeat(0x43, 300)})},
        {"long run that just fits", Concat({{0xAA}, Ramp(100), {0xAA, 0x81, 0x2B, 0x43}, Ramp(100)}), 400,
         compression::kOutputFull, Concat({Ramp(100), Repeat(0x43, 300)})},
    };
    // The expected results don't depend on the level, so one table serves all three.
    for (const simd_paths::Level level :
         {simd_paths::Level::kAvx2, simd_paths::Level::kSse2, simd_paths::Level::kPortable}) {
        const LevelScope scope(level);
        for (const RleCase& c : cases) {
            SCOPED_TRACE(c.name);
            // Traces the level in force, which can be lower than the one requested.
            SCOPED_TRACE(static_cast<int>(simd_paths::Current()));
            const Result r = RunRle(c.stream, c.capacity);
            EXPECT_EQ(r.status, c.status);
            EXPECT_EQ(r.output, c.expected);
        }
    }
}

// Pre-order chain: inner nodes each with a leaf (symbol k) first, the last
// inner node with two leaves: `inner` inner nodes and inner + 1 leaves.
std::string ChainTree(unsigned inner) {
    std::string bits;
    // Each inner node adds ten bits: 0 for the node, 1 for its leaf, then eight for the symbol. A
    // code bit of 0 takes the leaf and 1 goes deeper, so symbol k has the code of k ones and a 0.
    for (unsigned k = 0; k < inner; ++k) bits += "0 1" + SymbolBits(static_cast<uint8_t>(k));
    // The casts wrap, so with 256 inner nodes the last leaf is symbol 0 again: trees of more than
    // 256 leaves must repeat symbols.
    bits += "1" + SymbolBits(static_cast<uint8_t>(inner));
    return bits;
}

struct HuffmanCase {
    const char* name;
    Bytes stream;
    unsigned outsize;
    int status;
    Bytes expected;
};

// The vector literal copy of every level, and the plain one, against the
// token-by-token rule: markers at every distance from the last one and from
// both ends, runs cut by the output's end.
TEST(RleUncompress, SameAsByteByByteRuleOnValidCutAndDamagedStreams) {
    std::mt19937 rng(5);
    for (int round = 0; round < 2000; ++round) {
        // The first byte is the marker for the whole stream, and stream[0] is pushed again below
        // to open each token. Random literals may equal it by chance and open tokens as well.
        Bytes stream{static_cast<uint8_t>(rng())};
        const unsigned tokens = rng() % (round % 10 == 0 ? 3000 : 60);
        const unsigned gap = 1 + rng() % 40;  // literals between tokens, about
        for (unsigned t = 0; t < tokens; ++t) {
            for (unsigned k = rng() % (2 * gap); k > 0; --k) stream.push_back(static_cast<uint8_t>(rng()));
            stream.push_back(stream[0]);
            // Forms 0 to 2 write the three kinds of count. Form 3 writes nothing, so whatever byte
            // comes next is taken as the count, or the stream ends right after the marker.
            const unsigned form = rng() % 4;
            if (form == 0) stream.push_back(static_cast<uint8_t>(rng() % 3));
            if (form == 1) stream.insert(stream.end(), {static_cast<uint8_t>(3 + rng() % 125), static_cast<uint8_t>(rng())});
            if (form == 2)
                stream.insert(stream.end(), {static_cast<uint8_t>(0x80 | rng() % 4), static_cast<uint8_t>(rng()),
                                             static_cast<uint8_t>(rng())});
        }
        // At least the marker byte stays. Cuts come every third round and small outputs every
        // fourth, so both meet once in twelve rounds, as in round 10.
        if (round % 3 == 1) stream.resize(1 + rng() % stream.size());
        const unsigned capacity = round % 4 == 2 ? rng() % 2000 : 1u << 16;
        // Computed once per round, so all levels are held to the same answer.
        const yarkon_ref::ReferenceResult want = yarkon_ref::ReferenceRle(stream, capacity);
        // Every level this processor has (SetLevel clamps to it), and the plain loop.
        for (const simd_paths::Level level :
             {simd_paths::Level::kAvx2, simd_paths::Level::kSse2, simd_paths::Level::kPortable}) {
            const LevelScope scope(level);
            const Result got = RunRle(stream, capacity);
            const int at = static_cast<int>(simd_paths::Current());
            ASSERT_EQ(got.status, want.result) << "round " << round << ", level " << at;
            ASSERT_TRUE(got.output == want.out) << "round " << round << ", level " << at;
        }
    }
}

// The stream is a pre-order tree followed at once by the codes, with no alignment between them. A
// 0 bit is an inner node, and a 1 bit is a leaf followed by its eight symbol bits. A0 80 is
// therefore 1, 01000001 and seven padding bits: a lone leaf 0x41, whose code has no bits, so any
// outsize can be filled.
TEST(HuffmanUncompress, DecodesTreesAndCodesWithinBounds) {
    const std::string twoLeaves = "0 1" + SymbolBits(0x41) + " 1" + SymbolBits(0x42);
    // Symbol 254 of the 511-node chain has the code of 254 ones and a 0; 255 is 255 ones.
    const std::string deepCodes = std::string(254, '1') + "0" + std::string(255, '1') + "0";
    // The 241 ones in the last case are chosen to leave no padding: the tree takes 255 * 10 + 9 =
    // 2559 bits, and 2559 + 241 = 2800 is exactly 350 bytes. With padding, a zero bit would end
    // the code and produce a symbol instead of kInputEnded.
    const HuffmanCase cases[] = {
        {"single leaf: a run with no code bits", {0xA0, 0x80}, 5, compression::kComplete, Repeat(0x41, 5)},
        {"two leaves", Bits(twoLeaves + "0110"), 4, compression::kComplete, {0x41, 0x42, 0x42, 0x41}},
        {"outsize 0", Bits(twoLeaves + "0110"), 0, compression::kComplete, {}},
        {"codes run out", Bits(twoLeaves + "0110"), 40, compression::kInputEnded,
         // the one padding bit of the last byte reads as one more 0x41
         {0x41, 0x42, 0x42, 0x41, 0x41}},
        {"tree of 511 nodes, codes of 255 bits", Bits(ChainTree(255) + deepCodes), 3, compression::kComplete,
         {254, 255, 0}},
        {"tree of 513 nodes", Bits(ChainTree(256) + "0"), 1, compression::kTreeRejected, {}},
        {"huge tree of repeated leaves", Bits(ChainTree(1000)), 1, compression::kTreeRejected, {}},
        {"tree cut off inside a symbol", {0xA0}, 1, compression::kTreeRejected, {}},
        {"tree cut off before a subtree", Bits("0 1" + SymbolBits(0x41)), 1, compression::kTreeRejected, {}},
        {"cut inside a long code", Bits(ChainTree(255) + std::string(241, '1')), 1, compression::kInputEnded, {}},
    };
    for (const HuffmanCase& c : cases) {
        SCOPED_TRACE(c.name);
        const Result r = RunHuffman(c.stream, c.outsize);
        EXPECT_EQ(r.status, c.status);
        EXPECT_EQ(r.output, c.expected);
    }
}

// The decoder's table and word-wide reads against the plain rule, bit by
// bit: the tree in pre-order, then one walk from the root per output byte.
using yarkon_ref::ReferenceHuffman;
using yarkon_ref::ReferenceResult;

TEST(HuffmanUncompress, SameAsBitByBitRuleOnValidCutAndDamagedStreams) {
    std::mt19937 rng(23);
    for (int round = 0; round < 3000; ++round) {
        Bytes plain(1 + rng() % 2000);
        // An alphabet of 1 gives a tree that is a single leaf, so such rounds have no code bits at
        // all.
        const unsigned alphabet = 1 + rng() % 256;
        for (uint8_t& b : plain) b = static_cast<uint8_t>(rng() % alphabet);
        Bytes packed(Huffman_CompressBound(static_cast<unsigned>(plain.size())));
        packed.resize(Huffman_Compress(plain.data(), packed.data(), static_cast<unsigned>(plain.size()),
                                       static_cast<unsigned>(packed.size())));
        switch (round % 4) {
            case 1:  // cut anywhere
                packed.resize(packed.empty() ? 0 : rng() % packed.size());
                break;
            case 2:  // bits flipped
                for (int f = 0; f < 4 && !packed.empty(); ++f) packed[rng() % packed.size()] ^= uint8_t(1u << (rng() % 8));
                break;
            case 3:  // noise
                packed.resize(rng() % 300);
                for (uint8_t& b : packed) b = static_cast<uint8_t>(rng());
                break;
            default:
                break;
        }
        // Undamaged streams are asked for exactly their own size; the others get an unrelated one,
        // which may be 0.
        const unsigned outsize = round % 4 == 0 ? static_cast<unsigned>(plain.size()) : static_cast<unsigned>(rng() % 2100);
        const ReferenceResult want = ReferenceHuffman(packed, outsize);
        // One extra byte holds a sentinel just past the allowed output; the last assertion checks
        // that it was not overwritten.
        Bytes out(outsize + 1, 0xEE);
        unsigned produced = 0;
        const int result = Huffman_Uncompress(packed.data(), out.data(), static_cast<unsigned>(packed.size()), outsize,
                                              &produced);
        ASSERT_EQ(result, want.result) << "round " << round;
        // For a rejected tree only the status is compared.
        if (result == compression::kTreeRejected) continue;
        // The lengths must match before the contents are compared over the reference's length.
        ASSERT_EQ(produced, want.out.size()) << "round " << round;
        ASSERT_TRUE(std::equal(want.out.begin(), want.out.end(), out.begin())) << "round " << round;
        ASSERT_EQ(out[outsize], 0xEE) << "round " << round;
    }
}

// Long outputs go through the several-codes-per-look-up loop; its edges are
// the end of the input, the end of the output and codes longer than a look-up.
TEST(HuffmanUncompress, LongStreamsSameAsBitByBitRule) {
    std::mt19937 rng(99);
    auto skewed = [&](size_t n, unsigned alphabet, double decay) {
        // Geometric symbol frequencies give codes from 1 bit to well past a look-up.
        std::vector<double> weights(alphabet);
        // The weights need not add up to 1, as discrete_distribution scales them. A decay of 1.0
        // makes all symbols equally likely.
        for (unsigned s = 0; s < alphabet; ++s) weights[s] = std::pow(decay, s);
        std::discrete_distribution<unsigned> pick(weights.begin(), weights.end());
        Bytes b(n);
        for (uint8_t& v : b) v = static_cast<uint8_t>(pick(rng));
        return b;
    };
    struct Plain {
        const char* name;
        Bytes bytes;
    };
    const Plain plains[] = {
        {"two symbols", skewed(40000, 2, 0.5)},
        {"short codes", skewed(70000, 8, 0.6)},
        {"long codes", skewed(120000, 256, 0.8)},
        {"flat", skewed(100000, 256, 1.0)},
    };
    for (const Plain& plain : plains) {
        const auto size = static_cast<unsigned>(plain.bytes.size());
        Bytes packed(Huffman_CompressBound(size));
        packed.resize(Huffman_Compress(plain.bytes.data(), packed.data(), size, static_cast<unsigned>(packed.size())));
        for (int round = 0; round < 12; ++round) {
            SCOPED_TRACE(std::string(plain.name) + ", round " + std::to_string(round));
            Bytes stream = packed;
            unsigned outsize = size;
            // Twelve rounds run each kind of damage twice, and cases 1 and 3 use the round number
            // to pick a different range the second time.
            switch (round % 6) {
                case 1:  // cut anywhere, the last bytes included
                    stream.resize(round < 6 ? stream.size() - 1 - rng() % 9 : rng() % stream.size());
                    break;
                case 2:  // bits flipped
                    for (int f = 0; f < 8; ++f) stream[rng() % stream.size()] ^= uint8_t(1u << (rng() % 8));
                    break;
                case 3:  // output ends before the codes do, close to either end
                    outsize = round < 6 ? size - 1 - rng() % 40 : 16384 + rng() % 40;
                    break;
                case 4:  // more output asked than coded
                    outsize = size + 1 + rng() % 100;
                    // Padding bits can decode as a few more short codes, so the status is taken
                    // from the reference and not assumed to be kInputEnded.
                    break;
                case 5:  // noise after a sound tree
                    // A tree of 256 leaves takes 2559 bits, or 320 bytes, and even the two-symbol
                    // stream is about 5000 bytes long, so the second half holds only codes.
                    for (size_t i = stream.size() / 2; i < stream.size(); ++i) stream[i] = static_cast<uint8_t>(rng());
                    break;
                default:
                    break;
            }
            const ReferenceResult want = ReferenceHuffman(stream, outsize);
            GuardedBuffer in(stream);
            GuardedBuffer out(outsize);
            unsigned produced = 0;
            const int result =
                Huffman_Uncompress(in.data(), out.data(), static_cast<unsigned>(stream.size()), outsize, &produced);
            ASSERT_EQ(result, want.result);
            ASSERT_EQ(produced, want.out.size());
            ASSERT_TRUE(std::equal(want.out.begin(), want.out.end(), out.data()));
        }
    }
}

TEST(HuffmanUncompress, EmptyInputLeavesOutputUntouched) {
    Bytes out(16, 0x5A);
    // Starts at 99 so that the check for 0 proves the decoder wrote the count.
    unsigned produced = 99;
    const uint8_t in[1] = {0xA0};
    EXPECT_EQ(Huffman_Uncompress(in, out.data(), 0, 16, &produced), compression::kInputEnded);
    EXPECT_EQ(produced, 0u);
    EXPECT_EQ(out, Bytes(16, 0x5A));
}

// Inputs for the round trips, from trivial to adversarial for each coder.
std::vector<std::pair<std::string, Bytes>> Inputs() {
    std::mt19937 rng(12345);
    auto random = [&](size_t n, unsigned alphabet) {
        Bytes b(n);
        for (auto& v : b) v = static_cast<uint8_t>(rng() % alphabet);
        return b;
    };
    std::vector<std::pair<std::string, Bytes>> inputs;
    inputs.push_back({"empty", {}});
    inputs.push_back({"one byte", {0x7F}});
    inputs.push_back({"one zero byte", {0x00}});
    inputs.push_back({"two equal bytes", {0xFF, 0xFF}});
    // What the example streams above decode to.
    inputs.push_back({"example: literal, run, marker", Concat({{0x41}, Repeat(0x42, 6), {0xAA}})});
    inputs.push_back({"example: 257 copies", Repeat(0x43, 257)});
    inputs.push_back({"example: 4 copies", Repeat(0x43, 4)});
    inputs.push_back({"example: two symbols", {0x41, 0x42, 0x42, 0x41}});
    inputs.push_back({"random 300 KB", random(300000, 256)});
    inputs.push_back({"random small alphabet", random(50000, 3)});
    Bytes runs;
    while (runs.size() < 200000) {
        // Lengths can go beyond 32768, the most one token can hold, so the encoder has to split
        // such runs.
        const auto len = 1 + rng() % (rng() % 4 == 0 ? 70000 : 200);
        runs.insert(runs.end(), len, static_cast<uint8_t>(rng() % 4));
    }
    inputs.push_back({"run-heavy", runs});
    // Every byte value equally common, so the marker is common too, in runs of every length.
    Bytes markers;
    for (unsigned len = 1; len <= 260; ++len)
        for (unsigned v = 0; v < 256; v += 51) markers.insert(markers.end(), len, static_cast<uint8_t>(v));
    // Adds every value at least once, so whichever marker the encoder picks also occurs as data
    // and has to be escaped.
    for (unsigned v = 0; v < 256; ++v) markers.insert(markers.end(), 1 + v % 5, static_cast<uint8_t>(v));
    inputs.push_back({"marker-heavy", markers});
    inputs.push_back({"one long run", Bytes(100000, 0x33)});
    // Fibonacci-like counts give the deepest Huffman codes.
    Bytes skewed;
    uint64_t a = 1, b = 1;
    // The counts 1, 1, 2, 3, 5 and so on add up to 196417 bytes. Merging the two rarest groups
    // each time builds a chain, so 25 symbols can reach codes of 24 bits.
    for (unsigned s = 0; s < 25; ++s) {
        skewed.insert(skewed.end(), a, static_cast<uint8_t>(s));
        const uint64_t next = a + b;
        a = b;
        b = next;
    }
    // Shuffling leaves the counts, and so the code lengths, as they are, but mixes long and short
    // codes through the stream.
    std::shuffle(skewed.begin(), skewed.end(), rng);
    inputs.push_back({"skewed counts", skewed});
    return inputs;
}

TEST(CompressionRoundTrip, DecodeOfEncodeIsIdentity) {
    for (const auto& [name, input] : Inputs()) {
        SCOPED_TRACE(name);
        const auto size = static_cast<unsigned>(input.size());
        {
            Bytes packed(RLE_CompressBound(size));
            const unsigned n = RLE_Compress(input.data(), packed.data(), size, static_cast<unsigned>(packed.size()));
            // An encoder returns 0 when it fails, so 0 is accepted only for empty input, which
            // packs to nothing.
            ASSERT_EQ(n == 0, input.empty());
            packed.resize(n);
            const Result r = RunRle(packed, size);
            EXPECT_EQ(r.status, compression::kComplete);
            EXPECT_TRUE(r.output == input);
        }
        {
            Bytes packed(Huffman_CompressBound(size));
            const unsigned n =
                Huffman_Compress(input.data(), packed.data(), size, static_cast<unsigned>(packed.size()));
            ASSERT_EQ(n == 0, input.empty());
            packed.resize(n);
            const Result r = RunHuffman(packed, size);
            // For the empty input this decodes zero bytes to an outsize of 0, which is complete;
            // the same empty stream with an outsize of 16 gives kInputEnded.
            EXPECT_EQ(r.status, compression::kComplete);
            EXPECT_TRUE(r.output == input);
        }
    }
}

TEST(CompressionRoundTrip, EncodersRefuseATooSmallOutput) {
    const Bytes input(1000, 0x41);
    Bytes out(2);
    // Even this best case needs five bytes: the marker, then AA 83 E7 41 in the notation above,
    // where 0x3E7 is 999 for 1000 copies.
    EXPECT_EQ(RLE_Compress(input.data(), out.data(), 1000, 2), 0u);
    Bytes random(1000);
    std::mt19937 rng(7);
    for (auto& v : random) v = static_cast<uint8_t>(rng());
    Bytes small(500);
    // Random bytes need nearly eight bits each, so 1000 of them cannot fit in 500 bytes with
    // either coder.
    EXPECT_EQ(Huffman_Compress(random.data(), small.data(), 1000, 500), 0u);
    EXPECT_EQ(RLE_Compress(random.data(), small.data(), 1000, 500), 0u);
}

}  // namespace
