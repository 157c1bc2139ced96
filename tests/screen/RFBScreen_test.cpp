/*
 * Drives RFBScreen through a live loopback session: scripted messages go in through
 * ProtocolHandler, and the tests look at the screen's state, the decoder calls, the buffers lent
 * by the host, the host calls and the messages sent back. The fixture owns the session, the screen
 * and those buffers. A fake decoder is installed through the global RMDecoder::DecoderHandle
 * before the first update arrives, and the screen picks it up from there. Many scripts end with a
 * keep-alive, which is recognised only if the message before it was consumed to its exact end.
 */
#include "screen/RFBScreen.h"

#include <gtest/gtest.h>

#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "FakeDecoder.h"
#include "LoopbackSession.h"
#include "RecordingHostSink.h"
#include "common/ByteReader.h"

using testctl::Bytes;
using testctl::MessageBuilder;
using testctl::Script;

namespace {

constexpr int kKeepAlive = 22;
// The type byte 22 and one byte of content. ProtocolHandler returns the type, so a reader that is
// off by some bytes would most likely report something else.
const Bytes kKeepAliveMessage = {22, 9};

// Gives 1, 8, 15 and so on, modulo 256. As 7 is odd, the values repeat only after 256 bytes, so
// data shifted by a few bytes does not compare equal.
Bytes Pattern(size_t n) {
    Bytes b(n);
    for (size_t i = 0; i < n; ++i) b[i] = static_cast<uint8_t>(i * 7 + 1);
    return b;
}

// Builds the type byte 4 and five big-endian words: x, y, width, height and the shape flag. The
// type word and the pixels follow only when the flag is set. The pixel count is not tied to the
// size, so a test can announce negative or oversized shapes.
Bytes CursorMessage(int32_t x, int32_t y, int32_t w, int32_t h, bool shape, int32_t type, const Bytes& pixels) {
    MessageBuilder b;
    b.u8(4).be32(static_cast<uint32_t>(x)).be32(static_cast<uint32_t>(y)).be32(static_cast<uint32_t>(w));
    b.be32(static_cast<uint32_t>(h)).be32(shape ? 1 : 0);
    if (shape) b.be32(static_cast<uint32_t>(type)).bytes(pixels);
    return b;
}

// Holds one session with one screen. Install a fake decoder before the first Next(), and call
// Start() before anything that uses the session or the screen.
class ScreenWire : public ::testing::Test {
protected:
    // The decoder handle is global, so one left over from an earlier test would be used in place
    // of the decoder this test sets up.
    void SetUp() override { ASSERT_EQ(RMDecoder::DecoderHandle, nullptr); }

    void TearDown() override {
        // A fake installed but never picked up by an update is still ours.
        if (RMDecoder::DecoderHandle != nullptr && (!screen || screen->decoder != RMDecoder::DecoderHandle))
            delete RMDecoder::DecoderHandle;
        // The screen was built with a pointer to the session's protocol, so it has to go first. If
        // it holds the decoder, its destructor must free it and leave the global handle null,
        // which the last check confirms.
        screen.reset();
        session.reset();
        EXPECT_EQ(RMDecoder::DecoderHandle, nullptr);
    }

    // The default capacity is the 20-byte cursor header plus 64 x 64 pixels of 4 bytes, 16404
    // bytes in all.
    void Start(Script script, size_t cursorCapacity = 20 + 64 * 64 * 4) {
        session = std::make_unique<LoopbackSession>(std::move(script));
        ASSERT_TRUE(session->connected);
        screen = std::make_unique<RFBScreen>(&session->protocol);
        frame.assign(1024 * 768 * 4, 0);
        // All four bytes of a pixel hold its index modulo 256: pixel 300 is 44, 44, 44, 44.
        for (size_t i = 0; i < frame.size(); ++i) frame[i] = static_cast<uint8_t>(i / 4);
        cursorCapacity_ = cursorCapacity;
        // The cursor buffer has a guard area past the capacity it is lent with.
        cursor.assign(cursorCapacity + 64, 0xEE);
        screen->ScreenSetFrameBuff(frame.data(), frame.size(), cursor.data(), cursorCapacity);
    }

    // Handles one message. The result is 0 for an update decoded at once, -1 for one that was not,
    // and the type byte for the other messages used here.
    int Next() { return session->protocol.ProtocolHandler(); }

