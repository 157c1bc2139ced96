/*
 * Feeds the decoder payloads built by hand or by the encoder and checks the result, the update
 * list and the frame. Small byte builders assemble tile lists, Decode runs one payload, and Check
 * compares the outcome with a Frame on which the case has painted what it expects. Both frames
 * start as sentinel bytes, so a pixel drawn in excess shows as well as a missing one. Round trips
 * then compare encoded images with their converted pixels, while the random damage at the end
 * checks only that decoding returns 0 or 1 without a fault.
 */
#include "decoder/yarkon/YarkonVideoDecoder.h"

#include <gtest/gtest.h>

#include <array>
#include <functional>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "DecoderInfo.h"
#include "DecoderRun.h"
#include "common/ErrMsg.h"
#include "decoder/yarkon/YarkonFormat.h"
#include "encoders/yarkon/YarkonEncoder.h"

// Found by argument lookup, so outside the anonymous namespace.
static bool operator==(const UpdateBlock& a, const UpdateBlock& b) {
    return a.x == b.x && a.y == b.y && a.width == b.width && a.height == b.height;
}
// gtest calls this to show a block in a failure message.
static void PrintTo(const UpdateBlock& b, std::ostream* os) {
    *os << "{" << b.x << "," << b.y << "," << b.width << "," << b.height << "}";
}

