/*
 * Checks the Hermon decoder against payloads built by hand, payloads made by the encoder and
 * payloads damaged on purpose. Small builders put a 10-byte header in front of either one run of
 * pixels or a list of 16x16 tile records. A DecodeRun then takes the rectangle, a frame size in
 * bytes and the payload, and after Decode the tests look at both the frame bytes and the list of
 * updates. Frame bytes that keep the kUntouched fill show where nothing was drawn. The factory
 * test instead sets up its own buffers and goes through RMDecoder::GetDecoder, which shares one
 * static handle.
 */
#include "decoder/hermon/HermonVideoDecoder.h"

#include <gtest/gtest.h>

#include <memory>
#include <random>
#include <vector>

#include "common/ByteReader.h"
#include "common/ErrMsg.h"
#include "encoders/hermon/HermonEncoder.h"
#include "DecoderInfo.h"
#include "DecoderRun.h"

namespace {
using hermon_encoder::Depth;
using Bytes = std::vector<uint8_t>;

using decoder_run::ExpectFullScreenMark;
using decoder_run::FrameOf;
using decoder_run::kUntouched;

Decodeinfo Info(int16_t width, int16_t height) { return ScreenInfo(encoding::kHermon, width, height); }

// Header layout: byte 0 is 1 for a full screen and 0 for tiles, byte 1 is the depth flag, bytes 2
// to 5 the tile count and bytes 6 to 9 the length, both big-endian. The length covers the header
// too, so 10 means that no data follows.
Bytes Header(uint8_t kind, bool eightBit, uint32_t tiles, uint32_t length) {
    Bytes b(10, 0);
    b[0] = kind;
    b[1] = eightBit ? 1 : 0;
    StoreBE32(b.data() + 2, tiles);
    StoreBE32(b.data() + 6, length);
    return b;
}

Bytes FullScreen(bool eightBit, const Bytes& pixels) {
    Bytes b = Header(1, eightBit, 0, static_cast<uint32_t>(10 + pixels.size()));
    b.insert(b.end(), pixels.begin(), pixels.end());
    return b;
}

// The first four bytes are filler that the expected results don't depend on; the row comes before
// the column. A tile has 256 pixels, so a record is 6 + 256 = 262 bytes at 8 bits and 6 + 512 =
// 518 at 16. At 16 bits the fill goes into both bytes of a pixel: 0x7C gives 0x7C7C, whose red
// field is full but whose blue and green aren't zero.
Bytes TileRecord(uint8_t row, uint8_t column, bool eightBit, uint8_t fill) {
    Bytes b{0xDE, 0xAD, 0xBE, 0xEF, row, column};
    b.insert(b.end(), eightBit ? 256 : 512, fill);
    return b;
}

// The count goes into the header as given and isn't checked against the records, which lets a test
// announce more tiles than it sends. The length is the true total.
Bytes Tiles(bool eightBit, uint32_t count, const std::vector<Bytes>& records) {
    size_t size = 10;
    for (const Bytes& r : records) size += r.size();
    Bytes b = Header(0, eightBit, count, static_cast<uint32_t>(size));
    for (const Bytes& r : records) b.insert(b.end(), r.begin(), r.end());
    return b;
}

using DecodeRun = decoder_run::DecodeRun<HermonVideoDecoder>;

TEST(HermonDecoder, OneByOneRectangleIsRefusedBeforeThePayloadIsRead) {
    DecodeRun run(Info(1, 1), 64, Bytes{});  // an empty payload: any read faults
    try {
        run.Decode();
        FAIL() << "no ErrMsg";
    } catch (const ErrMsg& e) {
        EXPECT_EQ(e.code, errmsg::kMultiSession);
        EXPECT_STREQ(e.reason, "Not Support Multi-Session!\n");
    }
    // A refused rectangle must leave no trace: no update entry and no changed frame byte.
    EXPECT_EQ(run.updates.count, 0u);
    EXPECT_TRUE(run.Untouched(0, 64));

    // One side of 1 isn't enough for the refusal. A 1x2 rectangle decodes normally, and the white
    // pixel 0x3F gives 0xC0 in the blue byte.
    DecodeRun tall(Info(1, 2), 64, FullScreen(true, {0x3F}));
    EXPECT_EQ(tall.Decode(), 1);
    EXPECT_EQ(tall.Pixel(0)[1], 0xC0);
}

struct PixelCase {
    const char* name;
    bool eightBit;
    Bytes source;
    // Expected bytes of the first frame pixel, in the order 0, blue, green, red.
    std::array<uint8_t, 4> frame;
};

class HermonPixelRule : public testing::TestWithParam<PixelCase> {};

TEST_P(HermonPixelRule, FullScreenPixelBecomesFrameBytes) {
    const PixelCase& c = GetParam();
    DecodeRun run(Info(640, 480), 16, FullScreen(c.eightBit, c.source));
    EXPECT_EQ(run.Decode(), 1);
    EXPECT_EQ(run.Pixel(0), std::vector<uint8_t>(c.frame.begin(), c.frame.end()));
    EXPECT_TRUE(run.Untouched(4, 16)) << "only the pixels of the data are written";
    ExpectFullScreenMark(run.updates);
}

// At 8 bits, each colour has two bits, blue lowest, then green, then red, and they become the top
// two bits of the frame byte: 0x08 holds green 2, which gives 0x80. At 16 bits the low byte comes
// first and each colour has five bits, moved up by three: the bytes 0x21, 0x04 make 0x0421, which
// is 1 in each colour and gives 0x08. Low bits are left zero rather than filled, so white is 0xC0
// or 0xF8, not 0xFF. An odd last byte makes no pixel.
INSTANTIATE_TEST_SUITE_P(
    Rules, HermonPixelRule,
    testing::Values(PixelCase{"White8", true, {0x3F}, {0, 0xC0, 0xC0, 0xC0}},
                    PixelCase{"Blue8", true, {0x01}, {0, 0x40, 0, 0}},
                    PixelCase{"Green8", true, {0x08}, {0, 0, 0x80, 0}},
                    PixelCase{"Red8", true, {0x30}, {0, 0, 0, 0xC0}},
                    PixelCase{"TopBitsIgnored8", true, {0xC0}, {0, 0, 0, 0}},
                    PixelCase{"Blue16", false, {0x1F, 0x00}, {0, 0xF8, 0, 0}},
                    PixelCase{"Red16", false, {0x00, 0x7C}, {0, 0, 0, 0xF8}},
                    PixelCase{"Green16", false, {0xE0, 0x03}, {0, 0, 0xF8, 0}},
                    PixelCase{"LowBitsStayZero16", false, {0x21, 0x04}, {0, 0x08, 0x08, 0x08}},
                    PixelCase{"Bit15Ignored16", false, {0x00, 0x80}, {0, 0, 0, 0}},
                    PixelCase{"OddByteIgnored16", false, {0x1F, 0x00, 0x1F}, {0, 0xF8, 0, 0}}),
    [](const testing::TestParamInfo<PixelCase>& i) { return std::string(i.param.name); });

TEST(HermonDecoder, FullScreenIsOneRunFromTheFrameStartWhateverTheRectangle) {
    // 5 pixels on a 2-pixel-wide rectangle still lie back to back.
    DecodeRun run(Info(2, 2), 32, FullScreen(false, {0x1F, 0, 0x1F, 0, 0x1F, 0, 0x1F, 0, 0x1F, 0}));
    // The rectangle has room for 4 pixels but the data holds 5, and all 5 are drawn: 20 bytes of
    // the 32-byte frame.
    run.Decode();
    for (size_t i = 0; i < 5; ++i) EXPECT_EQ(run.Pixel(i)[1], 0xF8) << i;
    EXPECT_TRUE(run.Untouched(20, 32));
    ExpectFullScreenMark(run.updates);
}

TEST(HermonDecoder, TileRecordsFollowEachOtherAndListTilePositions) {
    // 8-bit records of 262 bytes at offsets 10 and 272.
    Bytes payload = Tiles(true, 2, {TileRecord(0, 1, true, 0x03), TileRecord(1, 0, true, 0x30)});
    // Guards the builder before the decoder is judged: offset 14 is the first record's row, 276
    // and 277 are the second record's row and column.
    ASSERT_EQ(payload[10 + 4], 0);
    ASSERT_EQ(payload[272 + 5], 0);
    ASSERT_EQ(payload[272 + 4], 1);
    const size_t width = 32;
    DecodeRun run(Info(width, 32), width * 32 * 4, payload);
    run.Decode();
    ASSERT_EQ(run.updates.count, 2u);
    // An update's x and y count tiles, while its width and height are in pixels: x = 1 here stands
    // for pixel column 16.
    EXPECT_EQ(run.updates.blocks[0].x, 1);
    EXPECT_EQ(run.updates.blocks[0].y, 0);
    EXPECT_EQ(run.updates.blocks[1].x, 0);
    EXPECT_EQ(run.updates.blocks[1].y, 1);
    EXPECT_EQ(run.updates.blocks[1].width, 16);
    EXPECT_EQ(run.updates.blocks[1].height, 16);
    EXPECT_EQ(run.Pixel(16)[1], 0xC0);                // (16, 0): first tile, blue
    EXPECT_EQ(run.Pixel(31 + 15 * width)[1], 0xC0);   // its bottom right
    EXPECT_EQ(run.Pixel(16 * width)[3], 0xC0);        // (0, 16): second tile, red
    EXPECT_EQ(run.Pixel(15 + 31 * width)[3], 0xC0);
    EXPECT_TRUE(run.Untouched(0, 16 * 4)) << "tile (0, 0) was not sent";
}

// The second record starts at 10 + 518 = 528. With a wrong record size its position and colour
// would be read from the middle of pixel data.
TEST(HermonDecoder, SixteenBitTileRecordsAre518Bytes) {
    Bytes payload = Tiles(false, 2, {TileRecord(0, 0, false, 0x00), TileRecord(0, 1, false, 0x7C)});
    DecodeRun run(Info(32, 16), 32 * 16 * 4, payload);
    run.Decode();
    ASSERT_EQ(run.updates.count, 2u);
    EXPECT_EQ(run.updates.blocks[1].x, 1);
    EXPECT_EQ(run.Pixel(16)[3], 0xF8);
    EXPECT_EQ(run.Pixel(0)[3], 0);
}

struct RowLengthCase {
    int16_t width;
    // Pixels from one frame row to the next as the decoder lays them out, which differs from the
    // width above 1280.
    size_t rowLength;
};

class HermonRowLength : public testing::TestWithParam<RowLengthCase> {};

TEST_P(HermonRowLength, TilesArePlacedOnRowsOfAtMost1280Pixels) {
    const RowLengthCase& c = GetParam();
    // The frame has room for rows of 1600 pixels, so a tile placed with the unclamped width would
    // still land inside it and show up as a wrong position.
    DecodeRun run(Info(c.width, 64), size_t{1600} * 64 * 4, Tiles(true, 1, {TileRecord(1, 2, true, 0x3F)}));
    run.Decode();
    // Tile row 1, column 2 starts 16 rows down and 32 pixels in. For width 1600 that is 1280 * 16
    // + 32 = 20512, not 25632.
    const size_t topLeft = c.rowLength * 16 + 32;
    EXPECT_EQ(run.Pixel(topLeft)[1], 0xC0);
    EXPECT_EQ(run.Pixel(topLeft + 15 + 15 * c.rowLength)[1], 0xC0);
    EXPECT_EQ(run.Pixel(topLeft - 1)[1], kUntouched);
    EXPECT_EQ(run.Pixel(topLeft + 16)[1], kUntouched);
}

INSTANTIATE_TEST_SUITE_P(Widths, HermonRowLength,
                         testing::Values(RowLengthCase{640, 640}, RowLengthCase{1280, 1280},
                                         RowLengthCase{1600, 1280}));

// The header announces 5 tiles but its length ends at the header, so the length field wins over
// both the count and the bytes that follow.
TEST(HermonDecoder, TilePayloadWithoutDataDrawsNothingWhateverTheCount) {
    Bytes payload = Header(0, true, 5, 10);
    Bytes record = TileRecord(0, 0, true, 0x3F);
    payload.insert(payload.end(), record.begin(), record.end());  // beyond the length field
    DecodeRun run(Info(16, 16), 16 * 16 * 4, payload);
    run.Decode();
    EXPECT_EQ(run.updates.count, 0u);
    EXPECT_TRUE(run.Untouched(0, 16 * 16 * 4));
}

// Malformed payloads: each ends at a protected page and the frame is small
// and ends at one too, so any stray read or write faults.
struct MalformedCase {
    const char* name;
    Bytes payload;
    int16_t width;
    // Size of the frame buffer, independent of the rectangle, and not necessarily a multiple of 4.
    size_t frameBytes;
    uint64_t updates;       // entries expected
    size_t writtenBytes;    // frame bytes from the start that are drawn; the rest untouched
};

class HermonMalformed : public testing::TestWithParam<MalformedCase> {};

TEST_P(HermonMalformed, StaysInsideItsBuffers) {
    const MalformedCase& c = GetParam();
    decoder_run::ExpectDecodeStaysInside<HermonVideoDecoder>(Info(c.width, 16), c.frameBytes, c.payload, c.updates,
                                                             c.writtenBytes);
}

Bytes WithLength(Bytes payload, uint32_t length) {
    StoreBE32(payload.data() + 6, length);
    return payload;
}

// The length field keeps its old value, so the payload claims more bytes than it has.
Bytes Cut(Bytes payload, size_t size) {
    payload.resize(size);
    return payload;
}

// Limits worked out: 8 pixels fill 32 bytes, whatever larger length is claimed. A length of 3
// draws nothing, yet still reports the full-screen update. A 42-byte frame takes 10 whole pixels,
// 40 bytes. The second record of TruncatedRecord has 100 of its 262 bytes and is dropped without
// an update. Column 200 starts at x = 3200 and row 255 at y = 4080, both outside, so neither is
// listed. A tile cut by the frame end is still listed: 1000 bytes hold 250 of its 256 pixels.
INSTANTIATE_TEST_SUITE_P(
    Inputs, HermonMalformed,
    testing::Values(
        MalformedCase{"HeaderCut", Bytes{1, 1, 0, 0, 0}, 16, 64, 0, 0},
        MalformedCase{"LengthBeyondPayload", WithLength(FullScreen(true, Bytes(8, 0x15)), 0xFFFFFFFF), 16, 64, 1, 32},
        MalformedCase{"LengthBelowHeader", WithLength(FullScreen(true, Bytes(8, 0x15)), 3), 16, 64, 1, 0},
        MalformedCase{"MorePixelsThanTheFrame", FullScreen(true, Bytes(100000, 0x15)), 16, 40, 1, 40},
        MalformedCase{"SixteenBitBeyondTheFrame", FullScreen(false, Bytes(100000, 0x15)), 16, 42, 1, 40},
        MalformedCase{"HugeTileCount", Tiles(true, 0xFFFFFFFF, {TileRecord(0, 0, true, 0x15)}), 16, 1024, 1, 1024},
        MalformedCase{"TruncatedRecord",
                      Cut(Tiles(true, 2, {TileRecord(0, 0, true, 0x15), TileRecord(0, 0, true, 0x2A)}), 10 + 262 + 100),
                      16, 1024, 1, 1024},
        MalformedCase{"TileRightOfTheRow", Tiles(true, 1, {TileRecord(0, 200, true, 0x15)}), 16, 1024, 0, 0},
        MalformedCase{"TileBelowTheFrame", Tiles(false, 1, {TileRecord(255, 0, false, 0x15)}), 16, 1024, 0, 0},
        MalformedCase{"TileAcrossTheFrameEnd", Tiles(true, 1, {TileRecord(0, 0, true, 0x15)}), 16, 1000, 1, 1000}),
    [](const testing::TestParamInfo<MalformedCase>& i) { return std::string(i.param.name); });

TEST(HermonDecoder, TileAcrossTheRightEdgeIsClippedToTheRow) {
    // Row length 24: the tile at column 1 covers x 16..23 of each row and must
    // not spill its other 8 pixels into the next row.
    const size_t width = 24;
    DecodeRun run(Info(width, 16), width * 16 * 4, Tiles(true, 1, {TileRecord(0, 1, true, 0x3F)}));
    run.Decode();
    ASSERT_EQ(run.updates.count, 1u);
    for (size_t y = 0; y < 16; ++y) {
        for (size_t x = 0; x < width; ++x) {
            // Spilled pixels would land at x 0 to 7 of the next row, so the left columns are
            // checked as well.
            EXPECT_EQ(run.Pixel(y * width + x)[1], x >= 16 ? 0xC0 : kUntouched) << x << "," << y;
        }
    }
}

// The fixed seed gives the same picture on each run; the mask keeps the 24 colour bits and clears
// the top byte.
RgbImage Noise(size_t width, size_t height, unsigned seed) {
    RgbImage image(width, height);
    std::mt19937 random(seed);
    for (uint32_t& p : image.pixels) p = random() & 0xFFFFFF;
    return image;
}

struct RoundTripCase {
    const char* name;
    Depth depth;
    bool tiles;
    size_t width;
    size_t height;
};

class HermonRoundTrip : public testing::TestWithParam<RoundTripCase> {};

TEST_P(HermonRoundTrip, EncodedPictureDecodesBackExactly) {
    const RoundTripCase& c = GetParam();
    const RgbImage image = Noise(c.width, c.height, 7);
    const auto tiles = hermon_encoder::TilesCovering(c.width, c.height);
    const hermon_encoder::Encoded encoded = c.tiles ? hermon_encoder::EncodeTiles(image, c.depth, tiles)
                                                    : hermon_encoder::EncodeFullScreen(image, c.depth);
    DecodeRun run(Info(static_cast<int16_t>(c.width), static_cast<int16_t>(c.height)), c.width * c.height * 4,
            encoded.payload);
    run.Decode();
    // The comparison uses the encoder's own picture, not the noise it was given: 24-bit colours
    // can't survive two or five bits per colour, so an exact match with the source would fail.
    EXPECT_EQ(run.Frame(), FrameOf(encoded.picture));
    EXPECT_EQ(run.updates.count, c.tiles ? tiles.size() : 1u);
}

// 40 is two and a half tiles, so the PartTiles cases have tiles that reach past the right and
// bottom edges.
INSTANTIATE_TEST_SUITE_P(Forms, HermonRoundTrip,
                         testing::Values(RoundTripCase{"Full8", Depth::k8Bit, false, 64, 48},
                                         RoundTripCase{"Full16", Depth::k16Bit, false, 64, 48},
                                         RoundTripCase{"Tiles8", Depth::k8Bit, true, 64, 48},
                                         RoundTripCase{"Tiles16", Depth::k16Bit, true, 64, 48},
                                         RoundTripCase{"PartTiles8", Depth::k8Bit, true, 40, 40},
                                         RoundTripCase{"PartTiles16", Depth::k16Bit, true, 40, 40}),
                         [](const testing::TestParamInfo<RoundTripCase>& i) { return std::string(i.param.name); });

// Once a Hermon decoder exists, the factory must hand back that same object for a Pilot3
// rectangle. The second call therefore yields no new object to own, and the unique_ptr from the
// first call stays the sole owner. The buffers are declared before it, so they outlive the
// decoder.
TEST(HermonDecoder, FactoryKeepsTheHermonDecoderForALaterPilot3Rectangle) {
    std::vector<uint8_t> payload(kPayloadBufferSize, 0);
    std::vector<uint8_t> frame(16 * 16 * 4, kUntouched);
    Decodeinfo first = Info(16, 16);
    std::unique_ptr<RMDecoder> decoder(RMDecoder::GetDecoder(first, payload.data(), frame.data(), frame.size()));
    ASSERT_NE(dynamic_cast<HermonVideoDecoder*>(decoder.get()), nullptr);

    Decodeinfo second = first;
    second.encoding = encoding::kPilot3;
    ASSERT_EQ(RMDecoder::GetDecoder(second, payload.data(), frame.data(), frame.size()), decoder.get());
    decoder->info = second;
    // Pilot3 would read this as a palette screen; Hermon sees 16-bit blue pixels.
    const Bytes hermon = FullScreen(false, {0x1F, 0x00});
    // The payload is written after the decoder was created, into the buffer whose address it was
    // given; payloadLength has to be set to match before Decode.
    std::copy(hermon.begin(), hermon.end(), payload.begin());
    decoder->payloadLength = static_cast<uint32_t>(hermon.size());
    std::vector<UpdateBlock> blocks(kUpdateBlockCapacity);
    UpdateBlocks_t updates{0, blocks.data()};
    EXPECT_EQ(decoder->Decode(updates), 1);
    EXPECT_EQ(Bytes(frame.begin(), frame.begin() + 4), (Bytes{0, 0xF8, 0, 0}));
    EXPECT_EQ(frame[4], kUntouched);
    // Destroying the decoder must clear the shared handle, or a later GetDecoder call could be
    // given a dangling pointer.
    decoder.reset();
    EXPECT_EQ(RMDecoder::DecoderHandle, nullptr);
}
}  // namespace