    // The stream is in step when the next message read is the keep-alive.
    void ExpectInStep() { EXPECT_EQ(Next(), kKeepAlive); }

    bool GuardIntact() const {
        for (size_t i = cursorCapacity_; i < cursor.size(); ++i)
            if (cursor[i] != 0xEE) return false;
        return true;
    }

    std::unique_ptr<LoopbackSession> session;
    std::unique_ptr<RFBScreen> screen;
    std::vector<uint8_t> frame;
    std::vector<uint8_t> cursor;
    size_t cursorCapacity_ = 0;
    RecordingHostSink sink;
};

// The sixth argument of UpdateMessage is the quick-cursor flag, 0 here. The decode therefore
// happens inside Next(), and ScreenGetInfo afterwards only reports what was stored, so the decode
// count stays at 1.
TEST_F(ScreenWire, UpdateIsDecodedAtOnceWithItsBlocks) {
    FakeDecoder* fake = FakeDecoder::Install();
    fake->blocks = {{0, 0, 16, 16}, {3, 2, 16, 16}, {63, 47, 16, 16}};
    fake->level = 5;
    fake->mode = 2;
    Bytes payload = Pattern(300);
    Start(Script().send(UpdateMessage(0, 0, 1024, 768, 87, 0, 300, payload)).send(kKeepAliveMessage));

    EXPECT_EQ(Next(), 0);
    EXPECT_EQ(fake->decodes, 1);
    EXPECT_EQ(fake->seenLength, 300u);
    EXPECT_EQ(Bytes(screen->payload.get(), screen->payload.get() + 300), payload);
    ScreenInfo_t info = screen->ScreenGetInfo();
    EXPECT_EQ(info.width, 1024);
    EXPECT_EQ(info.height, 768);
    EXPECT_EQ(info.encoding, 87);
    EXPECT_EQ(info.level, 5);
    EXPECT_EQ(info.mode, 2);
    ASSERT_EQ(info.updates.count, 3u);
    EXPECT_EQ(info.updates.blocks[2].x, 63);
    EXPECT_EQ(fake->decodes, 1) << "no deferred decode outside quick-cursor mode";
    ExpectInStep();
}

TEST_F(ScreenWire, FailedDecodeIsReportedAsNotDecoded) {
    FakeDecoder::Install()->result = 0;
    Start(Script().send(UpdateMessage(0, 0, 64, 64, 89, 0, 4, {1, 2, 3, 4})).send(kKeepAliveMessage));
    EXPECT_EQ(Next(), -1);
    ExpectInStep();
}

TEST_F(ScreenWire, NegativeSizeIsDecodedAsItsMagnitudeAndReportedWithItsSign) {
    FakeDecoder* fake = FakeDecoder::Install();
    // As signed 16-bit values 0xFC00 is -1024 and 0x8000 is -32768. The decoder gets 1024 and,
    // since 32768 does not fit, 32767, while the screen keeps the signed values.
    Start(Script().send(UpdateMessage(0, 0, 0xFC00, 0x8000, 87, 0, 1, {9})));
    EXPECT_EQ(Next(), 0);
    EXPECT_EQ(fake->seenInfo.width, 1024);
    EXPECT_EQ(fake->seenInfo.height, 32767) << "-32768 has no 16-bit magnitude";
    EXPECT_EQ(screen->info.width, -1024);
    EXPECT_EQ(screen->info.height, -32768);
}

// The first update has the flag clear and is decoded at once. The second has it set: its payload
// is only stored, Next() returns -1 and the decoder is marked pending. ScreenGetInfo later carries
// out the decode.
TEST_F(ScreenWire, QuickCursorModeDefersDecodeAndAsksForCursorAfterNextRequest) {
    FakeDecoder* fake = FakeDecoder::Install();
    fake->blocks = {{1, 1, 16, 16}};
    fake->level = 7;
    Start(Script()
              .send(UpdateMessage(0, 0, 800, 600, 87, 0, 2, {1, 2}))
              .send(UpdateMessage(0, 0, 800, 600, 87, 1, 3, {4, 5, 6})));
    EXPECT_EQ(Next(), 0);
    // Set by hand, since no cursor message has arrived, so that the next update can be seen to
    // clear it.
    screen->cursorShapeValid = 1;
    EXPECT_EQ(Next(), -1);
    EXPECT_EQ(fake->decodes, 1);
    EXPECT_EQ(fake->decodePending, 1);
    EXPECT_EQ(screen->cursorShapeValid, 0) << "entering quick-cursor mode forgets the shape";
    EXPECT_EQ(screen->info.updates.count, 0u);

    ScreenReqInfo_t req{0, 0, 800, 600, 1};
    screen->ScreenUpdate(req);
    screen->ScreenUpdate(req);
    // Two update requests of 10 bytes with the one-byte cursor request between them.
    auto msgs = session->sent(10 + 1 + 10);
    ASSERT_EQ(msgs.size(), 3u);
    // 800 is 0x0320 and 600 is 0x0258, both big-endian; the second byte is the last field of the
    // request.
    EXPECT_EQ(msgs[0].bytes, (Bytes{3, 1, 0, 0, 0, 0, 0x03, 0x20, 0x02, 0x58}));
    EXPECT_EQ(msgs[1].type, 25) << "the cursor request follows the first request only";
    EXPECT_EQ(msgs[2].type, 3);

    // This call runs the deferred decode on the 3 stored bytes, and only then do the level and the
    // block count describe the second update.
    ScreenInfo_t info = screen->ScreenGetInfo();
    EXPECT_EQ(fake->decodes, 2);
    EXPECT_EQ(fake->seenLength, 3u);
    EXPECT_EQ(fake->decodePending, 0);
    EXPECT_EQ(info.level, 7);
    EXPECT_EQ(info.updates.count, 1u);
    screen->ScreenGetInfo();
    EXPECT_EQ(fake->decodes, 2) << "a stored frame is decoded once";
}

TEST_F(ScreenWire, StayingInQuickCursorModeDoesNotForgetTheShape) {
    FakeDecoder::Install();
    Start(Script()
              .send(UpdateMessage(0, 0, 8, 8, 87, 1, 1, {1}))
              .send(UpdateMessage(0, 0, 8, 8, 87, 1, 1, {1})));
    Next();
    // Both flags are changed by hand after the mode was entered, so an update that ran the entry
    // steps again would show in them.
    screen->cursorPosPending = 0;
    screen->cursorShapeValid = 1;
    Next();
    EXPECT_EQ(screen->cursorShapeValid, 1);
    EXPECT_EQ(screen->cursorPosPending, 0);
}

// length is what the message announces and bytesOnWire is what really follows it. They differ only
// for the negative length.
struct DroppedCase {
    const char* name;
    bool installDecoder;
    uint32_t encoding;
    uint32_t length;
    size_t bytesOnWire;
};

void PrintTo(const DroppedCase& c, std::ostream* os) { *os << c.name; }

// 0xFFFFFFFB is -5 as a signed number, so no payload follows. In the last case the payload is one
// byte larger than the buffer: it cannot be stored, but all of it must still be read off the
// stream.
const DroppedCase kDroppedCases[] = {
    {"ZeroLength", true, 87, 0, 0},
    {"NegativeLength", true, 87, 0xFFFFFFFB, 0},
    {"UnknownEncodingBeforeAnyDecoder", false, 50, 100, 100},
    {"LongerThanPayloadBuffer", true, 87, static_cast<uint32_t>(kPayloadBufferSize + 1), kPayloadBufferSize + 1},
};

class ScreenDropped : public ScreenWire, public ::testing::WithParamInterface<DroppedCase> {};

TEST_P(ScreenDropped, NotDecodedAndStreamInStep) {
    const DroppedCase& c = GetParam();
    FakeDecoder* fake = c.installDecoder ? FakeDecoder::Install() : nullptr;
    Start(Script()
              .send(UpdateMessage(0, 0, 640, 480, c.encoding, 0, c.length, Bytes(c.bytesOnWire, 0x5A)))
              .send(kKeepAliveMessage));
    EXPECT_EQ(Next(), -1);
    ExpectInStep();
    if (fake != nullptr) {
        EXPECT_EQ(fake->decodes, 0);
    }
    // With encoding 87 the screen takes up the decoder even though the payload is dropped, and
    // with the unknown encoding it stays null. The size from the message is kept in each case.
    EXPECT_EQ(screen->decoder, fake);
    EXPECT_EQ(screen->info.width, 640);
}

INSTANTIATE_TEST_SUITE_P(Table, ScreenDropped, ::testing::ValuesIn(kDroppedCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(ScreenWire, UnknownEncodingThenKnownOneCreatesThatDecoder) {
    Start(Script()
              .send(UpdateMessage(0, 0, 64, 64, 50, 0, 2, {1, 2}))
              .send(UpdateMessage(0, 0, 64, 64, 96, 0, 2, {1, 2})));
    EXPECT_EQ(Next(), -1);
    EXPECT_EQ(screen->decoder, nullptr);
    // The result is not checked: the test is about which decoder exists, not about whether two
    // bytes decode.
    Next();
    EXPECT_NE(screen->decoder, nullptr);
    EXPECT_EQ(screen->decoder, RMDecoder::DecoderHandle);
}

TEST_F(ScreenWire, TwoScreensSharingTheDecoderFreeItOnce) {
    Bytes update = UpdateMessage(0, 0, 64, 64, 87, 0, 1, {1});
    Start(Script().send(update).send(update));
    // Constructing a screen makes it the protocol's current one, so the first update goes to this
    // second screen, as its decoder shows.
    auto second = std::make_unique<RFBScreen>(&session->protocol);
    Next();
    ASSERT_NE(second->decoder, nullptr);
    screen->info.width = 0;
    // Points the protocol back at the first screen, so that the second update makes it pick up the
    // decoder that already exists.
    session->protocol.screen = screen.get();
    Next();
    EXPECT_EQ(screen->decoder, second->decoder);
    // The first of the two screens to be destroyed frees the shared decoder and clears the global
    // handle; the other one has to go by that handle.
    second.reset();
    EXPECT_EQ(RMDecoder::DecoderHandle, nullptr);
    screen.reset();  // must not free the decoder again
}

TEST_F(ScreenWire, MoreBlocksThanTheListHoldsCollapseToOneFullScreenUpdate) {
    FakeDecoder* fake = FakeDecoder::Install();
    // 7000 blocks more than the list can hold. The result must be one full-screen mark, since a
    // list cut short would leave changed areas unreported.
    fake->blocks.assign(kUpdateBlockCapacity + 7000, UpdateBlock{1, 1, 16, 16});
    Start(Script()
              .send(UpdateMessage(0, 0, 1024, 768, 87, 0, 1, {1}))
              .send(UpdateMessage(0, 0, 1024, 768, 87, 0, 1, {1})));
    Next();
    ASSERT_EQ(screen->info.updates.count, 1u);
    EXPECT_TRUE(IsFullScreenMark(screen->info.updates.blocks[0]));

    // A decoder that miscounts is cut back to the list's room as well.
    fake->blocks.clear();
    fake->overrunCount = kUpdateBlockCapacity + 1;
    Next();
    ASSERT_EQ(screen->info.updates.count, 1u);
    EXPECT_TRUE(IsFullScreenMark(screen->info.updates.blocks[0]));
}

// width and height are the announced size, and pixelBytes is what is really sent. validAfter is
// the expected shape flag, which the test sets to 1 beforehand, so 0 means that the message
// cleared it.
struct CursorCase {
    const char* name;
    int32_t width, height;
    bool shape;
    size_t pixelBytes;  // sent after the type word
    uint8_t validAfter;
};

void PrintTo(const CursorCase& c, std::ostream* os) { *os << c.name; }

// A shape takes 2 bytes a pixel: 16 x 16 is 512 bytes, 64 x 64 is 8192, and 100 x 100 is 20000,
// which is too large to keep. With -2 x -2 the product is 8, with -2 x 2 it is -8.
const CursorCase kCursorCases[] = {
    {"PositionOnlyKeepsShapeFlag", 16, 16, false, 0, 1},
    {"Shape16x16Reads512Bytes", 16, 16, true, 512, 1},
    {"Shape64x64Fits", 64, 64, true, 8192, 1},
    {"ShapeLargerThanBufferIsDropped", 100, 100, true, 20000, 0},
    // Both sizes negative: width x height x 2 is positive and those bytes follow.
    {"BothSizesNegativeReads8Bytes", -2, -2, true, 8, 1},
    {"BothSizesNegativeLargerThanBufferIsDropped", -100, -100, true, 20000, 0},
    // One size negative: the count is negative, nothing is read.
    {"OneSizeNegativeReadsNothing", -2, 2, true, 0, 1},
};

class ScreenCursor : public ScreenWire, public ::testing::WithParamInterface<CursorCase> {};

TEST_P(ScreenCursor, ShapeReadOrDroppedInStep) {
    const CursorCase& c = GetParam();
    Bytes pixels = Pattern(c.pixelBytes);
    Start(Script().send(CursorMessage(5, 6, c.width, c.height, c.shape, 0, pixels)).send(kKeepAliveMessage));
    screen->cursorShapeValid = 1;
    EXPECT_EQ(Next(), 4);
    EXPECT_EQ(screen->cursorX, 5);
    EXPECT_EQ(screen->cursorY, 6);
    EXPECT_EQ(screen->cursorWidth, c.width);
    EXPECT_EQ(screen->cursorShapeValid, c.validAfter);
    // The pixels are compared only where a shape was read and kept; a position-only or dropped
    // message has nothing to compare.
    if (c.shape && c.validAfter && !pixels.empty()) {
        EXPECT_EQ(0, std::memcmp(screen->cursorShape, pixels.data(), pixels.size()));
    }
    ExpectInStep();
    EXPECT_TRUE(sink.calls().empty()) << "not in quick-cursor mode";
}

INSTANTIATE_TEST_SUITE_P(Table, ScreenCursor, ::testing::ValuesIn(kCursorCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(ScreenWire, CursorMessageInQuickModeAsksForPositionAndTellsHost) {
    FakeDecoder::Install();
    Start(Script()
              .send(UpdateMessage(0, 0, 64, 64, 87, 1, 1, {1}))
              .send(CursorMessage(1, 2, 2, 2, true, 1, Pattern(8))));
    Next();
    // Cleared by hand so that no request is outstanding. ScreenUpdate is not called in this test,
    // so the type 25 request below comes from handling the cursor message itself.
    screen->cursorPosPending = 0;
    EXPECT_EQ(Next(), 4);
    EXPECT_EQ(screen->cursorType, 1);
    EXPECT_EQ(sink.calls(), std::vector<std::string>{"getQuickCursor"});
    auto msgs = session->sent(1);
    ASSERT_EQ(msgs.size(), 1u);
    EXPECT_EQ(msgs[0].type, 25);
}

// Null tells the host that there is no cursor to show, yet the first word of the cursor buffer is
// still set to 0. The 0xEE that Start() filled in shows how far the write went.
TEST_F(ScreenWire, FrontGroundBeforeAnyShapeClearsModeAndShowsNothing) {
    Start(Script());
    EXPECT_EQ(screen->GeFrontGround(), nullptr);
    EXPECT_EQ(Bytes(cursor.begin(), cursor.begin() + 4), (Bytes{0, 0, 0, 0}));
    EXPECT_EQ(cursor[4], 0xEE) << "only the mode word is written";
}

TEST_F(ScreenWire, FrontGroundWithoutFrameBufferShowsNothing) {
    // Start() is bypassed because it lends a frame buffer, which this test has to do without.
    session = std::make_unique<LoopbackSession>(Script());
    screen = std::make_unique<RFBScreen>(&session->protocol);
    cursor.assign(64, 0xEE);
    screen->ScreenSetFrameBuff(nullptr, 0, cursor.data(), cursor.size());
    // A valid shape of 2 x 2 is faked so that the call gets past the check for a missing shape and
    // reaches the one for the frame buffer.
    screen->cursorShapeValid = 1;
    screen->cursorWidth = screen->cursorHeight = 2;
    ::testing::internal::CaptureStdout();
    EXPECT_EQ(screen->GeFrontGround(), nullptr);
    EXPECT_EQ(::testing::internal::GetCapturedStdout(), "FrameBuffer == 0\n");
    EXPECT_EQ(cursor[0], 0);
}

TEST_F(ScreenWire, FrontGroundInNormalModeWritesHeaderOnly) {
    FakeDecoder* fake = FakeDecoder::Install();
    Start(Script()
              .send(UpdateMessage(0, 0, 1024, 768, 87, 0, 1, {1}))
              .send(CursorMessage(-3, 700, 16, 8, true, 0, Pattern(256))));
    Next();
    Next();
    ASSERT_EQ(screen->GeFrontGround(), cursor.data());
    // The header is five big-endian words: mode, x, y, width and height, 20 bytes in all. x is
    // signed, so -3 has to survive the trip.
    EXPECT_EQ(LoadBE32(&cursor[0]), 0u);
    EXPECT_EQ(static_cast<int32_t>(LoadBE32(&cursor[4])), -3);
    EXPECT_EQ(LoadBE32(&cursor[8]), 700u);
    EXPECT_EQ(LoadBE32(&cursor[12]), 16u);
    EXPECT_EQ(LoadBE32(&cursor[16]), 8u);
    // The first byte after the header is untouched: in normal mode the pixels are not composed
    // here and the decoder is not asked to mix.
    EXPECT_EQ(cursor[20], 0xEE);
    EXPECT_EQ(fake->mixes, 0);
}

TEST_F(ScreenWire, FrontGroundInQuickModeComposesOverScreenPixels) {
    FakeDecoder* fake = FakeDecoder::Install();
    Start(Script()
              .send(UpdateMessage(0, 0, 1024, 768, 87, 1, 1, {1}))
              .send(CursorMessage(10, 20, 4, 3, true, 1, Pattern(24))));
    Next();
    Next();
    ASSERT_EQ(screen->GeFrontGround(), cursor.data());
    EXPECT_EQ(LoadBE32(&cursor[0]), 1u);
    ASSERT_EQ(fake->mixes, 1);
    // The composed pixels go straight into the host's cursor buffer, right behind the 20-byte
    // header.
    EXPECT_EQ(fake->cursor.output, cursor.data() + 20);
    EXPECT_EQ(fake->cursor.type, 1);
    // The casts make this a comparison of addresses: the mixer works on the screen's own shape
    // buffer, not on a copy.
    EXPECT_EQ(reinterpret_cast<const uint8_t*>(fake->cursor.shape),
              reinterpret_cast<const uint8_t*>(screen->cursorShape));
    // The background is packed to the cursor's size: 4 x 3 pixels of 4 bytes are 48 bytes, a row
    // is 16, and row 1 starts at byte 16.
    ASSERT_EQ(fake->background.size(), 4u * 3 * 4);
    // Row 1 of the background starts at pixel (10, 21) of the frame.
    size_t offset = (21 * 1024 + 10) * 4;
    EXPECT_EQ(0, std::memcmp(&fake->background[16], &frame[offset], 16));
    // Byte 47 is the last of the 48 composed bytes, so the whole image was written.
    EXPECT_EQ(cursor[20 + 47], 0xAB);
    EXPECT_TRUE(GuardIntact());
}

// The cursor spans x 1020 to 1027 on a screen 1024 wide. The mix still takes place, but over a
// background of 8 x 2 zero pixels instead of pixels from the frame.
TEST_F(ScreenWire, FrontGroundOutsideScreenComposesOverZeros) {
    FakeDecoder* fake = FakeDecoder::Install();
    Start(Script()
              .send(UpdateMessage(0, 0, 1024, 768, 87, 1, 1, {1}))
              .send(CursorMessage(1020, 0, 8, 2, true, 1, Pattern(32))));
    Next();
    Next();
    screen->GeFrontGround();
    ASSERT_EQ(fake->mixes, 1);
    EXPECT_EQ(fake->background, Bytes(8 * 2 * 4, 0));
}

// A 4 x 4 cursor needs 20 + 64 = 84 bytes and 80 are lent. The mix is left out entirely rather
// than done for the part that fits.
TEST_F(ScreenWire, FrontGroundNeverWritesPastCursorBufferCapacity) {
    FakeDecoder* fake = FakeDecoder::Install();
    // Room for the header and 15 of the 16 pixels of a 4 x 4 cursor.
    Start(Script()
              .send(UpdateMessage(0, 0, 1024, 768, 87, 1, 1, {1}))
              .send(CursorMessage(0, 0, 4, 4, true, 1, Pattern(32))),
          20 + 15 * 4);
    Next();
    Next();
    EXPECT_EQ(screen->GeFrontGround(), cursor.data()) << "the header still tells the host where the cursor is";
    EXPECT_EQ(fake->mixes, 0);
    EXPECT_TRUE(GuardIntact());
}

// The third message has no shape: it changes the size to 128 x 128 while the flag and the old
// pixels stay. The cursor buffer is made large enough for that size, so its capacity cannot be
// what prevents the mix.
TEST_F(ScreenWire, FrontGroundIgnoresSizeThatOutgrewTheHeldShape) {
    FakeDecoder* fake = FakeDecoder::Install();
    Start(Script()
              .send(UpdateMessage(0, 0, 1024, 768, 87, 1, 1, {1}))
              .send(CursorMessage(0, 0, 4, 4, true, 1, Pattern(32)))
              .send(CursorMessage(0, 0, 128, 128, false, 0, {})),
          20 + 128 * 128 * 4);
    Next();
    Next();
    Next();
    EXPECT_EQ(screen->cursorShapeValid, 1);
    screen->GeFrontGround();
    EXPECT_EQ(fake->mixes, 0) << "the shape held is 4 x 4; a 128 x 128 one would be read past its buffer";
}

// The first frame buffer stays for the life of the screen, but each call replaces the cursor
// buffer. GeFrontGround writes its mode word into the new one and leaves the old one at 0xEE.
TEST_F(ScreenWire, SecondFrameBufferIsIgnoredCursorBufferReplaced) {
    Start(Script());
    std::vector<uint8_t> otherFrame(16, 0);
    std::vector<uint8_t> otherCursor(64, 0xCC);
    screen->ScreenSetFrameBuff(otherFrame.data(), otherFrame.size(), otherCursor.data(), otherCursor.size());
    EXPECT_EQ(screen->ScreenGetFreame(), frame.data());
    EXPECT_EQ(screen->frameLength, frame.size());
    screen->GeFrontGround();
    EXPECT_EQ(otherCursor[0], 0);
    EXPECT_EQ(cursor[0], 0xEE);
}

// a and b are the values the host should receive, and fwProtocol is the setting expected on the
// protocol afterwards.
struct LanguageCase {
    const char* name;
    Bytes first;   // sent with the type byte
    Bytes second;  // sent after a pause
    int a, b;
    uint8_t fwProtocol;
};

void PrintTo(const LanguageCase& c, std::ostream* os) { *os << c.name; }

// The length of the reply decides its meaning: 8 bytes give two values and set fwProtocol to 1, 4
// bytes give one value, with 0 for the second, and set it to 0. Two bytes alone are an unfinished
// value, so 0, 0 and the later 0, 5 make 5.
const LanguageCase kLanguageCases[] = {
    {"EightBytesTwoValues", {0, 0, 0, 1, 0, 0, 0, 2}, {}, 1, 2, 1},
    {"FourBytesOneValue", {0, 0, 0, 3}, {}, 3, 0, 0},
    {"ValueSplitAcrossReadsIsCompleted", {0, 0}, {0, 5}, 5, 0, 0},
};

class ScreenLanguage : public ScreenWire, public ::testing::WithParamInterface<LanguageCase> {};

TEST_P(ScreenLanguage, ReplyReachesHostAndSetsMessageForm) {
    const LanguageCase& c = GetParam();
    Bytes first = {60};
    first.insert(first.end(), c.first.begin(), c.first.end());
    Script script;
    // The reply carries no length field, so the pause keeps the bytes that follow from being taken
    // for a second value.
    script.send(first).sleep(200);
    if (!c.second.empty()) script.send(c.second).sleep(100);
    script.send(kKeepAliveMessage);
    Start(std::move(script));
    // Starts from the opposite of the expected setting, so that leaving it alone would fail the
    // test.
    session->protocol.fwProtocol = c.fwProtocol ? 0 : 1;
    EXPECT_EQ(Next(), 60);
    EXPECT_EQ(sink.calls(), std::vector<std::string>{"getScreenUILangConfig " + std::to_string(c.a) + " " +
                                                      std::to_string(c.b)});
    EXPECT_EQ(session->protocol.fwProtocol, c.fwProtocol);
    ExpectInStep();
}

INSTANTIATE_TEST_SUITE_P(Table, ScreenLanguage, ::testing::ValuesIn(kLanguageCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(ScreenWire, SetInfoSendsOnlyOnChange) {
    Start(Script());
    UpdateBlock* own = screen->info.updates.blocks;
    ScreenInfo_t same = screen->ScreenGetInfo();
    screen->ScreenSetInfo(same);
    ScreenInfo_t changed = same;
    changed.level = 3;
    changed.mode = 0x1234;
    UpdateBlock foreign[1];
    // The caller's list is a local array. Taking over the whole struct would replace the screen's
    // own block pointer with one that ends with this test.
    changed.updates.blocks = foreign;
    screen->ScreenSetInfo(changed);
    screen->ScreenSetInfo(changed);
    auto msgs = session->sent(5);
    ASSERT_EQ(msgs.size(), 1u);
    // Type 50, then level 3 and mode 0x1234 as big-endian 16-bit values. Neither the unchanged
    // info nor the repeated call adds a message.
    EXPECT_EQ(msgs[0].bytes, (Bytes{50, 0, 3, 0x12, 0x34}));
    EXPECT_EQ(screen->info.level, 3);
    EXPECT_EQ(screen->info.updates.blocks, own) << "the screen keeps its own block list";
}

TEST_F(ScreenWire, SmallMessagesHaveTheirLayouts) {
    Start(Script());
    screen->ScreenCalibration();
    screen->ScreenSetPosition({-2, 300});
    screen->ScreenUpdate({1, 2, 0x10400, 768, 0});
    auto msgs = session->sent(2 + 9 + 10);
    ASSERT_EQ(msgs.size(), 3u);
    EXPECT_EQ(msgs[0].bytes, (Bytes{23, 1}));
    // The position goes out as two signed big-endian words: -2 is FF FF FF FE and 300 is 00 00 01
    // 2C.
    EXPECT_EQ(msgs[1].bytes, (Bytes{21, 0xFF, 0xFF, 0xFF, 0xFE, 0, 0, 1, 0x2C}));
    // The width 0x10400 loses its top bit and is sent as 0x0400.
    EXPECT_EQ(msgs[2].bytes, (Bytes{3, 0, 0, 1, 0, 2, 0x04, 0x00, 0x03, 0x00})) << "low 16 bits only";
}

struct RectCase {
    const char* name;
    ScreenReqInfo_t rect;
    bool ok;
};

void PrintTo(const RectCase& c, std::ostream* os) { *os << c.name; }

// The right and bottom limits are exclusive: 1020 + 4 = 1024 and 765 + 3 = 768 just fit a 1024 x
// 768 screen, while 1021 + 4 and 766 + 3 are one too many.
const RectCase kRectCases[] = {
    {"Inside", {10, 20, 4, 3, 0}, true},
    {"TouchingBottomRight", {1020, 765, 4, 3, 0}, true},
    {"NegativeX", {-1, 0, 4, 3, 0}, false},
    {"NegativeY", {0, -1, 4, 3, 0}, false},
    {"PastRight", {1021, 0, 4, 3, 0}, false},
    {"PastBottom", {0, 766, 4, 3, 0}, false},
    {"NegativeWidth", {8, 0, -4, 3, 0}, false},
};

class ScreenRect : public ScreenWire, public ::testing::WithParamInterface<RectCase> {};

TEST_P(ScreenRect, CopiesRowsOnlyInsideScreen) {
    const RectCase& c = GetParam();
    Start(Script());
    // No update arrives in this test, so the screen size is set by hand.
    screen->info.width = 1024;
    screen->info.height = 768;
    std::vector<uint8_t> dst(4 * 3 * 4, 0x77);
    EXPECT_EQ(screen->ScreenGetRect(c.rect, dst.data()), c.ok);
    if (c.ok) {
        // The destination is packed at 16 bytes a row, so its last row, row 2, starts at byte 32,
        // while the source steps by the full screen width.
        size_t offset = (static_cast<size_t>(c.rect.y + 2) * 1024 + c.rect.x) * 4;
        EXPECT_EQ(0, std::memcmp(&dst[32], &frame[offset], 16));
    } else {
        // A refused rectangle must leave the destination as it was, with no rows partly copied.
        EXPECT_EQ(dst, std::vector<uint8_t>(dst.size(), 0x77));
    }
}

INSTANTIATE_TEST_SUITE_P(Table, ScreenRect, ::testing::ValuesIn(kRectCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(ScreenWire, RectBeyondTheHostFrameBufferIsRefused) {
    Start(Script());
    // A screen announced larger than the buffer the host lent.
    screen->info.width = 2048;
    screen->info.height = 2048;
    std::vector<uint8_t> dst(16);
    // Row 1000 of a 2048-wide screen starts at pixel 2048000, but the lent buffer holds 1024 x 768
    // = 786432. Row 10 starts at pixel 20480 and fits, so it is the rectangle that is tested
    // against the buffer, not the screen size.
    EXPECT_FALSE(screen->ScreenGetRect({0, 1000, 4, 1, 0}, dst.data()));
    EXPECT_TRUE(screen->ScreenGetRect({0, 10, 4, 1, 0}, dst.data()));
}

}  // namespace
