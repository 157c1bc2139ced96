/*
 * Builds payloads by hand and with the pilot3 encoder, runs them through the decoder and checks
 * frame bytes, update list and result. The hand-made ones pin down single rules such as palette
 * keeping, plane order, text cells and tile placement; encoded pictures then have to come back
 * exactly in each form. Damaged payloads check that reading and writing stay within bounds. A
 * SharedPayloadRun is used where one decoder must keep its palette from payload to payload, a
 * DecodeRun where a single payload is enough.
 */
#include "decoder/pilot3/Pilot3VideoDecoder.h"

#include <gtest/gtest.h>

#include <array>
#include <memory>
#include <optional>
#include <random>
#include <vector>

#include "common/ByteReader.h"
#include "encoders/pilot3/Pilot3Encoder.h"
#include "DecoderInfo.h"
#include "DecoderRun.h"

namespace {
using Bytes = std::vector<uint8_t>;
using pilot3_encoder::TilePosition;

using decoder_run::ExpectFullScreenMark;
using decoder_run::FrameOf;
using decoder_run::kUntouched;

Decodeinfo Info(int16_t width, int16_t height) { return ScreenInfo(encoding::kPilot3, width, height); }

// A payload with the header's length field set to its size.
Bytes Payload(uint8_t kind, uint8_t depth, uint8_t mode, const Bytes& palette, const Bytes& data) {
    // Bytes 3 to 5 hold arbitrary values, so a decoder that gave them a meaning would show it.
    Bytes b{kind, depth, mode, 0x12, 0x34, 0x56, 0, 0, 0, 0};
    b.insert(b.end(), palette.begin(), palette.end());
    b.insert(b.end(), data.begin(), data.end());
    // The length counts header, palette and data together, so it can only be stored once
    // everything is in place.
    StoreBE32(b.data() + 6, static_cast<uint32_t>(b.size()));
    return b;
}

// The palette has 256 entries of 4 bytes, so entry 7 fills bytes 28 to 31. The others are zero and
// draw black.
Bytes PaletteWith(size_t entry, std::array<uint8_t, 4> value) {
    Bytes p(1024, 0);
    std::copy(value.begin(), value.end(), p.begin() + 4 * static_cast<std::ptrdiff_t>(entry));
    return p;
}

// One chunk of plain code bytes (none of them 0x55 or 0xAA).
Bytes PlainChunk(const Bytes& bytes) {
    // The chunk starts with its byte count in little-endian order: 300 bytes give 0x2C, 0x01, 0,
    // 0. The fourth byte is fixed at 0, so the chunk must stay below 2^24 bytes.
    Bytes b{static_cast<uint8_t>(bytes.size()), static_cast<uint8_t>(bytes.size() >> 8),
            static_cast<uint8_t>(bytes.size() >> 16), 0};
    b.insert(b.end(), bytes.begin(), bytes.end());
    return b;
}

// Each header is row, column, width, height. The count must fit in one byte, as the second is
// fixed at 0. Two filler bytes part headers and pixels, so with two tiles the pixels start at 2 +
// 8 + 2 = 12.
Bytes TileList(std::initializer_list<std::array<uint8_t, 4>> tiles, const Bytes& pixels) {
    Bytes b{static_cast<uint8_t>(tiles.size()), 0};
    for (const auto& t : tiles) b.insert(b.end(), t.begin(), t.end());
    b.insert(b.end(), {0x99, 0x99});
    b.insert(b.end(), pixels.begin(), pixels.end());
    return b;
}

using DecodeRun = decoder_run::DecodeRun<Pilot3VideoDecoder>;
using SharedPayloadRun = decoder_run::SharedPayloadRun<Pilot3VideoDecoder>;

TEST(Pilot3Decoder, PaletteIsKeptFromPayloadToPayload) {
    // One decoder must serve all the payloads here, as the palette is kept inside it.
    SharedPayloadRun run(Info(2, 1), 8);
    // Entry 7: blue 0x10, green 0x20, red 0x30, fourth 0x40 -> frame 0x40, 0x10, 0x20, 0x30.
    EXPECT_EQ(run.Decode(Payload(1, 1, 0, PaletteWith(7, {0x10, 0x20, 0x30, 0x40}), {7, 7})), 1);
    EXPECT_EQ(run.Pixel(0), (Bytes{0x40, 0x10, 0x20, 0x30}));
    EXPECT_EQ(run.Pixel(1), (Bytes{0x40, 0x10, 0x20, 0x30}));
    ExpectFullScreenMark(run.updates);

    // No palette in it: low nibble 7 then high nibble 0, from the kept palette.
    run.Decode(Payload(1, 1, 2, {}, {0x07}));
    EXPECT_EQ(run.Pixel(0), (Bytes{0x40, 0x10, 0x20, 0x30}));
    EXPECT_EQ(run.Pixel(1), (Bytes{0, 0, 0, 0}));
    ExpectFullScreenMark(run.updates);

    // Depth 5 brings its own palette, which replaces the kept one.
    run.Decode(Payload(1, 5, 2, PaletteWith(1, {1, 2, 3, 4}), {0x71}));
    // The low nibble 1 finds the new entry. The high nibble 7 had a colour in the old palette and
    // is black now, which shows that the palette was replaced as a whole and not merged.
    EXPECT_EQ(run.Pixel(0), (Bytes{4, 1, 2, 3}));
    EXPECT_EQ(run.Pixel(1), (Bytes{0, 0, 0, 0}));

    // A palette cut short replaces nothing and draws nothing.
    Bytes cut = Payload(1, 1, 0, PaletteWith(1, {9, 9, 9, 9}), {1, 1});
    // Only 500 of the 1024 palette bytes are left, while the length field still tells the full
    // size.
    cut.resize(10 + 500);
    run.Decode(cut);
    EXPECT_EQ(run.updates.count, 0u);
    run.Decode(Payload(1, 1, 2, {}, {0x11}));
    // Entry 1 still has the colour brought by the depth 5 payload and not the 9s of the cut one.
    EXPECT_EQ(run.Pixel(0), (Bytes{4, 1, 2, 3}));
    EXPECT_EQ(run.Pixel(1), (Bytes{4, 1, 2, 3}));

    // Tiles of 8-bit indices without a palette (mode 1) use it as well.
    SharedPayloadRun tiles(Info(32, 32), 32 * 32 * 4);
    // A full screen without pixel data is enough to load a palette. Entry 3 is pure red here,
    // which is the last byte of a frame pixel.
    tiles.Decode(Payload(1, 5, 2, PaletteWith(3, {0, 0, 0xFF, 0}), {}));
    tiles.Decode(Payload(0, 1, 1, {}, TileList({{0, 0, 32, 32}}, Bytes(1024, 3))));
    EXPECT_EQ(tiles.Pixel(1023), (Bytes{0, 0, 0, 0xFF}));
}

// One row of pixels given by the few plane bytes that are not zero. The values go out as plain
// codes through PlainChunk, so they must not be 0x55 or 0xAA.
struct PlaneCase {
    const char* name;
    uint8_t depth;  // 2: 16 planes, 4: 32 planes
    int16_t width;  // one row of pixels
    std::vector<std::pair<size_t, uint8_t>> planeBytes;  // (byte of the plane area, value)
    std::vector<std::pair<size_t, Bytes>> pixels;        // (pixel, frame bytes); all others black
};

class Pilot3PlaneAssembly : public testing::TestWithParam<PlaneCase> {};

// Within each group of eight planes the first gives the highest bit. With 16 planes, plane 5 is
// thus bit 2 of the high byte and bit 10 of the 565 value, the top one of green; shifted up to
// eight bits it gives 0x80. The value 0x02 in its byte picks pixel 1.
TEST_P(Pilot3PlaneAssembly, PlaneBitsLandInTheirColourBits) {
    const PlaneCase& c = GetParam();
    const size_t planeCount = c.depth == 4 ? 32 : 16;
    // A width that is not a multiple of 8 needs one byte more, because the tail pixels of the last
    // plane read past its end. For 12 pixels and 32 planes that is 33 bytes, the last at index 32.
    Bytes planes(planeCount * (c.width / 8) + (c.width % 8 != 0 ? 1 : 0), 0);
    for (auto [at, value] : c.planeBytes) planes[at] = value;
    DecodeRun run(Info(c.width, 1), 4 * c.width);
    run.Decode(Payload(1, c.depth, 0, {}, PlainChunk(planes)));
    ExpectFullScreenMark(run.updates);
    for (size_t j = 0; j < static_cast<size_t>(c.width); ++j) {
        // A pixel the case doesn't name has to be black, so a bit that lands in a wrong place
        // fails as well.
        Bytes expected{0, 0, 0, 0};
        for (const auto& [pixel, bytes] : c.pixels) {
            if (pixel == j) expected = bytes;
        }
        EXPECT_EQ(run.Pixel(j), expected) << "pixel " << j;
    }
}

// 8 pixels: planes of one byte, plane k at byte k.
INSTANTIATE_TEST_SUITE_P(
    Planes, Pilot3PlaneAssembly,
    testing::Values(
        PlaneCase{"Plane0IsTopBitOf565", 2, 8, {{0, 0x01}}, {{0, {0, 0, 0, 0x80}}}},
        PlaneCase{"Plane15IsLowestBlueBit", 2, 8, {{15, 0x80}}, {{7, {0, 0x08, 0, 0}}}},
        PlaneCase{"Plane5IsTopGreenBit", 2, 8, {{5, 0x02}}, {{1, {0, 0, 0x80, 0}}}},
        PlaneCase{"Plane10IsGreenLowBit", 2, 8, {{10, 0x08}}, {{3, {0, 0, 0x04, 0}}}},
        PlaneCase{"Plane24IsTopRedBit", 4, 8, {{24, 0x01}}, {{0, {0, 0, 0, 0x80}}}},
        PlaneCase{"Planes16To23AreUnused", 4, 8, {{16, 0xFF}, {19, 0xFF}, {23, 0xFF}}, {}},
        PlaneCase{"Plane8IsTopBlueBit", 4, 8, {{8, 0x04}}, {{2, {0, 0x80, 0, 0}}}},
        PlaneCase{"Plane7IsLowestGreenBit", 4, 8, {{7, 0x01}}, {{0, {0, 0, 0x01, 0}}}},
        PlaneCase{"Plane31IsLowestRedBit", 4, 8, {{31, 0x40}}, {{6, {0, 0, 0, 0x01}}}},
        PlaneCase{"TwoBytePlanes", 4, 16, {{2 * 8 + 1, 0x80}, {2 * 24, 0x01}}, {{15, {0, 0x80, 0, 0}}, {0, {0, 0, 0, 0x80}}}},
        // 12 pixels: planes of 1 byte; pixels 8..11 read byte 1 of a plane, the next plane's byte 0.
        PlaneCase{"TailReadsTheNextPlane", 4, 12, {{9, 0x01}}, {{0, {0, 0x40, 0, 0}}, {8, {0, 0x80, 0, 0}}}},
        PlaneCase{"TailOfTheLastPlane", 4, 12, {{32, 0x02}}, {{9, {0, 0, 0, 0x01}}}}),
    [](const testing::TestParamInfo<PlaneCase>& i) { return std::string(i.param.name); });

TEST(Pilot3Decoder, PlanesTheDataDoesNotReachAreZero) {
    // 64 pixels, 32 planes of 8 bytes; the data covers only plane 0's first byte.
    DecodeRun run(Info(64, 1), 64 * 4);
    run.Decode(Payload(1, 4, 0, {}, PlainChunk({0x01})));
    // Plane 0 holds the top green bit, so the one set bit gives 0x80 in green and nothing else.
    EXPECT_EQ(run.Pixel(0), (Bytes{0, 0, 0x80, 0}));
    for (size_t j = 1; j < 64; ++j) EXPECT_EQ(run.Pixel(j), (Bytes{0, 0, 0, 0})) << j;
}

// A font whose glyph g has row r = g XOR r, rows 16..31 all set (never drawn).
Bytes TestFont() {
    // There are 256 glyphs of 32 bytes. The undrawn rows are solid, so reading one by mistake
    // would show up as a full line.
    Bytes font(8192, 0xFF);
    for (size_t g = 0; g < 256; ++g) {
        // The XOR makes the 16 rows of a glyph differ from each other, and the same row differ
        // from glyph to glyph, so a mixed-up row or glyph doesn't go unnoticed.
        for (size_t r = 0; r < 16; ++r) font[32 * g + r] = static_cast<uint8_t>(g ^ r);
    }
    return font;
}

TEST(Pilot3Decoder, TextCellsAreDrawnEightyToARowWithTheirFont) {
    const size_t width = 640;
    const size_t height = 40;  // two text rows and a half-filled third
    Bytes cells(2 * 160, 0);
    // Cells 81 and 82 have the same code but opposite attributes, and both must look alike. They
    // stand in the second text row, so a wrong number of cells per row would move them.
    cells[2 * 81] = 0x41;
    cells[2 * 81 + 1] = 0xFF;  // attribute: no effect
    cells[2 * 82] = 0x41;
    cells[2 * 82 + 1] = 0x00;
    Bytes data = cells;
    const Bytes font = TestFont();
    data.insert(data.end(), font.begin(), font.end());
    DecodeRun run(Info(width, height), width * height * 4);
    run.Decode(Payload(1, 1, 1, {}, data));
    ExpectFullScreenMark(run.updates);
    for (size_t y = 0; y < height; ++y) {
        for (size_t x = 0; x < width; ++x) {
            const size_t cell = y / 16 * 80 + x / 8;
            // Code 0 is not a blank here: row r of glyph 0 has the bits of r, so the unset cells
            // are checked as well.
            const uint8_t code = cell < 160 ? cells[2 * cell] : 0;
            const bool set = cell < 160 && (font[32 * code + y % 16] & (0x80 >> (x % 8))) != 0;
            ASSERT_EQ(run.Pixel(y * width + x), (set ? Bytes{0, 0xFF, 0xFF, 0xFF} : Bytes{0, 0, 0, 0}))
                << x << "," << y;
        }
    }
    // Cell 81's top left at (8, 16): row 0 of glyph 0x41 is 0x41.
    EXPECT_EQ(run.Pixel(16 * width + 8 + 1), (Bytes{0, 0xFF, 0xFF, 0xFF}));
    // 0x41 is 01000001 in binary and its top bit is the leftmost pixel, so pixel 0 is clear and
    // pixel 1 is set.
    EXPECT_EQ(run.Pixel(16 * width + 8 + 0), (Bytes{0, 0, 0, 0}));
}

TEST(Pilot3Decoder, TileIsPlacedAtItsRowAndColumn) {
    const size_t width = 160;
    DecodeRun run(Info(width, 128), width * 128 * 4);
    Bytes indices(1024, 0);
    // With the two opposite corners set, a tile that is mirrored, turned or shifted fails.
    indices[0] = 1;     // top left
    indices[1023] = 1;  // bottom right
    run.Decode(Payload(0, 1, 0, PaletteWith(1, {0xFF, 0, 0, 0}), TileList({{2, 3, 32, 32}}, indices)));
    ASSERT_EQ(run.updates.count, 1u);
    // The update counts in tiles, column first, while the tile header has the row first. Row 2 and
    // column 3 put the tile's corner at pixel (96, 64).
    EXPECT_EQ(run.updates.blocks[0].x, 3);
    EXPECT_EQ(run.updates.blocks[0].y, 2);
    EXPECT_EQ(run.updates.blocks[0].width, 32);
    EXPECT_EQ(run.updates.blocks[0].height, 32);
    EXPECT_EQ(run.Pixel(64 * width + 96), (Bytes{0, 0xFF, 0, 0}));
    EXPECT_EQ(run.Pixel(95 * width + 127), (Bytes{0, 0xFF, 0, 0}));
    EXPECT_EQ(run.Pixel(64 * width + 97), (Bytes{0, 0, 0, 0}));
    // The pixels just left of the tile and just below it must keep the guard value, since a tile
    // changes nothing outside its square.
    EXPECT_EQ(run.Pixel(64 * width + 95), (Bytes{kUntouched, kUntouched, kUntouched, kUntouched}));
    EXPECT_EQ(run.Pixel(96 * width + 96), (Bytes{kUntouched, kUntouched, kUntouched, kUntouched}));
}

TEST(Pilot3Decoder, UncompressedTilesFollowEachOtherAt1024Bytes) {
    DecodeRun run(Info(64, 32), 64 * 32 * 4);
    Bytes indices(2048, 0);
    // This is the first index of the second tile, which lands at x 32 of the first line. Were the
    // tiles not exactly 1024 bytes apart, the colour would appear elsewhere.
    indices[1024] = 2;
    run.Decode(Payload(0, 1, 0, PaletteWith(2, {0, 0xFF, 0, 0}), TileList({{0, 0, 32, 32}, {0, 1, 32, 32}}, indices)));
    ASSERT_EQ(run.updates.count, 2u);
    EXPECT_EQ(run.Pixel(32), (Bytes{0, 0, 0xFF, 0}));
    EXPECT_EQ(run.Pixel(0), (Bytes{0, 0, 0, 0}));
}

// Forms outside the format's table are skipped: nothing drawn, nothing listed.
struct FormCase {
    const char* name;
    uint8_t kind;
    uint8_t depth;
    uint8_t mode;
};

class Pilot3UnknownForm : public testing::TestWithParam<FormCase> {};

TEST_P(Pilot3UnknownForm, IsSkipped) {
    const FormCase& c = GetParam();
    // The forms that bring a palette get one, so that the payload is well formed up to its pixels
    // and is skipped for its form alone.
    const bool palette = (c.mode == 0 && c.depth == 1) || c.depth == 5;
    // The data holds a valid tile list and is longer than a font, so no case is skipped merely
    // because data is lacking.
    Bytes data = TileList({{0, 0, 32, 32}}, Bytes(9000, 0x11));
    DecodeRun run(Info(64, 64), 64 * 64 * 4);
    EXPECT_EQ(run.Decode(Payload(c.kind, c.depth, c.mode, palette ? Bytes(1024, 0x22) : Bytes{}, data)), 1);
    EXPECT_EQ(run.updates.count, 0u);
    EXPECT_TRUE(run.Untouched(0, run.frame.size()));
}

// Kind 1 marks the full screens, and the tile cases use kinds 0, 2 and 3. Each pairs a kind and
// mode with a depth that has no drawing for them.
INSTANTIATE_TEST_SUITE_P(Forms, Pilot3UnknownForm,
                         testing::Values(FormCase{"Depth3", 1, 3, 0}, FormCase{"Depth5Graphics", 1, 5, 0},
                                         FormCase{"Depth6", 1, 6, 0}, FormCase{"Text16", 1, 2, 1},
                                         FormCase{"Text32", 1, 4, 3}, FormCase{"Text5", 1, 5, 7},
                                         FormCase{"TileDepth5", 0, 5, 2}, FormCase{"TileDepth3", 2, 3, 0},
                                         FormCase{"TileDepth0", 3, 0, 0}),
                         [](const testing::TestParamInfo<FormCase>& i) { return std::string(i.param.name); });

TEST(Pilot3Decoder, TileOfAnotherSizeEndsTheList) {
    DecodeRun run(Info(96, 32), 96 * 32 * 4);
    // The third tile is valid and has its pixels, yet must not be drawn, because the 16 x 16 tile
    // before it ends the list and isn't merely left out.
    run.Decode(Payload(0, 1, 1, {}, TileList({{0, 0, 32, 32}, {0, 1, 16, 16}, {0, 2, 32, 32}}, Bytes(3072, 0))));
    ASSERT_EQ(run.updates.count, 1u);
    // Byte 128 is the first pixel of the second tile's place on the top line.
    EXPECT_TRUE(run.Untouched(32 * 4, 96 * 4));
}

// Malformed payloads: each ends at a protected page and the frame, which ends
// at one too, is often smaller than the screen.
struct MalformedCase {
    // A case fixes the screen and the frame size separately, so the frame can end long before the
    // screen does.
    const char* name;
    Bytes payload;
    int16_t width;
    int16_t height;
    size_t frameBytes;
    uint64_t updates;     // entries expected
    size_t writtenBytes;  // frame bytes from the start that are drawn; the rest untouched
};

class Pilot3Malformed : public testing::TestWithParam<MalformedCase> {};

TEST_P(Pilot3Malformed, StaysInsideItsBuffers) {
    const MalformedCase& c = GetParam();
    decoder_run::ExpectDecodeStaysInside<Pilot3VideoDecoder>(Info(c.width, c.height), c.frameBytes, c.payload,
                                                             c.updates, c.writtenBytes);
}

RgbImage Gradient(size_t width, size_t height) {
    RgbImage image(width, height);
    for (size_t y = 0; y < height; ++y) {
        // The third component is always odd, so no pixel of the picture is entirely zero.
        for (size_t x = 0; x < width; ++x) image.set(x, y, MakeRgb(x * 7 + 1, y * 5 + 1, (x ^ y) | 1));
    }
    return image;
}

// The length field is left alone, so after the cut it promises more bytes than there are.
Bytes Cut(Bytes b, size_t size) {
    b.resize(size);
    return b;
}

// Changes only the length field at bytes 6 to 9; the contents keep their true size.
Bytes WithLength(Bytes b, uint32_t length) {
    StoreBE32(b.data() + 6, length);
    return b;
}

const std::vector<TilePosition> kTwoTiles{{0, 0}, {0, 1}};

Bytes TwoCompressedTiles() {
    // The small chunk limit of 100 spreads each tile over several chunks, so a cut can fall
    // between chunks or within one.
    return pilot3_encoder::EncodeTilePlanes(Gradient(64, 32), 32, kTwoTiles, 100).payload;
}

Bytes OversizedTileThenTile() {
    // 20 runs of 256 give 5120 bytes for a tile that holds 4096; the next tile starts with the next chunk.
    Bytes data = TileList({{0, 0, 32, 32}, {0, 1, 32, 32}}, {});
    // The chunk holds 20 codes of 3 bytes, hence the count 60.
    data.insert(data.end(), {60, 0, 0, 0});
    // A run code is 0x55, the length less one, then the value, so 0xFF stands for 256 bytes.
    for (int i = 0; i < 20; ++i) data.insert(data.end(), {0x55, 0xFF, 0x11});
    // The second tile must draw from this data. If the surplus 1024 bytes of the first were
    // carried over, it would begin with them instead.
    pilot3_encoder::AppendChunks(data, Bytes(4096, 0x22));
    return Payload(0, 4, 0, {}, data);
}

// Each cell has code 1 and attribute 1, and the font is solid, so a drawn cell is fully white.
// Fewer than 8192 font bytes leave no complete font.
Bytes TextCells(size_t cells, size_t fontBytes) {
    Bytes data(2 * cells, 1);
    data.resize(2 * cells + fontBytes, 0xFF);
    return Payload(1, 1, 1, {}, data);
}

// A full screen can be listed with little or no data: a length below the header draws no bytes yet
// gives one update, and a huge chunk count still fills the whole frame. A 32767 x 32767 screen of
// planes draws nothing, while the same size with palette indices is drawn as far as the 1000-byte
// frame goes. The 8000 text cells would need 100 text rows, but the frame has room for one. A tile
// outside the screen gives no update.
INSTANTIATE_TEST_SUITE_P(
    Inputs, Pilot3Malformed,
    testing::Values(
        MalformedCase{"HeaderCut", {1, 4, 0, 0, 0, 0, 0}, 8, 8, 256, 0, 0},
        MalformedCase{"LengthBelowHeader", WithLength(Payload(1, 1, 2, {}, Bytes(8, 0)), 4), 8, 8, 256, 1, 0},
        MalformedCase{"LengthBeyondPayload",
                      WithLength(pilot3_encoder::EncodePlanes(Gradient(8, 8), 32).payload, 0xFFFFFFFF), 8, 8, 256,
                      1, 256},
        MalformedCase{"PlanesCutMidChunk", Cut(pilot3_encoder::EncodePlanes(Gradient(8, 8), 32).payload, 40), 8, 8,
                      256, 1, 256},
        MalformedCase{"HugeChunkCount", Payload(1, 2, 0, {}, {0xFF, 0xFF, 0xFF, 0xFF, 1, 2, 3}), 8, 8, 256, 1, 256},
        MalformedCase{"PlaneScreenLargerThanTheWorkBuffers", Payload(1, 4, 0, {}, PlainChunk(Bytes(64, 1))), 32767,
                      32767, 256, 0, 0},
        MalformedCase{"PlaneScreenLargerThanTheFrame", pilot3_encoder::EncodePlanes(Gradient(64, 64), 16).payload, 64,
                      64, 100, 1, 100},
        MalformedCase{"PaletteScreenLargerThanTheFrame", Payload(1, 1, 0, Bytes(1024, 1), Bytes(4096, 0)), 64, 64,
                      100, 1, 100},
        MalformedCase{"Index4ScreenLargerThanTheFrame", Payload(1, 5, 2, Bytes(1024, 1), Bytes(4096, 0)), 64, 64, 12,
                      1, 12},
        MalformedCase{"HugeScreenPaletteIsClippedToTheFrame", Payload(1, 1, 0, Bytes(1024, 1), Bytes(4096, 0)),
                      32767, 32767, 1000, 1, 1000},
        MalformedCase{"TextShorterThanTheFont", TextCells(0, 8191), 64, 32, 64 * 32 * 4, 0, 0},
        MalformedCase{"TextCellsBeyondTheScreen", TextCells(8000, 8192), 64, 32, 64 * 16 * 4, 1, 64 * 16 * 4},
        MalformedCase{"HugeTileCountWithoutData", Payload(0, 4, 0, {}, {0xFF, 0xFF, 0, 0, 32, 32}), 64, 64,
                      64 * 64 * 4, 0, 0},
        MalformedCase{"TileHeadersCut", Payload(0, 1, 1, {}, {3, 0, 0, 0, 32, 32, 0, 0}), 64, 64, 64 * 64 * 4, 0, 0},
        MalformedCase{"UncompressedTileCut", Payload(0, 1, 1, {}, TileList({{0, 0, 32, 32}}, Bytes(1000, 1))), 64,
                      64, 64 * 64 * 4, 0, 0},
        MalformedCase{"CompressedTileCut", Cut(TwoCompressedTiles(), 400), 64, 32, 64 * 32 * 4, 0, 0},
        MalformedCase{"TileRightOfTheScreen", Payload(0, 1, 1, {}, TileList({{0, 2, 32, 32}}, Bytes(1024, 1))), 64,
                      64, 64 * 64 * 4, 0, 0},
        MalformedCase{"TileBelowTheFrame", Payload(0, 1, 1, {}, TileList({{255, 0, 32, 32}}, Bytes(1024, 1))), 64, 64,
                      64 * 64 * 4, 0, 0},
        MalformedCase{"TileAcrossTheFrameEnd", Payload(0, 1, 1, {}, TileList({{0, 0, 32, 32}}, Bytes(1024, 1))), 32,
                      32, 1001, 1, 1001},
        MalformedCase{"OversizedCompressedTile", OversizedTileThenTile(), 64, 32, 64 * 32 * 4, 2, 64 * 32 * 4}),
    [](const testing::TestParamInfo<MalformedCase>& i) { return std::string(i.param.name); });

TEST(Pilot3Decoder, CompressedTileCutInTheSecondTileKeepsTheFirst) {
    const Bytes payload = TwoCompressedTiles();
    DecodeRun run(Info(64, 32), 64 * 32 * 4);
    // The last 5 bytes belong to the second tile, whose planes then come out short. It is left out
    // as a whole, and the first tile stays drawn and listed.
    run.Decode(Cut(payload, payload.size() - 5));
    ASSERT_EQ(run.updates.count, 1u);
    EXPECT_EQ(run.updates.blocks[0].x, 0);
}

TEST(Pilot3Decoder, TileAcrossTheRightEdgeIsClippedToTheScreenWidth) {
    const size_t width = 40;
    DecodeRun run(Info(width, 32), width * 32 * 4);
    run.Decode(Payload(0, 1, 0, PaletteWith(1, {0xFF, 0xFF, 0xFF, 0}), TileList({{0, 1, 32, 32}}, Bytes(1024, 1))));
    ASSERT_EQ(run.updates.count, 1u);
    for (size_t y = 0; y < 32; ++y) {
        for (size_t x = 0; x < width; ++x) {
            // The tile spans x 32 to 63, of which only 8 columns are on the screen. Without
            // clipping the other 24 would run on into x 0 to 23 of the next line, which must stay
            // untouched.
            EXPECT_EQ(run.Pixel(y * width + x)[1], x >= 32 ? 0xFF : kUntouched) << x << "," << y;
        }
    }
}

// Noise, flat runs and the two escape values, so that every code is used.
RgbImage Desktop(size_t width, size_t height, unsigned seed) {
    RgbImage image(width, height);
    std::mt19937 random(seed);
    const uint32_t flats[] = {0x555555, 0xAAAAAA, 0x55AA55, 0x000000, 0xFFFFFF, 0x2040C0};
    for (size_t y = 0; y < height; ++y) {
        for (size_t x = 0; x < width;) {
            // A run is at least one pixel, so x moves on each time although the loop head doesn't
            // advance it. The inner loop stops at the line's end, so a run never goes on into the
            // next line.
            const size_t run = 1 + random() % 40;
            const bool noise = random() % 3 == 0;
            const uint32_t flat = flats[random() % 6];
            for (size_t i = 0; i < run && x < width; ++i, ++x) image.set(x, y, noise ? random() & 0xFFFFFF : flat);
        }
    }
    return image;
}

RgbImage FewColours(size_t width, size_t height, size_t colours, unsigned seed) {
    RgbImage image(width, height);
    std::mt19937 random(seed);
    // The factor is odd, so different numbers stay different colours in 24 bits. The picture has
    // at most the given number of colours, and a palette of that size holds them all exactly.
    for (uint32_t& p : image.pixels) p = (static_cast<uint32_t>(random() % colours) * 0x3F1D7B) & 0xFFFFFF;
    return image;
}

RgbImage Letters(size_t width, size_t height) {
    RgbImage image(width, height);
    for (size_t y = 0; y < height; ++y) {
        for (size_t x = 0; x < width; ++x) {
            const size_t cell = (y / 16) * 80 + x / 8;
            // Adding 7 to the cell number adds 259, a multiple of 7, so the pattern repeats every
            // seven cells. That leaves at most seven different glyphs in two colours, few enough
            // for a font of 256.
            const bool on = ((cell * 37 + (y % 16) * 11 + (x % 8) * 5) % 7) < 3;
            image.set(x, y, on ? 0xC0C0C0 : 0x101010);
        }
    }
    return image;
}

// The order matters: the round trip takes every form from kTilePlanes32 on as a tile form, so a
// new full screen form belongs before it.
enum class Form {
    kPlanes32,
    kPlanes16,
    kPlanes32SmallChunks,
    kIndex8,
    kIndex4WithPalette,
    kIndex4KeptPalette,
    kText,
    kTilePlanes32,
    kTilePlanes16,
    kTilePlanes16SmallChunks,
    kTileIndex8WithPalette,
    kTileIndex8KeptPalette,
};

struct RoundTripCase {
    const char* name;
    Form form;
    size_t width;
    size_t height;
};

class Pilot3RoundTrip : public testing::TestWithParam<RoundTripCase> {};

TEST_P(Pilot3RoundTrip, EncodedPictureDecodesBackExactly) {
    using namespace pilot3_encoder;
    const RoundTripCase& c = GetParam();
    const size_t w = c.width;
    const size_t h = c.height;
    SharedPayloadRun run(Info(static_cast<int16_t>(w), static_cast<int16_t>(h)), w * h * 4);
    const auto tiles = TilesCovering(w, h);
    const RgbImage desktop = Desktop(w, h, 5);
    // 200 and 16 colours fit palettes of 256 and 16 entries, so no colour has to be replaced in
    // the index forms.
    const RgbImage few = FewColours(w, h, 200, 6);
    const RgbImage sixteen = FewColours(w, h, 16, 7);
    std::optional<Encoded> encoded;
    switch (c.form) {
        case Form::kPlanes32: encoded = EncodePlanes(desktop, 32); break;
        case Form::kPlanes16: encoded = EncodePlanes(desktop, 16); break;
        case Form::kPlanes32SmallChunks: encoded = EncodePlanes(desktop, 32, 5); break;
        case Form::kIndex8: encoded = EncodeIndex8(few, MakePalette(few, 256)); break;
        case Form::kIndex4WithPalette: encoded = EncodeIndex4(sixteen, MakePalette(sixteen, 16), true); break;
        case Form::kIndex4KeptPalette: {
            const Palette palette = MakePalette(sixteen, 16);
            // This screen is only there to load the palette; its pixels are all drawn over by the
            // picture that follows.
            run.Decode(EncodeIndex8(few, palette).payload);
            encoded = EncodeIndex4(sixteen, palette, false);
            break;
        }
        case Form::kText: {
            const std::optional<TextScreen> text = TextFromImage(Letters(w, h));
            // The picture has to be made of few enough glyphs to become text; stopping here keeps
            // the next line from reading an empty optional.
            ASSERT_TRUE(text.has_value());
            encoded = EncodeText(*text, w, h);
            break;
        }
        case Form::kTilePlanes32: encoded = EncodeTilePlanes(desktop, 32, tiles); break;
        case Form::kTilePlanes16: encoded = EncodeTilePlanes(desktop, 16, tiles); break;
        case Form::kTilePlanes16SmallChunks: encoded = EncodeTilePlanes(desktop, 16, tiles, 6); break;
        case Form::kTileIndex8WithPalette: encoded = EncodeTileIndex8(few, MakePalette(few, 256), true, tiles); break;
        case Form::kTileIndex8KeptPalette: {
            const Palette palette = MakePalette(few, 256);
            // The palette arrives with a full screen first. The tiles cover the whole screen, so
            // nothing of that first picture may be left in the frame.
            run.Decode(EncodeIndex8(sixteen, palette).payload);
            encoded = EncodeTileIndex8(few, palette, false, tiles);
            break;
        }
    }
    ASSERT_EQ(run.Decode(encoded->payload), 1);
    // The comparison is with the picture the encoder says it stored, not with the source, since 16
    // planes keep only 5, 6 and 5 bits of the colours.
    EXPECT_EQ(run.Frame(), FrameOf(encoded->picture));
    const bool tileForm = c.form >= Form::kTilePlanes32;
    // Tiles cut by the screen's edge count as well: 80 x 40 pixels take 3 columns and 2 rows, so 6
    // updates. An entry from a palette screen decoded before must not be added.
    EXPECT_EQ(run.updates.count, tileForm ? tiles.size() : 1u);
}

// The odd sizes are there for edges. 95 x 63 is an odd number of pixels, so the last byte of 4-bit
// indices is half used; a 200-pixel text screen shows 25 of the 80 cells in a row; on 80 x 40 the
// last tile column has 16 pixels and the last tile row 8 lines.
INSTANTIATE_TEST_SUITE_P(
    Forms, Pilot3RoundTrip,
    testing::Values(RoundTripCase{"Planes32", Form::kPlanes32, 96, 64},
                    RoundTripCase{"Planes16", Form::kPlanes16, 96, 64},
                    RoundTripCase{"Planes32SmallChunks", Form::kPlanes32SmallChunks, 96, 64},
                    RoundTripCase{"Planes32LargerThanAStripe", Form::kPlanes32, 200, 48},
                    RoundTripCase{"Index8", Form::kIndex8, 96, 64},
                    RoundTripCase{"Index4WithPalette", Form::kIndex4WithPalette, 96, 64},
                    RoundTripCase{"Index4KeptPalette", Form::kIndex4KeptPalette, 95, 63},
                    RoundTripCase{"Text", Form::kText, 640, 48},
                    RoundTripCase{"TextNarrowScreen", Form::kText, 200, 40},
                    RoundTripCase{"TilePlanes32", Form::kTilePlanes32, 96, 64},
                    RoundTripCase{"TilePlanes16", Form::kTilePlanes16, 96, 64},
                    RoundTripCase{"TilePlanes16SmallChunks", Form::kTilePlanes16SmallChunks, 96, 64},
                    RoundTripCase{"TilePlanes32PartTiles", Form::kTilePlanes32, 80, 40},
                    RoundTripCase{"TileIndex8WithPalette", Form::kTileIndex8WithPalette, 96, 64},
                    RoundTripCase{"TileIndex8KeptPalette", Form::kTileIndex8KeptPalette, 80, 40}),
    [](const testing::TestParamInfo<RoundTripCase>& i) { return std::string(i.param.name); });
}  // namespace

