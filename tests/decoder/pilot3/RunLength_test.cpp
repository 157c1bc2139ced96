/*
 * Checks the run-length decoder against fixed cases, against the encoder, and against ByteAtATime,
 * a plain reference decoder written here. The randomized tests build streams, damage or cut some
 * of them, and demand the same byte count, output and read position from both decoders. They then
 * decode again with RunLengthDecodeSkipping, which must leave a range of the output untouched
 * while still counting it as produced. The last test repeats this for three SIMD settings, passing
 * in the loops chosen under each. The generators have fixed seeds, so the round number in a
 * failure message is enough to find the stream again.
 */
#include "decoder/pilot3/RunLength.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include "GuardedBuffer.h"
#include "SimdLevel.h"
#include "common/ByteReader.h"
#include "decoder/SimdPaths.h"
#include "encoders/pilot3/Pilot3Encoder.h"

namespace {
using Bytes = std::vector<uint8_t>;

struct ChunkCase {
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
    // Goes in as the place to start and comes back as the place reached, so the const case needs a
    // copy.
    size_t pos = c.start;
    const size_t n = pilot3::RunLengthDecode(in.span(), pos, out.span());
    EXPECT_EQ(Bytes(out.data(), out.data() + n), c.output);
    EXPECT_EQ(pos, c.next);
}

// In SecondChunkAtNextMultipleOf4 the first chunk ends at 4 + 5 = 9, so the next count is read at
// 12. The bytes at 9 to 11 are padding and are skipped although they look like escapes. The second
// chunk's data then runs from 16 to 18.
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
        EXPECT_EQ(pos, data.size());
    }
}
// The code a byte at a time, as the table has it: what the word-at-a-time
// decoder must match on any stream, cut or damaged, whatever the room.
size_t ByteAtATime(const Bytes& data, size_t& pos, Bytes& out) {
    size_t n = 0;
    // The room is out.size(). With no room the loop never starts, and pos keeps its value without
    // even being rounded up.
    while (n < out.size()) {
        // Rounds up to a multiple of 4, so 9 becomes 12. The clamp to the data's end keeps the
        // subtraction below from wrapping when pos starts or rounds to beyond it.
        pos = std::min(data.size(), (pos + 3) / 4 * 4);
        // Fewer than four bytes cannot hold a count, so the leftovers are consumed and decoding
        // ends.
        if (data.size() - pos < 4) {
            pos = data.size();
            break;
        }
        const size_t count = LoadLE32(data.data() + pos);
        const size_t start = pos + 4;
        // The count is clipped to the bytes left before it is added, so even 0xFFFFFFFF cannot
        // carry end past the data. A count of 0 gives an empty chunk, and the outer loop moves on.
        const size_t end = start + std::min(count, data.size() - start);
        size_t c = start;
        // Stops at the room, so a run that does not fit is stored in part.
        const auto put = [&](uint8_t v, size_t times) {
            for (size_t t = 0; t < times && n < out.size(); ++t) out[n++] = v;
        };
        while (c < end && n < out.size()) {
            const uint8_t b = data[c];
            // The last byte of a chunk stands for itself even if it is 0x55 or 0xAA. Testing this
            // first also means the branches below can read data[c + 1] without leaving the chunk.
            if (c + 1 == end || (b != 0x55 && b != 0xAA)) {
                put(b, 1);
                c += 1;
            } else if (b == 0xAA) {
                put(data[c + 1], 3);
                c += 2;
            } else if (data[c + 1] < 2) {
                // Counts 0 and 1 are not runs but the escaped forms of the two escape bytes: 0x55
                // 0x00 gives 0x55, and 0x55 0x01 gives 0xAA.
                put(data[c + 1] == 0 ? 0x55 : 0xAA, 1);
                c += 2;
            } else if (end - c < 3) {
                // A run whose value byte lies past the chunk's end produces nothing and ends the
                // chunk. In 0x55 0x05 at the end, two bytes remain where three are needed.
                break;
            } else {
                // The sum is wider than a byte, so 0xFF gives 256 copies instead of wrapping to 0.
                // The smallest count that gets here, 2, gives three.
                put(data[c + 2], data[c + 1] + 1u);
                c += 3;
            }
        }
        // Reached also when the output filled up or a run was cut, so the rest of the chunk is
        // dropped and pos never stops inside one.
        pos = end;
    }
    return n;
}