namespace {
// Valid payloads with bytes flipped, cut and their header fields replaced:
// whatever arrives, the decoder stays inside its buffers.
TEST(HermonDecoder, MangledPayloadsStayInsideTheBuffers) {
    const RgbImage image = Noise(64, 64, 9);
    const auto tiles = hermon_encoder::TilesCovering(64, 64);
    const std::vector<Bytes> seeds = {hermon_encoder::EncodeFullScreen(image, Depth::k8Bit).payload,
                                      hermon_encoder::EncodeFullScreen(image, Depth::k16Bit).payload,
                                      hermon_encoder::EncodeTiles(image, Depth::k8Bit, tiles).payload,
                                      hermon_encoder::EncodeTiles(image, Depth::k16Bit, tiles).payload};
    // A fixed seed makes a failing round repeatable.
    std::mt19937 random(17);
    for (int round = 0; round < 600; ++round) {
        Bytes payload = seeds[random() % seeds.size()];
        const int flips = static_cast<int>(random() % 8);
        for (int i = 0; i < flips; ++i) payload[random() % payload.size()] = static_cast<uint8_t>(random());
        // The new size is below the old one and may be 0. The size checks on the next two lines
        // keep the header writes inside what is left.
        if (random() % 3 == 0) payload.resize(random() % payload.size());
        if (payload.size() > 10 && random() % 4 == 0) StoreBE32(payload.data() + 2, static_cast<uint32_t>(random()));
        if (payload.size() > 10 && random() % 4 == 0) StoreBE32(payload.data() + 6, static_cast<uint32_t>(random()));
        // About a third of the rounds take a width from 0 to 2999, which includes rows above the
        // 1280 limit. The height stays 64, so the 1x1 refusal can't be hit and Decode isn't
        // expected to throw.
        const int16_t width = static_cast<int16_t>(random() % 3 == 0 ? random() % 3000 : 64);
        // The frame has 1 to 16384 bytes, so it is usually smaller than the 64x64 picture needs
        // and often ends inside a pixel.
        DecodeRun run(Info(width, 64), 1 + random() % (64 * 64 * 4), payload);
        // Damaged input isn't reported as an error: Decode still returns 1, and the update count
        // must stay within the list's capacity.
        ASSERT_EQ(run.Decode(), 1);
        ASSERT_LE(run.updates.count, kUpdateBlockCapacity);
    }
}
}  // namespace
