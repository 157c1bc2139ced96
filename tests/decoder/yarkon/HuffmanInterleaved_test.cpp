// The interleaved Huffman decoder against the single-stream one: the same
// result, byte count and bytes whatever the stream, and wherever the further
// decoders start.
#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <string>
#include <vector>

#include "GuardedBuffer.h"
#include "decoder/yarkon/compression.h"

namespace {

using Bytes = std::vector<uint8_t>;

struct Outcome {
    int result;
    Bytes out;
};

bool operator==(const Outcome& a, const Outcome& b) { return a.result == b.result && a.out == b.out; }

std::ostream& operator<<(std::ostream& os, const Outcome& o) {
    return os << "result " << o.result << ", " << o.out.size() << " bytes";
}

// Both the stream and the output end at a guard page.
template <typename Decode>
Outcome Run(const Bytes& stream, unsigned outsize, Decode decode) {
    GuardedBuffer in(stream);
    GuardedBuffer out(outsize);
    unsigned produced = ~0u;
    const int result = decode(in.data(), out.data(), static_cast<unsigned>(stream.size()), outsize, &produced);
    EXPECT_LE(produced, outsize);
    if (result == compression::kTreeRejected) return {result, {}};
    return {result, Bytes(out.data(), out.data() + std::min(produced, outsize))};
}

Outcome Single(const Bytes& stream, unsigned outsize) { return Run(stream, outsize, Huffman_UncompressSingle); }

Outcome Interleaved(const Bytes& stream, unsigned outsize) { return Run(stream, outsize, Huffman_Uncompress); }

Outcome From(const Bytes& stream, unsigned outsize, std::vector<uint64_t> starts) {
    return Run(stream, outsize, [&](const unsigned char* in, unsigned char* out, unsigned insize, unsigned n,
                                    unsigned* produced) {
        return compression::HuffmanUncompressFrom(in, out, insize, n, produced, starts);
    });
}

Bytes Pack(const Bytes& plain) {
    Bytes packed(Huffman_CompressBound(static_cast<unsigned>(plain.size())));
    packed.resize(Huffman_Compress(plain.data(), packed.data(), static_cast<unsigned>(plain.size()),
                                   static_cast<unsigned>(packed.size())));
    return packed;
}

// Symbols with geometric frequencies: codes from 1 bit to past both look-ups.
Bytes Skewed(std::mt19937& rng, size_t n, unsigned alphabet, double decay) {
    std::vector<double> weights(alphabet);
    for (unsigned s = 0; s < alphabet; ++s) weights[s] = std::pow(decay, s);
    std::discrete_distribution<unsigned> pick(weights.begin(), weights.end());
    Bytes b(n);
    for (uint8_t& v : b) v = static_cast<uint8_t>(pick(rng));
    return b;
}

// Outputs long enough for Huffman_Uncompress to interleave on its own.
TEST(HuffmanInterleaved, SameAsSingleStreamOnSoundDamagedAndCutStreams) {
    std::mt19937 rng(2020);
    struct Plain {
        const char* name;
        Bytes bytes;
    };
    Bytes screen(300000);
    // 16-bit pixels of a screen: long flat runs, then a noisy area.
    for (size_t i = 0; i < screen.size(); i += 2) {
        const uint16_t v = i < 200000 ? 0x2D6B : static_cast<uint16_t>(rng() & 0x7FFF);
        screen[i] = static_cast<uint8_t>(v);
        screen[i + 1] = static_cast<uint8_t>(v >> 8);
    }
    const Plain plains[] = {
        {"screen", screen},
        {"short codes", Skewed(rng, 400000, 8, 0.6)},
        {"long codes", Skewed(rng, 200000, 256, 0.9)},
        // Every code 8 bits long: decoders started off a code boundary never meet.
        {"flat", Skewed(rng, 150000, 256, 1.0)},
    };
    for (const Plain& plain : plains) {
        const Bytes packed = Pack(plain.bytes);
        const auto size = static_cast<unsigned>(plain.bytes.size());
        for (int round = 0; round < 8; ++round) {
            SCOPED_TRACE(std::string(plain.name) + ", round " + std::to_string(round));
            Bytes stream = packed;
            unsigned outsize = size;
            switch (round) {
                case 1:  // cut in the last bytes
                    stream.resize(stream.size() - 1 - rng() % 9);
                    break;
                case 2:  // cut in the middle
                    stream.resize(stream.size() / 2 + rng() % 1000);
                    break;
                case 3:  // bits flipped all over
                    for (int f = 0; f < 16; ++f) stream[rng() % stream.size()] ^= uint8_t(1u << (rng() % 8));
                    break;
                case 4:  // the output ends before the codes do
                    outsize = size / 2 + rng() % 1000;
                    break;
                case 5:  // more output asked than coded
                    outsize = size + 1 + rng() % 100;
                    break;
                case 6:  // noise after a sound tree
                    for (size_t i = stream.size() / 3; i < stream.size(); ++i) stream[i] = static_cast<uint8_t>(rng());
                    break;
                case 7:  // noise in one quarter only
                    for (size_t i = stream.size() / 2; i < stream.size() * 3 / 4; ++i) {
                        stream[i] = static_cast<uint8_t>(rng());
                    }
                    break;
                default:
                    break;
            }
            const Outcome want = Single(stream, outsize);
            ASSERT_EQ(Interleaved(stream, outsize), want);
            if (round == 0) {
                ASSERT_EQ(want.out, plain.bytes);
            }
        }
    }
}

TEST(HuffmanInterleaved, SameAsSingleStreamOnNoiseAllOnesAndEmptyStreams) {
    std::mt19937 rng(77);
    Bytes noise(200000);
    for (uint8_t& b : noise) b = static_cast<uint8_t>(rng());
    // A noise stream whose tree is sound: two leaves, then random codes.
    Bytes twoLeaves = noise;
    twoLeaves[0] = 0x20;  // 0 1 0000000 ... the tree 0, 1 + symbol, 1 + symbol
    twoLeaves[1] = 0x10;
    twoLeaves[2] = 0x08;
    const struct {
        const char* name;
        Bytes stream;
        unsigned outsize;
    } cases[] = {
        {"noise", noise, 1u << 20},
        {"noise, sound tree", twoLeaves, 1u << 20},
        {"all ones", Bytes(200000, 0xFF), 1u << 20},
        {"all zeros", Bytes(200000, 0x00), 1u << 20},
        {"empty", Bytes(), 1u << 20},
        {"empty, no output", Bytes(), 0},
        {"no output", noise, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const Outcome want = Single(c.stream, c.outsize);
        EXPECT_EQ(Interleaved(c.stream, c.outsize), want);
        EXPECT_EQ(From(c.stream, c.outsize, {1000, 50000, 700000}), want);
    }
}

// Short streams with further decoders started at every bit, the tree's bits,
// the first code and the very end included.
TEST(HuffmanInterleaved, SameAsSingleStreamAtEverySplitPoint) {
    std::mt19937 rng(5);
    const Bytes plains[] = {
        Skewed(rng, 300, 6, 0.5),
        Skewed(rng, 200, 256, 0.9),
        Skewed(rng, 120, 256, 1.0),
    };
    for (const Bytes& plain : plains) {
        const Bytes packed = Pack(plain);
        Bytes cut = packed;
        cut.resize(cut.size() * 2 / 3);
        Bytes flipped = packed;
        flipped[flipped.size() / 2] ^= 0x10;
        const auto size = static_cast<unsigned>(plain.size());
        for (const Bytes* stream : std::initializer_list<const Bytes*>{&packed, &cut, &flipped}) {
            const uint64_t bits = uint64_t{stream->size()} * 8;
            const Outcome want = Single(*stream, size);
            for (uint64_t p = 0; p <= bits + 8; ++p) {
                SCOPED_TRACE("start " + std::to_string(p) + " of " + std::to_string(bits));
                ASSERT_EQ(From(*stream, size, {p}), want);
                // Three at once: the same place twice, and out of order.
                ASSERT_EQ(From(*stream, size, {p, bits - p / 2, p}), want);
            }
        }
    }
}

}  // namespace