namespace {

using Bytes = std::vector<uint8_t>;
using Pixel = std::array<uint8_t, 4>;

// The expected frame and the run's frame share this fill, so a pixel that neither side draws
// compares equal.
constexpr uint8_t kSentinel = decoder_run::kUntouched;
// A frame pixel is a zero byte, then blue, green and red. Each five-bit channel sits in the top
// bits of its byte, so a full 31 becomes 31 << 3 = 0xF8.
constexpr Pixel kBlack{0, 0, 0, 0};
constexpr Pixel kBlue{0, 0xF8, 0, 0};
constexpr Pixel kGreen{0, 0, 0xF8, 0};
constexpr Pixel kRed{0, 0, 0, 0xF8};
// Payload colours hold blue in bits 0 to 4, green in bits 5 to 9 and red in bits 10 to 14.
constexpr uint16_t kBlue16 = 0x001F;
constexpr uint16_t kGreen16 = 0x03E0;
constexpr uint16_t kRed16 = 0x7C00;


Bytes Concat(std::initializer_list<Bytes> parts) {
    Bytes out;
    for (const Bytes& p : parts) out.insert(out.end(), p.begin(), p.end());
    return out;
}
// Colours go into the payload low byte first, counts and lengths high byte first: LE(0x7C00) is 00
// 7C, BE16(3) is 00 03.
Bytes LE(uint16_t v) { return {static_cast<uint8_t>(v), static_cast<uint8_t>(v >> 8)}; }
Bytes BE16(uint16_t v) { return {static_cast<uint8_t>(v >> 8), static_cast<uint8_t>(v)}; }
Bytes BE32(uint32_t v) {
    return {static_cast<uint8_t>(v >> 24), static_cast<uint8_t>(v >> 16), static_cast<uint8_t>(v >> 8),
            static_cast<uint8_t>(v)};
}
// Header of a tile list with `count` tiles.
Bytes ListHeader(uint16_t count, uint8_t kind = 1) { return Concat({{kind}, BE16(count), BE32(0)}); }
// The length comes from the data, so these records agree with themselves; a case about a wrong
// length writes the record header by hand.
Bytes Record(uint8_t column, uint8_t row, const Bytes& data) {
    return Concat({{column, row}, BE16(static_cast<uint16_t>(data.size())), data});
}
// Kind 1 by default, so that the update list names the tile; with kind 0 the list holds just the
// full-screen mark.
Bytes OneTile(uint8_t column, uint8_t row, const Bytes& data, uint8_t kind = 1) {
    return Concat({ListHeader(1, kind), Record(column, row, data)});
}
// 256 pixels whose value is their index, so place and order both show.
Bytes RawTileOfIndices(size_t pixelBytes = yarkon::kRawTileBytes) {
    Bytes out{yarkon::kRaw};
    // Even offsets carry the low byte i / 2 and odd ones the high byte 0, so pixel 5 is 05 00. A
    // smaller pixelBytes makes a tile that is cut short, inside a pixel if the number is odd.
    for (size_t i = 0; i < pixelBytes; ++i) out.push_back(i % 2 == 0 ? static_cast<uint8_t>(i / 2) : 0);
    return out;
}
// The frame bytes for a pixel of value i: blue from the low five bits, green from the bits above.
// For i = 37 that is blue 5 << 3 = 0x28 and green 1 << 3 = 0x08.
Pixel IndexPixel(unsigned i) { return {0, static_cast<uint8_t>((i & 31) << 3), static_cast<uint8_t>((i >> 5) << 3), 0}; }

// What the frame should hold: starts as untouched sentinel bytes.
class Frame {
public:
    Frame(unsigned width, unsigned height, size_t capacity) : width_(width), height_(height), bytes_(capacity, kSentinel) {}
    // Clips as the decoder is expected to, so a case can paint whole tiles and leave the cutting
    // at the edges to this method.
    void Set(unsigned x, unsigned y, Pixel p) {
        if (x >= width_ || y >= height_) return;
        const size_t offset = (size_t{y} * width_ + x) * 4;
        // A pixel needs all four of its bytes within the capacity. With 64 * 4 + 6 bytes at width
        // 64, row 0 fits and so does pixel (0, 1) at byte 256, but pixel (1, 1) would end at byte
        // 264 and is dropped.
        if (offset + 4 <= bytes_.size()) std::copy(p.begin(), p.end(), bytes_.begin() + static_cast<long>(offset));
    }
    void Fill(unsigned x, unsigned y, unsigned w, unsigned h, Pixel p) {
        for (unsigned r = 0; r < h; ++r)
            for (unsigned c = 0; c < w; ++c) Set(x + c, y + r, p);
    }
    const Bytes& bytes() const { return bytes_; }

private:
    unsigned width_;
    unsigned height_;
    Bytes bytes_;
};

struct Outcome {
    int result;
    Bytes frame;
    std::vector<UpdateBlock> updates;
};

// Payload and frame both end at a guard page: a read past the payload or a
// write past the frame's capacity faults.
Outcome Decode(const Bytes& payload, int16_t width, int16_t height, size_t capacity = 0) {
    // Zero stands for a frame that just fits the rectangle, so a caller that wants a smaller one
    // has to pass at least 1.
    if (capacity == 0) capacity = size_t(width) * height * 4;
    decoder_run::DecodeRun<YarkonVideoDecoder> run(ScreenInfo(encoding::kYarkon, width, height), capacity);
    const int result = run.Decode(payload);
    return {result, run.Frame(), run.Updates()};
}

using Painter = std::function<void(Frame&)>;
// A full-screen update is a single entry with the mark in place of column and row, whichever tiles
// were drawn.
const std::vector<UpdateBlock> kFullScreen{{kFullScreenMark, kFullScreenMark, 16, 16}};

// One payload and what must come of it. An empty paint means that no byte of the frame may change,
// and a capacity of 0 means a frame that just fits. The members with defaults come last so that
// the cases can leave them out.
struct Case {
    const char* name;
    Bytes payload;
    int result;
    std::vector<UpdateBlock> updates;
    Painter paint;
    int16_t width = 64;
    int16_t height = 64;
    size_t capacity = 0;
};

// The expected frame gets the same width, height and capacity as the real one, so both are clipped
// alike. The checks do not stop at the first difference: a wrong result still shows whether the
// updates and pixels were right.
void Check(const Case& c) {
    SCOPED_TRACE(c.name);
    const size_t capacity = c.capacity ? c.capacity : size_t(c.width) * c.height * 4;
    const Outcome out = Decode(c.payload, c.width, c.height, capacity);
    Frame expected(static_cast<unsigned>(c.width), static_cast<unsigned>(c.height), capacity);
    if (c.paint) c.paint(expected);
    EXPECT_EQ(out.result, c.result);
    EXPECT_EQ(out.updates, c.updates);
    // Compared as a bool, so that a failure prints this short text and not the bytes of two
    // frames.
    EXPECT_TRUE(out.frame == expected.bytes()) << "frame differs";
}

TEST(YarkonDecoder, ExamplePayloads) {
    const Bytes exampleTile{2, 0x1F, 0x00};
    // The first payload reads: kind 1, tile count 1, four header bytes, column 2, row 3, length 3,
    // flags 2 for a background, and colour 0x001F. Column 2 and row 3 put the blue tile at pixel
    // (32, 48). The second differs in the kind byte alone, so its pixels are the same and only the
    // update list changes.
    const Case cases[] = {
        {"one tile with a background", {1, 0, 1, 0, 0, 0, 0, 2, 3, 0, 3, 2, 0x1F, 0x00}, 1, {{2, 3, 16, 16}},
         [](Frame& f) { f.Fill(32, 48, 16, 16, kBlue); }},
        {"the same as a full-screen update", {0, 0, 1, 0, 0, 0, 0, 2, 3, 0, 3, 2, 0x1F, 0x00}, 1, kFullScreen,
         [](Frame& f) { f.Fill(32, 48, 16, 16, kBlue); }},
        {"subrectangle without colours is black", OneTile(0, 0, {8, 1, 0x21, 0x10}), 1, {{0, 0, 16, 16}},
         [](Frame& f) { f.Fill(0, 0, 16, 16, kBlack); }},
        {"coloured subrectangle covers the tile", OneTile(0, 0, Concat({{0x1A}, LE(kRed16), {1}, LE(kGreen16), {0x00, 0xFF}})),
         1, {{0, 0, 16, 16}}, [](Frame& f) { f.Fill(0, 0, 16, 16, kGreen); }},
        {"raw tile row by row", OneTile(1, 0, RawTileOfIndices()), 1, {{1, 0, 16, 16}},
         [](Frame& f) {
             // The tile begins at x = 16 and its pixels run along the rows, so index 17 belongs at
             // (17, 1).
             for (unsigned i = 0; i < 256; ++i) f.Set(16 + i % 16, i / 16, IndexPixel(i));
         }},
        {"background does not carry over to the next tile",
         Concat({ListHeader(2), Record(0, 0, Concat({{2}, LE(kRed16)})), Record(1, 0, {0})}), 1,
         {{0, 0, 16, 16}, {1, 0, 16, 16}},
         [](Frame& f) {
             // The second record has flags 0 and names no colour; a background kept from the first
             // would make it red as well.
             f.Fill(0, 0, 16, 16, kRed);
             f.Fill(16, 0, 16, 16, kBlack);
         }},
    };
    for (const Case& c : cases) Check(c);
}

TEST(YarkonDecoder, PixelRule) {
    // Channels move up by three bits and bit 15 is dropped. 0x1234 splits into red 4, green 17 and
    // blue 20, which gives 0x20, 0x88 and 0xA0.
    const std::vector<std::pair<uint16_t, Pixel>> rule = {
        {0x001F, {0, 0xF8, 0, 0}}, {0x03E0, {0, 0, 0xF8, 0}}, {0x7C00, {0, 0, 0, 0xF8}}, {0x8000, {0, 0, 0, 0}},
        {0x0421, {0, 8, 8, 8}},    {0xFFFF, {0, 0xF8, 0xF8, 0xF8}}, {0x1234, {0, 0xA0, 0x88, 0x20}},
    };
    Bytes tile{yarkon::kRaw};
    for (auto& [v, p] : rule) tile = Concat({tile, LE(v)});
    // Filled up to a whole raw tile, so that the payload is a sound one. The frame is one tile
    // wide and the colours stay within row 0, so pixel i starts at byte 4 * i.
    tile.resize(1 + yarkon::kRawTileBytes, 0);
    const Outcome out = Decode(OneTile(0, 0, tile), 16, 16);
    for (size_t i = 0; i < rule.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(Pixel({out.frame[4 * i], out.frame[4 * i + 1], out.frame[4 * i + 2], out.frame[4 * i + 3]}),
                  rule[i].second);
    }
}

TEST(YarkonDecoder, HextileFlags) {
    // One tile at column 1, row 1 of a 48 x 48 frame: its neighbours show any overreach.
    struct FlagCase {
        const char* name;
        Bytes data;
        std::function<void(Frame&)> paint;  // in tile coordinates, through Fill at (16, 16)
    };
    // Moves tile coordinates to the tile at column 1, row 1. The painters below hold it by
    // reference, so it has to outlive the cases.
    auto tile = [](Frame& f, unsigned x, unsigned y, unsigned w, unsigned h, Pixel p) { f.Fill(16 + x, 16 + y, w, h, p); };
    // In the flag byte 1 is raw, 2 background, 4 foreground, 8 subrectangles and 0x10 colours of
    // their own. The data follow in that order: background, foreground, count, then for each
    // subrectangle its colour if flagged, its position and its size. So 0x0E is followed by two
    // colours, a count and two-byte records, while 0x1A has one colour, a count and four-byte
    // records.
    const FlagCase cases[] = {
        {"no flags: black", {0}, [&](Frame& f) { tile(f, 0, 0, 16, 16, kBlack); }},
        {"background", Concat({{2}, LE(kBlue16)}), [&](Frame& f) { tile(f, 0, 0, 16, 16, kBlue); }},
        {"foreground alone draws nothing", Concat({{6}, LE(kRed16), LE(kGreen16)}),
         [&](Frame& f) { tile(f, 0, 0, 16, 16, kRed); }},
        {"plain subrectangles take the foreground",
         Concat({{0x0E}, LE(kRed16), LE(kGreen16), {2, 0x00, 0x00, 0xFF, 0x00}}),
         [&](Frame& f) {
             // Size 0x00 means 1 x 1, as both nibbles are stored less one; positions 0x00 and 0xFF
             // are opposite corners of the tile.
             tile(f, 0, 0, 16, 16, kRed);
             tile(f, 0, 0, 1, 1, kGreen);
             tile(f, 15, 15, 1, 1, kGreen);
         }},
        {"plain subrectangles without a foreground are black", Concat({{0x0A}, LE(kBlue16), {1, 0x44, 0x77}}),
         [&](Frame& f) {
             // Position 0x44 is (4, 4) and size 0x77 is 8 x 8. With no foreground given, the
             // colour is 0.
             tile(f, 0, 0, 16, 16, kBlue);
             tile(f, 4, 4, 8, 8, kBlack);
         }},
        {"coloured subrectangles",
         Concat({{0x1A}, LE(kBlue16), {2}, LE(kRed16), {0x00, 0xF0}, LE(kGreen16), {0x0F, 0xF0}}),
         [&](Frame& f) {
             // Size 0xF0 is 16 wide and 1 high, and position 0x0F is column 0, row 15. Swapped
             // nibbles would turn these stripes into columns, so the case settles their order.
             tile(f, 0, 0, 16, 16, kBlue);
             tile(f, 0, 0, 16, 1, kRed);
             tile(f, 0, 15, 16, 1, kGreen);
         }},
        {"coloured subrectangles ignore the foreground",
         Concat({{0x1E}, LE(kBlue16), LE(kGreen16), {1}, LE(kRed16), {0x11, 0x11}}),
         [&](Frame& f) {
             // The unused foreground still takes up two bytes and has to be read past; otherwise
             // its first byte would be taken for the count.
             tile(f, 0, 0, 16, 16, kBlue);
             tile(f, 1, 1, 2, 2, kRed);
         }},
        {"zero subrectangles", Concat({{0x0A}, LE(kBlue16), {0}}), [&](Frame& f) { tile(f, 0, 0, 16, 16, kBlue); }},
        {"raw wins over every other bit",
         [] {
             // 0x1F sets raw and the four other flags together. The pixels still follow the flag
             // byte directly, with no colours or count in between.
             Bytes raw = RawTileOfIndices();
             raw[0] = 0x1F;
             return raw;
         }(),
         [&](Frame& f) {
             for (unsigned i = 0; i < 256; ++i) tile(f, i % 16, i / 16, 1, 1, IndexPixel(i));
         }},
        {"subrectangle past the tile's edge, inside the frame: drawn where it falls",
         Concat({{0x0E}, LE(kBlue16), LE(kGreen16), {1, 0xCC, 0xFF}}),
         [&](Frame& f) {
             // Position 0xCC is (12, 12) and size 0xFF is 16 x 16, so the last pixel drawn is at
             // 16 + 12 + 15 = 43, inside the 48 x 48 frame.
             tile(f, 0, 0, 16, 16, kBlue);
             tile(f, 12, 12, 16, 16, kGreen);
         }},
    };
    for (const FlagCase& c : cases) Check({c.name, OneTile(1, 1, c.data), 1, {{1, 1, 16, 16}}, c.paint, 48, 48});
}

// A subrectangle reaching out of its tile: drawn where it falls while inside
// the frame, cut only at the frame's edges, for tiles wholly in the frame and
// tiles the frame's edge cuts.
TEST(YarkonDecoder, HextileSubrectangleSpillsPastItsTile) {
    // Here column and row place the tile, position and size are the packed bytes of its one
    // subrectangle, and the frame's size decides where the drawing is cut.
    struct SpillCase {
        const char* name;
        uint8_t column, row;
        uint8_t position, size;
        int16_t frameWidth, frameHeight;
        std::function<void(Frame&)> paint;
    };
    const SpillCase cases[] = {
        {"right and down, inside the frame", 0, 0, 0xAA, 0xFF, 48, 48,
         [](Frame& f) {
             f.Fill(0, 0, 16, 16, kBlue);
             f.Fill(10, 10, 16, 16, kGreen);
         }},
        {"right only, narrow", 1, 0, 0xF0, 0x30, 48, 48,
         [](Frame& f) {
             // Position 0xF0 is the tile's last column, pixel 31 of the frame, and size 0x30 is 4
             // x 1, so three of the four pixels lie in the next tile.
             f.Fill(16, 0, 16, 16, kBlue);
             f.Fill(31, 0, 4, 1, kGreen);
         }},
        {"past the frame's right and bottom edges: cut there", 1, 1, 0xAA, 0xFF, 40, 36,
         [](Frame& f) {
             // The subrectangle starts at 16 + 10 = 26 both ways, which leaves 40 - 26 = 14
             // columns and 36 - 26 = 10 rows of its 16 x 16.
             f.Fill(16, 16, 16, 16, kBlue);
             f.Fill(26, 26, 14, 10, kGreen);
         }},
        {"tile cut by the frame, spill cut too", 1, 1, 0x44, 0xFF, 24, 40,
         [](Frame& f) {
             // A frame 24 wide keeps 8 columns of the tile. From (20, 20) the subrectangle keeps 4
             // columns but its full 16 rows, as 20 + 16 = 36 is within the height of 40.
             f.Fill(16, 16, 8, 16, kBlue);
             f.Fill(20, 20, 4, 16, kGreen);
         }},
    };
    for (const SpillCase& c : cases) {
        const Bytes tile = Concat({{0x0E}, LE(kBlue16), LE(kGreen16), {1, c.position, c.size}});
        Check({c.name, OneTile(c.column, c.row, tile), 1, {{c.column, c.row, 16, 16}}, c.paint, c.frameWidth,
               c.frameHeight});
    }
}

TEST(YarkonDecoder, KindByteZeroMarksAFullScreenUpdate) {
    const Bytes tile = Concat({{2}, LE(kBlue16)});
    const auto blue = [](Frame& f) { f.Fill(0, 16, 16, 16, kBlue); };
    // Kind 0x80 shows that the whole byte counts and not just its low bits. In the compressed
    // cases the kind byte lies inside the unpacked list, since the payload's own first byte names
    // the compression.
    const Case cases[] = {
        {"kind 0", OneTile(0, 1, tile, 0), 1, kFullScreen, blue},
        {"kind 1", OneTile(0, 1, tile, 1), 1, {{0, 1, 16, 16}}, blue},
        {"kind 0x80", OneTile(0, 1, tile, 0x80), 1, {{0, 1, 16, 16}}, blue},
        {"kind 0 without tiles", ListHeader(0, 0), 1, kFullScreen, nullptr},
        {"kind 1 without tiles", ListHeader(0, 1), 1, {}, nullptr},
        {"kind 0, RLE", yarkonenc::WrapPayload(OneTile(0, 1, tile, 0), yarkonenc::Compression::Rle), 1, kFullScreen,
         blue},
        {"kind 0, Huffman", yarkonenc::WrapPayload(OneTile(0, 1, tile, 0), yarkonenc::Compression::Huffman), 1,
         kFullScreen, blue},
    };
    for (const Case& c : cases) Check(c);
}

TEST(YarkonDecoder, OneByOneRectangleThrowsBeforeReadingThePayload) {
    Decodeinfo info;
    info.width = 1;
    info.height = 1;
    std::vector<uint8_t> frame(4, kSentinel);
    YarkonVideoDecoder decoder(info, nullptr, frame.data(), frame.size());
    // A length is announced although the test hands over no payload bytes, so the exception has to
    // come before any read.
    decoder.payloadLength = 100;
    UpdateBlocks_t updates;
    try {
        decoder.Decode(updates);
        // Reached only if Decode returns normally.
        FAIL() << "no ErrMsg";
    } catch (const ErrMsg& e) {
        EXPECT_EQ(e.code, -3);
        EXPECT_STREQ(e.reason, "Not Support Multi-Session!\n");
    }
    EXPECT_EQ(frame, Bytes(4, kSentinel));

    // One pixel wide or high is not the multi-session mark.
    Check({"1 x 2", OneTile(0, 0, Concat({{2}, LE(kBlue16)})), 1, {{0, 0, 16, 16}},
           [](Frame& f) { f.Fill(0, 0, 1, 2, kBlue); }, 1, 2});
}

TEST(YarkonDecoder, CompressedPayloadsDrawLikeThePlainList) {
    // One flat tile, one raw tile and one with a coloured subrectangle, so each way of coding a
    // tile passes through both compressions.
    const Bytes list = Concat({ListHeader(3), Record(0, 0, Concat({{2}, LE(kRed16)})), Record(3, 3, RawTileOfIndices()),
                               Record(1, 2, Concat({{0x1A}, LE(kBlue16), {1}, LE(kGreen16), {0x00, 0xFF}}))});
    const Outcome plain = Decode(list, 64, 64);
    // The plain list is the yardstick, so it has to decode well first; otherwise two equal
    // failures would pass for agreement.
    ASSERT_EQ(plain.result, 1);
    for (auto compression : {yarkonenc::Compression::Rle, yarkonenc::Compression::Huffman}) {
        const Outcome packed = Decode(yarkonenc::WrapPayload(list, compression), 64, 64);
        EXPECT_EQ(packed.result, 1);
        EXPECT_EQ(packed.updates, plain.updates);
        EXPECT_TRUE(packed.frame == plain.frame);
    }
    // A run-length stream written by hand: the list of the first example.
    const Bytes rle{0xAA, 1, 0, 1, 0xAA, 0x03, 0, 2, 3, 0, 3, 2, 0x1F, 0x00};
    // 254 marks a run-length payload. AA is the marker and AA 03 00 is a run of 3 + 1 zeros, the
    // four header bytes; the other bytes stand for themselves. Packed and unpacked lists happen to
    // be 14 bytes each, and both lengths go before the stream.
    const Outcome handmade = Decode(Concat({{254}, BE32(static_cast<uint32_t>(rle.size())), BE32(14), rle}), 64, 64);
    EXPECT_EQ(handmade.result, 1);
    EXPECT_EQ(handmade.updates, (std::vector<UpdateBlock>{{2, 3, 16, 16}}));
    EXPECT_TRUE(handmade.frame == Decode({1, 0, 1, 0, 0, 0, 0, 2, 3, 0, 3, 2, 0x1F, 0x00}, 64, 64).frame);
}

// Pre-order chain tree of `inner` inner nodes, coded MSB first.
Bytes ChainTreeBytes(unsigned inner) {
    std::vector<bool> bits;
    auto symbol = [&](unsigned s) {
        for (int k = 7; k >= 0; --k) bits.push_back((s >> k) & 1);
    };
    // Each inner node is a 0 bit whose first child is a leaf, a 1 bit and eight symbol bits; its
    // second child is the next inner node. The leaf after the loop closes the last one, for 2 *
    // inner + 1 nodes in all.
    for (unsigned k = 0; k < inner; ++k) {
        bits.push_back(false);
        bits.push_back(true);
        symbol(k & 0xFF);
    }
    bits.push_back(true);
    symbol(inner & 0xFF);
    // Rounded up to whole bytes with zero bits at the end: one inner node takes 10 + 9 = 19 bits,
    // hence 3 bytes.
    Bytes out((bits.size() + 7) / 8, 0);
    for (size_t i = 0; i < bits.size(); ++i)
        if (bits[i]) out[i / 8] |= static_cast<uint8_t>(0x80 >> (i % 8));
    return out;
}

TEST(YarkonDecoder, MalformedPayloadsStayInBounds) {
    const Bytes blueTile = Concat({{2}, LE(kBlue16)});
    const auto blueAt00 = [](Frame& f) { f.Fill(0, 0, 16, 16, kBlue); };
    const Bytes exampleList = OneTile(0, 0, blueTile);
    const Bytes rleList = yarkonenc::RleCompress(exampleList);
    const Bytes huffmanList = yarkonenc::HuffmanCompress(exampleList);
    // Both lengths are given by hand, so a case can make them contradict the body.
    auto compressed = [](uint8_t kind, uint32_t inLength, uint32_t outLength, const Bytes& body) {
        return Concat({{kind}, BE32(inLength), BE32(outLength), body});
    };
    Bytes rleFlood{0xAA};
    // After the marker AA, each AA FF FF 01 is a run of 0x7FFF + 1 = 32768 bytes of value 1. Read
    // as a tile list, the ones give kind 1, a count of 0x0101 = 257, and records for column 1, row
    // 1 with length 257: a raw flag and 256 bytes, or 128 pixels.
    for (int k = 0; k < 200; ++k) rleFlood = Concat({rleFlood, {0xAA, 0xFF, 0xFF, 0x01}});
    // The pixel value 0x0101 has blue 1 and green 8, which become 0x08 and 0x40.
    const Pixel p0101{0, 0x08, 0x40, 0};

    // The rule behind the expected lists: a tile inside the rectangle is entered once its record
    // header has been read, even if its data are cut or empty, and what was drawn before the cut
    // stays. A tile wholly outside gives neither an entry nor a failure. A zero-length tile fails
    // for want of a flag byte, yet the record after it is still drawn.
    const Case cases[] = {
        {"tile count beyond the records", Concat({ListHeader(0xFFFF), Record(0, 0, blueTile)}), 0, {{0, 0, 16, 16}},
         blueAt00},
        {"tile length beyond the list", Concat({ListHeader(1), {0, 0}, BE16(0xFFFF), blueTile}), 0, {{0, 0, 16, 16}},
         blueAt00},
        {"record header cut short", Concat({ListHeader(2), Record(0, 0, blueTile), {1, 0}}), 0, {{0, 0, 16, 16}},
         blueAt00},
        {"zero-length tile", Concat({ListHeader(2), Record(1, 1, {}), Record(0, 0, blueTile)}), 0,
         {{1, 1, 16, 16}, {0, 0, 16, 16}}, blueAt00},
        {"background cut off", OneTile(0, 0, {2, 0x1F}), 0, {{0, 0, 16, 16}}, nullptr},
        {"foreground cut off", OneTile(0, 0, Concat({{6}, LE(kBlue16), {0x03}})), 0, {{0, 0, 16, 16}}, blueAt00},
        {"subrectangle count beyond the data", OneTile(0, 0, Concat({{0x0E}, LE(kBlue16), LE(kGreen16), {200, 0, 0}})),
         0, {{0, 0, 16, 16}},
         [](Frame& f) {
             // The count says 200 but the data hold one record, position 0 and size 0, which draws
             // the single green pixel before the data end.
             f.Fill(0, 0, 16, 16, kBlue);
             f.Set(0, 0, kGreen);
         }},
        {"coloured subrectangle cut off", OneTile(0, 0, Concat({{0x1A}, LE(kBlue16), {1, 0xE0}})), 0, {{0, 0, 16, 16}},
         blueAt00},
        {"raw tile cut short", OneTile(0, 0, RawTileOfIndices(101)), 0, {{0, 0, 16, 16}},
         [](Frame& f) {
             // The 101 pixel bytes make 50 whole pixels; the odd byte left over draws nothing.
             for (unsigned i = 0; i < 50; ++i) f.Set(i % 16, i / 16, IndexPixel(i));
         }},
        {"tile far outside the frame", OneTile(200, 200, blueTile), 1, {}, nullptr},
        {"tile just right of the frame", OneTile(4, 0, blueTile), 1, {}, nullptr},
        {"tile across the right and bottom edges", OneTile(2, 2, blueTile), 1, {{2, 2, 16, 16}},
         [](Frame& f) { f.Fill(32, 32, 8, 8, kBlue); }, 40, 40},
        {"frame buffer smaller than the rectangle", OneTile(0, 1, blueTile), 1, {{0, 1, 16, 16}},
         [](Frame& f) { f.Fill(0, 16, 16, 16, kBlue); }, 64, 64, 64 * 20 * 4 + 8},
        {"frame buffer ends inside a pixel", OneTile(0, 0, blueTile), 1, {{0, 0, 16, 16}},
         [](Frame& f) { f.Fill(0, 0, 16, 16, kBlue); }, 64, 64, 64 * 4 + 6},
        {"list shorter than its header", {1, 0, 1}, 0, {}, nullptr},
        {"empty payload", {}, 0, {}, nullptr},
        {"compressed header cut short", {254, 0, 0, 0, 9}, 0, {}, nullptr},
        {"RLE length beyond the payload", compressed(254, 1000, 0, rleList), 0, {{0, 0, 16, 16}}, blueAt00},
        {"RLE stream cut inside a token", compressed(254, 3, 0, {0xAA, 1, 0xAA}), 0, {}, nullptr},
        {"RLE expanding past the buffer", compressed(254, static_cast<uint32_t>(rleFlood.size()), 0, rleFlood), 0,
         std::vector<UpdateBlock>(0x0101, {1, 1, 16, 16}), // every record a raw tile with only 128 of its pixels
         [&](Frame& f) { f.Fill(16, 16, 16, 8, p0101); }},
        {"Huffman length beyond the payload", compressed(255, 1000, static_cast<uint32_t>(exampleList.size()), huffmanList),
         0, {{0, 0, 16, 16}}, blueAt00},
        {"Huffman output beyond the buffer",
         compressed(255, static_cast<uint32_t>(huffmanList.size()), 0xFFFFFFFF, huffmanList), 0, {{0, 0, 16, 16}},
         blueAt00},
        {"Huffman tree over 511 nodes", compressed(255, 200, 10, Concat({ChainTreeBytes(256), Bytes(64, 0)})), 0, {},
         nullptr},
        {"Huffman tree cut off", compressed(255, 2, 10, {0x00, 0x00}), 0, {}, nullptr},
        {"Huffman without compressed bytes", compressed(255, 0, 20, {}), 0, {}, nullptr},
    };
    for (const Case& c : cases) Check(c);
}

TEST(YarkonDecoder, NothingOfAPreviousPayloadIsRedrawn) {
    const size_t capacity = 64 * 64 * 4;
    Decodeinfo info;
    info.width = 64;
    info.height = 64;
    // Both payloads go through this one run, unlike in Decode, which sets up a new run for each
    // payload.
    decoder_run::SharedPayloadRun<YarkonVideoDecoder> run(info, capacity);
    auto decode = [&](const Bytes& payload) {
        const int result = run.Decode(payload);
        return std::make_pair(result, run.updates.count);
    };
    const Bytes first = yarkonenc::WrapPayload(OneTile(0, 0, Concat({{2}, LE(kBlue16)})), yarkonenc::Compression::Huffman);
    EXPECT_EQ(decode(first), std::make_pair(1, uint64_t{1}));
    // Wiped between the two decodes, so that any pixel drawn by the second would show.
    run.frame.Clear();
    // The second carries no compressed bytes: the buffer still holds the first list.
    EXPECT_EQ(decode({255, 0, 0, 0, 0, 0, 0, 0, 20}), std::make_pair(0, uint64_t{0}));
    EXPECT_TRUE(run.frame.AllUntouched());
}

TEST(YarkonDecoder, FactoryMakesItForEncoding96) {
    Decodeinfo info;
    info.encoding = encoding::kYarkon;
    uint8_t frame[4];
    RMDecoder* decoder = RMDecoder::GetDecoder(info, nullptr, frame, sizeof frame);
    ASSERT_NE(dynamic_cast<YarkonVideoDecoder*>(decoder), nullptr);
    EXPECT_EQ(decoder->GetDecodedFrame(), frame);
    EXPECT_EQ(decoder->MixedCursor({}), 1);
    // The caller owns the decoder, and DecoderHandle has to be null once it is deleted.
    delete decoder;
    EXPECT_EQ(RMDecoder::DecoderHandle, nullptr);
}

// Images for the round trips: what a console shows, plus the worst case.
std::vector<std::pair<std::string, yarkonenc::Image>> Images() {
    // The fixed seed gives the same images on each call, so tests that take Images()[1] work on
    // the same blocks. Images are picked by position: a new one belongs at the end, and more
    // random draws before the blocks would change them.
    std::mt19937 rng(99);
    std::vector<std::pair<std::string, yarkonenc::Image>> images;
    yarkonenc::Image noise(64, 48);
    for (auto& p : noise.pixels) p = static_cast<uint16_t>(rng());
    images.push_back({"noise", noise});
    // Neither side is a multiple of 16: the last column of tiles keeps 4 pixels of its width and
    // the last row 6 of its height.
    yarkonenc::Image blocks(100, 70, kBlue16);  // edge tiles cut by the frame
    for (int k = 0; k < 12; ++k) {
        const unsigned x0 = rng() % 100, y0 = rng() % 70, w = 1 + rng() % 40, h = 1 + rng() % 30;
        const auto colour = static_cast<uint16_t>(rng() & 0x7FFF);
        for (unsigned y = y0; y < std::min(70u, y0 + h); ++y)
            for (unsigned x = x0; x < std::min(100u, x0 + w); ++x) blocks.set(x, y, colour);
    }
    images.push_back({"blocks", blocks});
    yarkonenc::Image text(128, 32, 0x7FFF);
    for (auto& p : text.pixels)
        if (rng() % 5 == 0) p = 0;
    images.push_back({"text", text});
    yarkonenc::Image gradient(80, 80);
    // The values run from 0 to 6399 without a repeat, so no tile has two equal pixels to merge
    // into a subrectangle.
    for (unsigned y = 0; y < 80; ++y)
        for (unsigned x = 0; x < 80; ++x) gradient.set(x, y, static_cast<uint16_t>(y * 80 + x));
    images.push_back({"gradient", gradient});
    return images;
}

// Pixels go through ConvertPixel here, so the round trips are about place and order; PixelRule
// holds the decoder to literal byte values.
Frame Expected(const yarkonenc::Image& image) {
    Frame f(image.width, image.height, size_t{image.width} * image.height * 4);
    for (unsigned y = 0; y < image.height; ++y)
        for (unsigned x = 0; x < image.width; ++x) {
            Pixel p;
            yarkon::ConvertPixel(image.at(x, y), p.data());
            f.Set(x, y, p);
        }
    return f;
}

TEST(YarkonRoundTrip, EncoderToDecoderIsExact) {
    using yarkonenc::Compression;
    using yarkonenc::TileCoding;
    for (const auto& [name, image] : Images()) {
        const Frame expected = Expected(image);
        // A partial update has to list the tiles row by row, with the counts rounded up: 100 x 70
        // pixels make 7 columns and 5 rows. Entries stay 16 x 16 even where the frame cuts the
        // tile.
        std::vector<UpdateBlock> tiles;
        for (unsigned r = 0; r < (image.height + 15) / 16; ++r)
            for (unsigned c = 0; c < (image.width + 15) / 16; ++c)
                tiles.push_back({static_cast<uint16_t>(c), static_cast<uint16_t>(r), 16, 16});
        for (TileCoding coding : {TileCoding::Raw, TileCoding::Hextile})
            for (Compression compression : {Compression::Plain, Compression::Huffman, Compression::Rle})
                for (bool fullScreen : {true, false}) {
                    SCOPED_TRACE(name + (coding == TileCoding::Raw ? " raw" : " hextile") + " compression " +
                                 std::to_string(static_cast<int>(compression)) + (fullScreen ? " full" : " partial"));
                    yarkonenc::EncodeOptions options;
                    options.coding = coding;
                    options.compression = compression;
                    options.fullScreen = fullScreen;
                    const Outcome out = Decode(yarkonenc::EncodeImage(image, options),
                                               static_cast<int16_t>(image.width), static_cast<int16_t>(image.height));
                    EXPECT_EQ(out.result, 1);
                    // The full-screen option changes the update list alone; the pixels expected
                    // are the same either way.
                    EXPECT_EQ(out.updates, fullScreen ? kFullScreen : tiles);
                    EXPECT_TRUE(out.frame == expected.bytes()) << "frame differs";
                }
    }
}

TEST(YarkonRoundTrip, PartialUpdateDrawsOnlyItsTiles) {
    const auto image = Images()[1].second;
    yarkonenc::EncodeOptions options;
    options.fullScreen = false;
    // Out of row order on purpose of the check below, which expects the entries as given here.
    // Tile {6, 4} starts at (96, 64), so only 4 x 6 of its pixels are inside the frame.
    options.tiles = {{1, 0}, {6, 4}, {0, 2}};
    const Outcome out = Decode(yarkonenc::EncodeImage(image, options), 100, 70);
    EXPECT_EQ(out.result, 1);
    EXPECT_EQ(out.updates, (std::vector<UpdateBlock>{{1, 0, 16, 16}, {6, 4, 16, 16}, {0, 2, 16, 16}}));
    Frame expected(100, 70, 100 * 70 * 4);
    const Frame all = Expected(image);
    for (auto [c, r] : options.tiles)
        for (unsigned y = r * 16u; y < std::min(70u, r * 16u + 16); ++y)
            for (unsigned x = c * 16u; x < std::min(100u, c * 16u + 16); ++x) {
                // Copies the chosen tiles out of the fully painted frame; the rest of expected
                // keeps its sentinel, so a tile drawn without being asked for would show.
                const size_t o = (size_t{y} * 100 + x) * 4;
                expected.Set(x, y, {all.bytes()[o], all.bytes()[o + 1], all.bytes()[o + 2], all.bytes()[o + 3]});
            }
    EXPECT_TRUE(out.frame == expected.bytes());
}

TEST(YarkonRoundTrip, HextileIsSmallerThanRawForFlatImages) {
    const auto image = Images()[1].second;
    yarkonenc::EncodeOptions raw;
    raw.coding = yarkonenc::TileCoding::Raw;
    // The default options have to give less than a quarter of the raw size.
    EXPECT_LT(yarkonenc::EncodeImage(image, {}).size() * 4, yarkonenc::EncodeImage(image, raw).size());
}

}  // namespace