namespace {
// Valid payloads of every form with bytes flipped, cut and their header
// fields replaced: whatever arrives, the decoder stays inside its buffers.
TEST(Pilot3Decoder, MangledPayloadsStayInsideTheBuffers) {
    using namespace pilot3_encoder;
    const RgbImage image = Desktop(64, 64, 9);
    const Palette palette = MakePalette(image, 256);
    const auto tiles = TilesCovering(64, 64);
    // The last seed has no palette of its own, so the new decoder of each round draws it without
    // one having been sent.
    const std::vector<Bytes> seeds = {
        EncodePlanes(image, 32, 9).payload, EncodePlanes(image, 16).payload, EncodeIndex8(image, palette).payload,
        EncodeIndex4(image, palette, true).payload, EncodeText(*TextFromImage(Letters(64, 64)), 64, 64).payload,
        EncodeTilePlanes(image, 32, tiles, 11).payload, EncodeTilePlanes(image, 16, tiles).payload,
        EncodeTileIndex8(image, palette, false, tiles).payload};
    std::mt19937 random(17);
    for (int round = 0; round < 600; ++round) {
        Bytes payload = seeds[random() % seeds.size()];
        const int flips = static_cast<int>(random() % 8);
        for (int i = 0; i < flips; ++i) payload[random() % payload.size()] = static_cast<uint8_t>(random());
        // The cut can leave nothing at all, which is why the header changes below first check the
        // size.
        if (random() % 3 == 0) payload.resize(random() % payload.size());
        if (payload.size() > 10 && random() % 2 == 0) {
            // Depths 0 to 6 and modes 0 to 3 mix known and unknown forms, so the data is often
            // read as a form it was not made for.
            payload[1] = static_cast<uint8_t>(random() % 7);
            payload[2] = static_cast<uint8_t>(random() % 4);
        }
        if (payload.size() > 10 && random() % 4 == 0) StoreBE32(payload.data() + 6, static_cast<uint32_t>(random()));
        // A third of the widths and heights run from 0 to 1999, so empty screens occur too.
        const int16_t width = static_cast<int16_t>(random() % 3 == 0 ? random() % 2000 : 64);
        const int16_t height = static_cast<int16_t>(random() % 3 == 0 ? random() % 2000 : 64);
        // The frame has 1 to 16384 bytes whatever the screen's size; the most is just what 64 x 64
        // pixels take, so larger screens don't fit in it.
        DecodeRun run(Info(width, height), 1 + random() % (64 * 64 * 4));
        ASSERT_EQ(run.Decode(payload), 1);
        // A damaged tile count can name up to 65535 tiles, so the list has to stop at its
        // capacity. Both checks are ASSERTs, so the first bad round ends the test.
        ASSERT_LE(run.updates.count, kUpdateBlockCapacity);
    }
}
}  // namespace