TEST(Pilot3RunLength, WordAtATimeMatchesByteAtATime) {
    std::mt19937 random(41);
    for (int round = 0; round < 3000; ++round) {
        // Plain stretches, escapes of every kind, runs; chunk counts true, cut or wild.
        Bytes codes;
        const size_t pieces = random() % 60;
        for (size_t i = 0; i < pieces; ++i) {
            switch (random() % 5) {
                // The count byte is 0 to 3, which makes escaped literals and the shortest runs far
                // more common than in the next case.
                case 0: codes.insert(codes.end(), {0x55, static_cast<uint8_t>(random() % 4), static_cast<uint8_t>(random())}); break;
                case 1: codes.insert(codes.end(), {0x55, static_cast<uint8_t>(random()), static_cast<uint8_t>(random())}); break;
                case 2: codes.insert(codes.end(), {0xAA, static_cast<uint8_t>(random())}); break;
                default:
                    // One byte in seven is forced to 0x55, so escapes begin in the middle of plain
                    // stretches and take whatever follows as their count and value.
                    for (size_t k = random() % 20; k > 0; --k) codes.push_back(static_cast<uint8_t>(random() % 7 == 0 ? 0x55 : random()));
            }
        }
        Bytes data;
        // The encoder treats codes as plain bytes to pack, so this stream is well formed until it
        // is damaged below.
        pilot3_encoder::AppendChunks(data, codes, 1 + random() % 40);
        // Half the time the codes are put into chunks as they are instead, so the decoder meets
        // them directly as escapes and runs.
        if (random() % 2 == 0) {
            data.clear();
            for (size_t at = 0; at < codes.size();) {
                while (data.size() % 4 != 0) data.push_back(static_cast<uint8_t>(random()));
                // At least 1, so the loop advances. The cut ignores where codes begin and end,
                // which leaves escapes split across chunks.
                const size_t length = std::min<size_t>(1 + random() % 30, codes.size() - at);
                // One count in eight is random and may be too short or reach over the chunks that
                // follow, while the bytes stored still number length.
                const uint32_t field = random() % 8 == 0 ? static_cast<uint32_t>(random()) : static_cast<uint32_t>(length);
                for (int k = 0; k < 4; ++k) data.push_back(static_cast<uint8_t>(field >> (8 * k)));
                data.insert(data.end(), codes.begin() + static_cast<std::ptrdiff_t>(at),
                            codes.begin() + static_cast<std::ptrdiff_t>(at + length));
                at += length;
            }
        }
        for (int flips = static_cast<int>(random() % 3); flips > 0 && !data.empty(); --flips) {
            // May hit a count as well as a code, which moves every later chunk boundary.
            data[random() % data.size()] = static_cast<uint8_t>(random());
        }
        // Drops at least one byte and may drop them all.
        if (random() % 3 == 0 && !data.empty()) data.resize(random() % data.size());
        const size_t room = random() % 2 == 0 ? random() % 40 : random() % 2000;
        // May lie one past the end of the data. The + 2 also keeps the divisor above zero when the
        // data is empty.
        const size_t start = random() % 4 == 0 ? random() % (data.size() + 2) : 0;

        GuardedBuffer in(data);
        GuardedBuffer out(room);
        size_t pos = start;
        const size_t n = pilot3::RunLengthDecode(in.span(), pos, out.span());
        Bytes expected(room);
        size_t expectedPos = start;
        const size_t expectedN = ByteAtATime(data, expectedPos, expected);
        // Fatal on a mismatch, because n is used below to slice and index expected.
        ASSERT_EQ(n, expectedN) << "round " << round;
        EXPECT_EQ(Bytes(out.data(), out.data() + n), Bytes(expected.begin(), expected.begin() + static_cast<std::ptrdiff_t>(n)))
            << "round " << round;
        EXPECT_EQ(pos, expectedPos) << "round " << round;

        // With a hole anywhere (runs and 8-byte moves across both its edges):
        // the same count and place, the same bytes around it, none stored in it.
        const size_t holeFrom = room == 0 ? 0 : random() % room;
        // Runs from holeFrom, an empty hole, up to room + 7, so a hole may also reach beyond the
        // output's end.
        const size_t holeTo = holeFrom + random() % (room - holeFrom + 8);
        // The fill marks untouched bytes: places in the hole must still hold 0xEE after decoding.
        GuardedBuffer holed(room, 0xEE);
        size_t holedPos = start;
        ASSERT_EQ(pilot3::RunLengthDecodeSkipping(in.span(), holedPos, holed.span(), holeFrom, holeTo), n)
            << "round " << round;
        EXPECT_EQ(holedPos, expectedPos) << "round " << round;
        for (size_t i = 0; i < n; ++i) {
            const bool inHole = i >= holeFrom && i < holeTo;
            ASSERT_EQ(holed.data()[i], inHole ? 0xEE : expected[i]) << "round " << round << ", byte " << i;
        }
    }
}
}  // namespace

