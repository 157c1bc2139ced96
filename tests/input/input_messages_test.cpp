// The keyboard's, mouse's and privilege object's client messages byte by
// byte on a real connection, and the server messages that update them.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>

#include "LoopbackSession.h"
#include "OpenSslOracle.h"
#include "input/PointerCipherSettings.h"
#include "input/RFBKeyboard.h"
#include "input/RFBMouse.h"
#include "protocol/RFBPrivilege.h"

namespace {

using testctl::Bytes;
using testctl::MessageBuilder;

// The objects of a desktop over one connection, declared after the session
// so that they go before the protocol does.
struct Input {
    LoopbackSession session;
    RFBKeyboard keyboard{&session.protocol};
    RFBMouse mouse{&session.protocol};
    RFBPrivilege privilege{&session.protocol};

    explicit Input(testctl::Script script = testctl::Script().hold()) : session(std::move(script)) {}

    // The bytes sent since the last call, once `expected` of them (and the
    // hot-plug request that marks the end) arrived: anything sent before the
    // marker, too much or too little, makes the result differ.
    Bytes sentSoFar(size_t expected) {
        // The hot-plug request is a single byte sent after everything under test. With 18 bytes
        // expected and none seen yet, the wait is for 19, and the last of them must be the marker.
        mouse.MouseHotPlug();
        Bytes all = session.receivedAtLeast(seen_ + expected + 1);
        EXPECT_GT(all.size(), seen_);
        // Without new bytes the range below would end before it starts, so the failed expectation
        // above is followed by an early return.
        if (all.size() <= seen_) return {};
        EXPECT_EQ(all.back(), msg::kHotPlug);
        Bytes got(all.begin() + static_cast<long>(seen_), all.end() - 1);
        // The marker is counted as seen too, so the next call starts behind it.
        seen_ = all.size();
        return got;
    }

private:
    size_t seen_ = 0;
};

// Layout of the 18 bytes: type 4, a zero flag, the down byte, two zero bytes, the key in
// big-endian order and nine zero bytes.
Bytes keyEvent(uint8_t down, uint32_t key) { return MessageBuilder().u8(4).u8(0).u8(down).be16(0).be32(key).zeros(9); }

// Also 18 bytes: type 5, a zero flag for plain, the buttons, x and y in big-endian order and
// eleven zero bytes.
Bytes pointerEvent(uint8_t buttons, uint16_t x, uint16_t y) {
    return MessageBuilder().u8(5).u8(0).u8(buttons).be16(x).be16(y).zeros(11);
}

Bytes concat(std::initializer_list<Bytes> parts) {
    Bytes all;
    for (const Bytes& p : parts) all.insert(all.end(), p.begin(), p.end());
    return all;
}

// The 64 bytes run from 0xA0 to 0xDF without repeating, so a shifted or shortened copy shows in
// the comparison.
Bytes kickData() {
    Bytes d(64);
    for (size_t i = 0; i < d.size(); ++i) d[i] = static_cast<uint8_t>(0xA0 + i);
    return d;
}

// The parameters are wider than the wire fields on purpose of the cases below, which pass values
// that have to be cut down.
MouseInfo_t pointer(int32_t x, int32_t y, int32_t buttons, int32_t wheel = 0) { return {x, y, buttons, wheel}; }

// An empty `expected` means that the action must send nothing at all.
struct WireCase {
    const char* name;
    std::function<void(Input&)> act;
    Bytes expected;
};

TEST(InputMessages, ExactBytesOnTheWire) {
    // Position and wheel are cut to 16 bits: x 70000 becomes 70000 - 65536 = 4464, and wheel
    // 0xFFFF counts as -1. Each wheel step is a pair of events, first with button bit 8 (up) or 16
    // (down) added, then with the caller's buttons alone, so two steps up make four events. A
    // wheel of 65536 is not zero but has zero low bits, so not even a plain event goes out.
    const WireCase cases[] = {
        {"caps lock marked off, pressed", [](Input& in) { in.keyboard.KeyboardAction({0, 0xFF39, 0, 1}); },
         keyEvent(1, 0xFF39)},
        {"A released", [](Input& in) { in.keyboard.KeyboardAction({0, 4, 0, 0}); }, keyEvent(0, 4)},
        {"key and down flag unchecked", [](Input& in) { in.keyboard.Sendkey(-1, 0x1FF); }, keyEvent(0xFF, 0xFFFFFFFF)},
        {"only keyCode and keyDown travel", [](Input& in) { in.keyboard.KeyboardAction({0x41, 7, 1, 1, 1, 1, 1}); },
         keyEvent(1, 7)},
        {"keyboard information request", [](Input& in) { in.keyboard.KeyboardUpdateInfo(); }, {53}},
        {"keyboard sync, reset and set type send nothing",
         [](Input& in) {
             in.keyboard.KeyboardSync();
             in.keyboard.KeyboardReset();
             in.keyboard.KeyboardSetType({1, 2, 3});
         },
         {}},
        {"plain pointer event", [](Input& in) { in.mouse.MouseAction(pointer(100, 200, 1)); }, pointerEvent(1, 100, 200)},
        {"coordinates keep their low 16 bits", [](Input& in) { in.mouse.MouseAction(pointer(70000, -1, 0x1FF)); },
         pointerEvent(0xFF, 4464, 0xFFFF)},
        {"negative x is two's complement", [](Input& in) { in.mouse.MouseAction(pointer(-2, 65535, 2)); },
         pointerEvent(2, 0xFFFE, 0xFFFF)},
        {"wheel up twice", [](Input& in) { in.mouse.MouseAction(pointer(10, 20, 0, 2)); },
         concat({pointerEvent(8, 10, 20), pointerEvent(0, 10, 20), pointerEvent(8, 10, 20), pointerEvent(0, 10, 20)})},
        {"wheel down keeps the other buttons", [](Input& in) { in.mouse.MouseAction(pointer(1, 2, 1, -1)); },
         concat({pointerEvent(17, 1, 2), pointerEvent(1, 1, 2)})},
        {"wheel 65536 has no steps", [](Input& in) { in.mouse.MouseAction(pointer(1, 2, 1, 65536)); }, {}},
        {"wheel counts its low 16 bits", [](Input& in) { in.mouse.MouseAction(pointer(3, 4, 0, 0x10001)); },
         concat({pointerEvent(8, 3, 4), pointerEvent(0, 3, 4)})},
        {"wheel 0xFFFF is one step down", [](Input& in) { in.mouse.MouseAction(pointer(3, 4, 0, 0xFFFF)); },
         concat({pointerEvent(16, 3, 4), pointerEvent(0, 3, 4)})},
        {"pointer synchronisation", [](Input& in) { in.mouse.MouseSync(); }, {7, 7, 128}},
        {"pointer reset", [](Input& in) { in.mouse.MouseReset(); }, {8, 1}},
        {"pointer information request", [](Input& in) { in.mouse.MouseUpdateInfo(); }, {55}},
        {"set pointer mode unchanged sends nothing", [](Input& in) { in.mouse.MouseSetPT({1, 1, 0}); }, {}},
        {"set pointer mode 1 to 0", [](Input& in) { in.mouse.MouseSetPT({0, 0, 0}); }, {54, 0, 0}},
        {"set pointer mode, truncated", [](Input& in) { in.mouse.MouseSetPT({0, 0x102, 0x1FF}); }, {54, 0xFF, 2}},
        {"set pointer mode only when it changes",
         [](Input& in) {
             // The record starts at mode 1, so the first call changes it and sends {54, 0, 3},
             // encryption before mode. The second differs only in `updated`, which does not count
             // as a change. The reset then sends the stored mode, 3.
             in.mouse.MouseSetPT({0, 3, 0});
             in.mouse.MouseSetPT({1, 3, 0});
             in.mouse.MouseReset();
         },
         {54, 0, 3, 8, 3}},
        {"kick request",
         [](Input& in) {
             // The request is 73 bytes: the type, the first argument as four big-endian bytes,
             // four zero bytes and the 64 bytes of data. A null pointer, as in the next case, puts
             // 64 zeros in their place.
             Bytes d = kickData();
             in.privilege.SendKickRequest(2, d.data());
         },
         concat({{56, 0, 0, 0, 2, 0, 0, 0, 0}, kickData()})},
        {"kick request without data", [](Input& in) { in.privilege.SendKickRequest(-1, nullptr); },
         concat({{56, 0xFF, 0xFF, 0xFF, 0xFF, 0, 0, 0, 0}, Bytes(64, 0)})},
    };
    // A new connection for each case keeps a mode set by one from changing what the next one
    // sends.
    for (const WireCase& c : cases) {
        SCOPED_TRACE(c.name);
        Input in;
        ASSERT_TRUE(in.session.connected);
        c.act(in);
        Bytes sent = in.sentSoFar(c.expected.size());
        // Compared as hex text so that a failure prints the bytes in readable form.
        EXPECT_EQ(testctl::ToHex(sent), testctl::ToHex(c.expected));
    }
}

TEST(InputMessages, MouseSetPTStoresAllThreeFieldsOnlyOnAChange) {
    Input in;
    // Set by hand to make a store visible: the next call passes 0 in this field, so a 1 that
    // survives proves that nothing was written.
    in.mouse.pointerInfo.updated = 1;
    in.mouse.MouseSetPT({0, 1, 0});  // same mode and encryption: not stored
    EXPECT_EQ(in.mouse.MouseGetPT().updated, 1);
    in.mouse.MouseSetPT({0, 2, 0});
    PTerInfo_t pt = in.mouse.MouseGetPT();
    EXPECT_EQ(pt.updated, 0);
    EXPECT_EQ(pt.mode, 2);
    EXPECT_EQ(pt.encrypt, 0);
}

TEST(InputMessages, KeyboardAndPointerInformationUpdateTheRecords) {
    // Message 53 carries the keyboard bytes and then the pointer bytes.
    Input in(testctl::Script().send({53, 1, 7, 0, 2}).send({55, 0, 3}).hold());
    // The Proc methods expect the type byte to be gone already. From {53, 1, 7, 0, 2} the keyboard
    // then reads encrypt 1 and type 7, and the pointer reads encrypt 0 and mode 2.
    ASSERT_EQ(in.session.protocol.stream->StreamRead8(), msg::kKeyboardInfo);
    in.keyboard.ProcKeyboardInfo();
    // Must follow directly: the two pointer bytes still wait on the stream and would otherwise be
    // taken for the type of the next message.
    in.mouse.ProcMouseInfo();
    KeyTypeInfo_t kt = in.keyboard.KeyboardGetType();
    EXPECT_EQ(kt.updated, 1);
    EXPECT_EQ(kt.type, 7);
    EXPECT_EQ(kt.encrypt, 1);
    PTerInfo_t pt = in.mouse.MouseGetPT();
    EXPECT_EQ(pt.updated, 1);
    EXPECT_EQ(pt.mode, 2);
    EXPECT_EQ(pt.encrypt, 0);

    // Key events stay plain whatever the controller reported.
    in.keyboard.KeyboardAction({0, 4, 0, 1});
    // The controller reported 1 above; sending a key event has put the field back to 0.
    EXPECT_EQ(in.keyboard.KeyboardGetType().encrypt, 0);
    // The zeros passed here do not reach the record, as the unchanged `updated` and `type` show.
    in.keyboard.KeyboardSetType({0, 0, 0});
    kt = in.keyboard.KeyboardGetType();
    EXPECT_EQ(kt.updated, 1);
    EXPECT_EQ(kt.type, 7);
    // Asking for new information marks the record as out of date until an answer is processed.
    in.keyboard.KeyboardUpdateInfo();
    EXPECT_EQ(in.keyboard.KeyboardGetType().updated, 0);

    ASSERT_EQ(in.session.protocol.stream->StreamRead8(), msg::kMouseInfo);
    in.mouse.ProcMouseInfo();
    pt = in.mouse.MouseGetPT();
    EXPECT_EQ(pt.mode, 3);
    EXPECT_EQ(pt.encrypt, 0);
    in.mouse.MouseReset();  // sends the mode the controller reported
    in.mouse.MouseUpdateInfo();
    EXPECT_EQ(in.mouse.MouseGetPT().updated, 0);
    // Nothing was collected earlier in this test, so one comparison covers all it sent: 18 bytes
    // of key event, request 53, the reset {8, 3} and request 55.
    const Bytes expected = concat({keyEvent(1, 4), {53, 8, 3, 55}});
    EXPECT_EQ(testctl::ToHex(in.sentSoFar(expected.size())), testctl::ToHex(expected));
}

// The cipher settings are static, so they are put back in TearDown, which also runs when an ASSERT
// ends a test early.
class EncryptedPointer : public ::testing::Test {
protected:
    static constexpr const char* kKey = "000102030405060708090a0b0c0d0e0f";
    static constexpr const char* kIv = "f0e0d0c0b0a090807060504030201000";

