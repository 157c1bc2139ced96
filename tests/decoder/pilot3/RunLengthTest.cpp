/*
 * Runs the run-length decoder on hand-written chunk streams and on streams made by the encoder.
 * Each hand-written case goes through one parameterized test, which decodes from a given position
 * into an output of a given size, then compares the bytes produced and the read position left
 * behind. The second test packs random bytes with AppendChunks at several chunk sizes and expects
 * them back whole. A stream is a series of chunks, each a 4-byte little-endian count at a multiple
 * of 4, followed by that many coded bytes.
 */
#include "decoder/pilot3/RunLength.h"

#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "GuardedBuffer.h"
#include "encoders/pilot3/Pilot3Encoder.h"

namespace {
using Bytes = std::vector<uint8_t>;

struct ChunkCase {
    // Becomes the end of the test's name, so it must be unique in the list and hold only letters,
    // digits or underscores.
    const char* name;
    Bytes data;
    size_t start;
    size_t room;
    Bytes output;
    size_t next;  // read position afterwards
};

class Pilot3RunLength : public testing::TestWithParam<ChunkCase> {};

TEST_P(Pilot3RunLength, DecodesChunks) {
    const ChunkCase& c = GetParam();
    GuardedBuffer in(c.data);
    GuardedBuffer out(c.room);
    size_t pos = c.start;
    const size_t n = pilot3::RunLengthDecode(in.span(), pos, out.span());
    EXPECT_EQ(Bytes(out.data(), out.data() + n), c.output);
    EXPECT_EQ(pos, c.next);
}

// In FullOutputDropsTheRestOfTheChunk, 0x55 0x09 0x07 asks for ten sevens but only four fit. The
// read position still goes to the chunk's end, 4 + 4 = 8, and the second chunk there is left
// unread.
INSTANTIATE_TEST_SUITE_P(
    Codes, Pilot3RunLength,
    testing::Values(
        ChunkCase{"TripleThenLastByte", {3, 0, 0, 0, 0xAA, 0x41, 0x55}, 0, 64, {0x41, 0x41, 0x41, 0x55}, 7},
        ChunkCase{"EscapedLiteralsAndRun",
                  {7, 0, 0, 0, 0x55, 0x00, 0x55, 0x01, 0x55, 0x04, 0x09},
                  0, 64, {0x55, 0xAA, 9, 9, 9, 9, 9}, 11},
        ChunkCase{"LastByteAAStandsForItself", {1, 0, 0, 0, 0xAA}, 0, 64, {0xAA}, 5},
        ChunkCase{"LongestRun", {3, 0, 0, 0, 0x55, 0xFF, 0x07}, 0, 512, Bytes(256, 0x07), 7},
        ChunkCase{"SecondChunkAtNextMultipleOf4",
                  {5, 0, 0, 0, 1, 2, 3, 4, 5, 0x55, 0xAA, 0x55, 2, 0, 0, 0, 6, 7},
                  0, 64, {1, 2, 3, 4, 5, 6, 7}, 18},
        ChunkCase{"EmptyChunk", {0, 0, 0, 0, 1, 0, 0, 0, 8}, 0, 64, {8}, 9},
        ChunkCase{"StartRoundedUp", {0x55, 0xAA, 0x55, 0xAA, 1, 0, 0, 0, 5}, 1, 64, {5}, 9},
        ChunkCase{"CountBeyondDataEndsAtData", {100, 0, 0, 0, 1, 2, 3}, 0, 64, {1, 2, 3}, 7},
        ChunkCase{"HugeCount", {0xFF, 0xFF, 0xFF, 0xFF, 1, 2}, 0, 64, {1, 2}, 6},
        ChunkCase{"EscapeCutByChunkEndEndsTheChunk",
                  {2, 0, 0, 0, 0x55, 0x05, 0xEE, 0xEE, 1, 0, 0, 0, 9},
                  0, 64, {9}, 13},
        ChunkCase{"RunCutAtTheChunkEndIsNotReadBeyond", {2, 0, 0, 0, 0x55, 0x05}, 0, 64, {}, 6},
        ChunkCase{"CountCut", {1, 0}, 0, 64, {}, 2},
        ChunkCase{"FullOutputDropsTheRestOfTheChunk",
                  {4, 0, 0, 0, 0x55, 0x09, 0x07, 0x01, 1, 0, 0, 0, 2},
                  0, 4, {7, 7, 7, 7}, 8},
        ChunkCase{"FullOutputMidLiterals", {12, 0, 0, 0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12}, 0, 10,
                  {1, 2, 3, 4, 5, 6, 7, 8, 9, 10}, 16}),
    [](const testing::TestParamInfo<ChunkCase>& i) { return std::string(i.param.name); });

// Every kind of byte the encoder meets: long and short runs, the two escape
// values alone and in runs, plain noise; many small chunks and one big one.
TEST(Pilot3RunLength, EncoderOutputDecodesBack) {
    std::mt19937 random(3);
    Bytes bytes;
    for (int block = 0; block < 400; ++block) {
        const uint8_t values[] = {0x55, 0xAA, 0x00, 0xFF, static_cast<uint8_t>(random())};
        const uint8_t v = values[random() % 5];
        // Half the runs may reach 600, beyond the 256 bytes one run code can give, so a long one
        // needs several codes.
        const size_t run = random() % 2 == 0 ? 1 + random() % 4 : 1 + random() % 600;
        bytes.insert(bytes.end(), run, v);
        if (random() % 3 == 0) bytes.push_back(static_cast<uint8_t>(random()));
    }
    for (size_t chunk : {3u, 4u, 7u, 64u, 0x10000u}) {
        Bytes data;
        pilot3_encoder::AppendChunks(data, bytes, chunk);
        GuardedBuffer in(data);
        Bytes out(bytes.size());
        size_t pos = 0;
        ASSERT_EQ(pilot3::RunLengthDecode(in.span(), pos, out), bytes.size()) << chunk;
        EXPECT_EQ(out, bytes) << chunk;
        // The output is full by now, yet the last chunk must still count as read to its end.
        EXPECT_EQ(pos, data.size());
    }
}
}  // namespace