namespace {
// Long chunks, where the vector loops take most of the codes: literal
// stretches longer and shorter than their 64 bytes, runs of every length,
// escapes at the chunks' ends, at every level, with and without a hole.
TEST(Pilot3RunLength, EveryLevelMatchesByteAtATimeOnLongChunks) {
    std::mt19937 random(29);
    const struct {
        simd_paths::Level level;
        bool avx512;
    } levels[] = {{simd_paths::Level::kAvx2, true}, {simd_paths::Level::kAvx2, false}, {simd_paths::Level::kPortable, false}};
    for (int round = 0; round < 400; ++round) {
        Bytes codes;
        const size_t pieces = random() % 400;
        for (size_t i = 0; i < pieces; ++i) {
            switch (random() % 6) {
                case 0: codes.insert(codes.end(), {0x55, static_cast<uint8_t>(random() % 4), static_cast<uint8_t>(random())}); break;
                case 1: codes.insert(codes.end(), {0x55, static_cast<uint8_t>(random()), static_cast<uint8_t>(random())}); break;
                case 2: codes.insert(codes.end(), {0xAA, static_cast<uint8_t>(random())}); break;
                case 3:
                    // Values stay below 0x55, so neither escape byte can break the stretch, which
                    // may be up to 149 bytes long.
                    for (size_t k = random() % 150; k > 0; --k) codes.push_back(static_cast<uint8_t>(random() % 0x55));
                    break;
                default:
                    for (size_t k = random() % 12; k > 0; --k) codes.push_back(static_cast<uint8_t>(random() % 9 == 0 ? 0xAA : random()));
            }
        }
        Bytes data;
        // Every stream here comes from the encoder, so broken codes arise only from the flips and
        // the cut below.
        pilot3_encoder::AppendChunks(data, codes, 1 + random() % 3000);
        for (int flips = static_cast<int>(random() % 3); flips > 0 && !data.empty(); --flips) {
            data[random() % data.size()] = static_cast<uint8_t>(random());
        }
        if (random() % 4 == 0 && !data.empty()) data.resize(random() % data.size());
        const size_t room = random() % 3 == 0 ? random() % 600 : random() % 40000;
        const size_t holeFrom = room == 0 ? 0 : random() % room;
        // One hole in three is empty on purpose; the skipping decoder must then store every byte,
        // just like the plain one.
        const size_t holeTo = random() % 3 == 0 ? holeFrom : holeFrom + random() % (room - holeFrom + 8);
        Bytes expected(room);
        size_t expectedPos = 0;
        // The reference does not depend on the level, so one result serves all three.
        const size_t expectedN = ByteAtATime(data, expectedPos, expected);
        GuardedBuffer in(data);
        for (const auto& l : levels) {
            // The level reaches the decoder only through this scope, so it must be in place before
            // the loops are chosen and stay alive while they run.
            const LevelScope scope(l.level, true, l.avx512);
            const pilot3::RunLengthLoops loops = pilot3::ChooseRunLengthLoops();
            const std::string where = "round " + std::to_string(round) + ", level " + std::to_string(int(l.level)) +
                                      (l.avx512 ? " with AVX-512" : "");
            GuardedBuffer out(room);
            size_t pos = 0;
            ASSERT_EQ(pilot3::RunLengthDecode(in.span(), pos, out.span(), loops), expectedN) << where;
            EXPECT_EQ(pos, expectedPos) << where;
            EXPECT_EQ(Bytes(out.data(), out.data() + expectedN),
                      Bytes(expected.begin(), expected.begin() + static_cast<std::ptrdiff_t>(expectedN)))
                << where;
            GuardedBuffer holed(room, 0xEE);
            size_t holedPos = 0;
            // The count includes the bytes that fall in the hole, so it must equal that of the
            // plain decode.
            ASSERT_EQ(pilot3::RunLengthDecodeSkipping(in.span(), holedPos, holed.span(), holeFrom, holeTo, loops),
                      expectedN)
                << where;
            EXPECT_EQ(holedPos, expectedPos) << where;
            for (size_t i = 0; i < expectedN; ++i) {
                const bool inHole = i >= holeFrom && i < holeTo;
                ASSERT_EQ(holed.data()[i], inHole ? 0xEE : expected[i]) << where << ", byte " << i;
            }
        }
    }
}
}  // namespace