    void TearDown() override { PointerCipherSettings::Reset(); }

    // A nullopt stands for a setting that is not there. The lambda copies both values because the
    // lookup is used after this function has returned.
    static void settings(std::optional<std::string> key, std::optional<std::string> iv) {
        PointerCipherSettings::Reset([key, iv](const char* name) {
            return std::string(name) == PointerCipherSettings::kKeyName ? key : iv;
        });
    }
};

TEST_F(EncryptedPointer, DecryptsToButtonsAndBigEndianPosition) {
    settings(kKey, kIv);
    // The controller switches encryption on here, with mode 2; the events below then go out
    // encrypted without any call on the client side.
    Input in(testctl::Script().send({55, 1, 2}).hold());
    ASSERT_EQ(in.session.protocol.stream->StreamRead8(), msg::kMouseInfo);
    in.mouse.ProcMouseInfo();
    PTerInfo_t pt = in.mouse.MouseGetPT();
    EXPECT_EQ(pt.updated, 1);
    EXPECT_EQ(pt.mode, 2);
    EXPECT_EQ(pt.encrypt, 1);

    // Cut to the wire fields, 0x105 leaves buttons 5 and 70000 leaves 0x1170. The third action is
    // one wheel step down, a press and a release, so three calls make four messages.
    EXPECT_EQ(in.mouse.MouseAction(pointer(0x1234, 70000, 0x105)), 1);
    EXPECT_EQ(in.mouse.MouseAction(pointer(0x1234, 70000, 0x105)), 1);
    EXPECT_EQ(in.mouse.MouseAction(pointer(5, 6, 0, -1)), 1);
    Bytes sent = in.sentSoFar(4 * 18);
    auto messages = testctl::ParseClientMessages(sent, false);
    ASSERT_EQ(messages.size(), 4u);
    const Bytes key = testctl::FromHex(kKey), iv = testctl::FromHex(kIv);
    const uint8_t expected[4][5] = {
        {5, 0x12, 0x34, 0x11, 0x70}, {5, 0x12, 0x34, 0x11, 0x70}, {16, 0, 5, 0, 6}, {0, 0, 5, 0, 6}};
    for (size_t i = 0; i < messages.size(); ++i) {
        const Bytes& m = messages[i].bytes;
        ASSERT_EQ(m.size(), 18u);
        EXPECT_EQ(m[0], 5);
        EXPECT_EQ(m[1], 1);
        // The vector is the same for each message and does not chain from one to the next. Only
        // the first five bytes of the block have a fixed meaning: buttons, x and y.
        Bytes block = oracle::Aes(false, key, iv, Bytes(m.begin() + 2, m.end()));
        EXPECT_EQ(Bytes(block.begin(), block.begin() + 5), Bytes(expected[i], expected[i] + 5)) << i;
    }
    // The random filler makes equal events differ on the wire.
    EXPECT_NE(messages[0].bytes, messages[1].bytes);
}

TEST_F(EncryptedPointer, MissingSettingsSendNothingAndSayWhyOnce) {
    settings(std::nullopt, kIv);
    Input in;
    // Switches encryption on from the client side. This sends {54, 1, 1} even though the key is
    // missing, since that message needs no cipher.
    in.mouse.MouseSetPT({0, 1, 1});
    ::testing::internal::CaptureStdout();
    EXPECT_EQ(in.mouse.MouseAction(pointer(1, 2, 1)), 0);
    // Three wheel steps would be six events; the call has to give up with 0 and send none of them.
    EXPECT_EQ(in.mouse.MouseAction(pointer(1, 2, 0, 3)), 0);
    EXPECT_EQ(in.mouse.SendMouse(pointer(1, 2, 0)), 0);
    const std::string printed = ::testing::internal::GetCapturedStdout();
    // Only message 54 went out; no pointer event, plain or otherwise.
    EXPECT_EQ(testctl::ToHex(in.sentSoFar(3)), testctl::ToHex({54, 1, 1}));
    // Three calls failed, yet only one line may appear: the reason is printed the first time and
    // not repeated.
    EXPECT_EQ(std::count(printed.begin(), printed.end(), '\n'), 1) << printed;
    EXPECT_NE(printed.find("MOVANI_POINTER_KEY is missing"), std::string::npos) << printed;
    EXPECT_EQ(printed.find("MOVANI_POINTER_IV is"), std::string::npos) << printed;
    EXPECT_EQ(printed.find(kIv), std::string::npos) << printed;

    // The stream lock was released each time: plain events still go out.
    in.mouse.MouseSetPT({0, 1, 0});
    EXPECT_EQ(in.mouse.MouseAction(pointer(1, 2, 1)), 1);
    EXPECT_EQ(testctl::ToHex(in.sentSoFar(3 + 18)), testctl::ToHex(concat({{54, 0, 1}, pointerEvent(1, 1, 2)})));
}

TEST_F(EncryptedPointer, MalformedVectorIsNamed) {
    // The key is usable here, so only the vector may be blamed in the output.
    settings(kKey, "not hex");
    Input in;
    in.mouse.MouseSetPT({0, 1, 1});
    ::testing::internal::CaptureStdout();
    in.mouse.MouseAction(pointer(1, 2, 1));
    const std::string printed = ::testing::internal::GetCapturedStdout();
    EXPECT_EQ(testctl::ToHex(in.sentSoFar(3)), testctl::ToHex({54, 1, 1}));
    EXPECT_NE(printed.find("MOVANI_POINTER_IV is malformed"), std::string::npos) << printed;
    EXPECT_EQ(printed.find("MOVANI_POINTER_KEY is"), std::string::npos) << printed;
    EXPECT_EQ(printed.find(kKey), std::string::npos) << printed;
}

// The inner scope ends the mouse before the protocol, which leaves the protocol to be inspected
// after the mouse's destructor has cleared its pointer. No connection is needed for this.
TEST(InputObjects, RegisterInTheProtocolAndLeaveOnDestruction) {
    RFBProtocol protocol;
    {
        RFBMouse mouse(&protocol);
        EXPECT_EQ(protocol.mouse, &mouse);
        // These are the starting values that the wire cases build on: mode 1 without encryption is
        // why setting {1, 1, 0} there sends nothing.
        PTerInfo_t pt = mouse.MouseGetPT();
        EXPECT_EQ(pt.updated, 0);
        EXPECT_EQ(pt.mode, 1);
        EXPECT_EQ(pt.encrypt, 0);
        EXPECT_NE(mouse.cipher, nullptr);
    }
    EXPECT_EQ(protocol.mouse, nullptr);
}

}  // namespace