namespace {

// Damaged copies of well-formed payloads of every kind: whatever the bytes
// say, nothing is read past the payload nor written past a frame that is
// smaller than the rectangle.
TEST(YarkonDecoder, DamagedPayloadsNeverLeaveTheirBuffers) {
    using yarkonenc::Compression;
    const auto image = Images()[1].second;
    // A fixed seed, so that a failing trial comes up again on the next run.
    std::mt19937 rng(4242);
    for (Compression compression : {Compression::Plain, Compression::Huffman, Compression::Rle}) {
        yarkonenc::EncodeOptions options;
        options.compression = compression;
        const Bytes good = yarkonenc::EncodeImage(image, options);
        for (int trial = 0; trial < 300; ++trial) {
            Bytes bad = good;
            const int edits = 1 + static_cast<int>(rng() % 8);
            // An edit may hit the same place twice or write the value already there, so some
            // copies are damaged less than edits says.
            for (int k = 0; k < edits; ++k) bad[rng() % bad.size()] = static_cast<uint8_t>(rng());
            // Every third copy is also cut, possibly down to an empty payload.
            if (trial % 3 == 0) bad.resize(rng() % bad.size());
            // Both sides are at least 16, so the 1 x 1 rectangle that makes Decode throw does not
            // come up.
            const int16_t width = static_cast<int16_t>(16 + rng() % 200);
            const int16_t height = static_cast<int16_t>(16 + rng() % 200);
            // From 1 byte up to the full rectangle. It cannot be 0, which Decode would take for
            // the full size.
            const size_t capacity = 1 + rng() % (size_t(width) * height * 4);
            const Outcome out = Decode(bad, width, height, capacity);
            // What is drawn depends on the damage, so only the result's range is checked; an
            // access past either buffer would end the test at a guard page.
            EXPECT_TRUE(out.result == 0 || out.result == 1);
        }
    }
}

}  // namespace
