/*
 * Feeds scripted server messages to the protocol dispatcher over a loopback connection and checks
 * the result of each ProtocolHandler call and the stream position it leaves. Dispatch attaches
 * keyboard, mouse, screen and privilege objects to one protocol, and the handler passes message
 * bodies to them. A second table runs the sending methods and compares the exact bytes that the
 * controller received. The remaining tests record updates to a file or replay them from one,
 * chosen by protocol fields that are set before the next call.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "LoopbackSession.h"
#include "RecordingHostSink.h"
#include "TempDir.h"
#include "common/ErrMsg.h"
#include "input/RMKeyboard.h"
#include "input/RMMouse.h"
#include "protocol/RFBPrivilege.h"
#include "screen/RFBScreen.h"

using testctl::Bytes;
using testctl::MessageBuilder;
using testctl::Script;

namespace {

// Keyboard and mouse that read their two bytes of information and note who
// read what, in order.
struct ReadLog {
    std::vector<std::pair<char, Bytes>> reads;
};

class LoggingKeyboard : public RMKeyboard {
public:
    // Registers itself so that the dispatcher calls the override below. The log is held by
    // reference and must outlive this object.
    LoggingKeyboard(RMProtocol* p, ReadLog& log) : RMKeyboard(p), log_(log) { p->keyboard = this; }
    int ProcKeyboardInfo() override {
        // Takes exactly two bytes; reading more or fewer would shift what the mouse gets from the
        // same message.
        Bytes b(2);
        protocol->stream->StreamRead(b.data(), 2);
        log_.reads.push_back({'k', b});
        return 1;
    }

private:
    ReadLog& log_;
};

class LoggingMouse : public RMMouse {
public:
    LoggingMouse(RMProtocol* p, ReadLog& log) : RMMouse(p), log_(log) { p->mouse = this; }
    int ProcMouseInfo() override {
        Bytes b(2);
        protocol->stream->StreamRead(b.data(), 2);
        log_.reads.push_back({'m', b});
        return 1;
    }

private:
    ReadLog& log_;
};

// A protocol on loopback with every owner of a server message registered.
struct Dispatch {
    explicit Dispatch(Script script)
        : session(std::move(script)),
          keyboard(&session.protocol, log),
          mouse(&session.protocol, log),
          screen(&session.protocol),
          privilege(&session.protocol) {}
    // Handles one message. The result is its type, except that a framebuffer update gives -1.
    int Next() { return session.protocol.ProtocolHandler(); }
    NtwStream* stream() { return session.protocol.stream; }

    // Members are built in this order and destroyed in reverse: the log and the session come first
    // because the objects below keep references or pointers to them.
    ReadLog log;
    LoopbackSession session;
    LoggingKeyboard keyboard;
    LoggingMouse mouse;
    RFBScreen screen;
    RFBPrivilege privilege;
};

Bytes Concat(std::initializer_list<Bytes> parts) {
    Bytes out;
    for (const Bytes& p : parts) out.insert(out.end(), p.begin(), p.end());
    return out;
}

// Builds 1 + 4 + 4 + 256 = 265 bytes. Each data byte equals its index, so the last one is 255.
Bytes PrivilegeMessage(uint32_t type, uint32_t status) {
    MessageBuilder b;
    b.u8(57).be32(type).be32(status);
    for (int i = 0; i < 256; ++i) b.u8(static_cast<uint32_t>(i));
    return b;
}

// Placed after another message as a marker: the next call returns 2 only if that message was
// consumed to its exact end.
const Bytes kBell = {2};

struct TypeCase {
    const char* name;
    Bytes wire;
    // One entry for each call of the dispatcher, in order.
    std::vector<int> results;
};

// GoogleTest finds this overload by argument type and prints the name instead of the raw bytes of
// the case.
void PrintTo(const TypeCase& c, std::ostream* os) { *os << c.name; }

// For the unknown type 255 no length is known, so only the type byte is taken. The next call reads
// 1 as a type of its own, then 22 takes the 0 as its flag, and 2 is the bell.
const TypeCase kTypeCases[] = {
    {"KeepAliveConsumesItsFlag", {22, 3, 2}, {22, 2}},
    {"BellIsTypeOnly", {2, 2}, {2, 2}},
    {"UnknownTypeLeavesItsBodyInTheStream", {255, 1, 22, 0, 2}, {255, 1, 22, 2}},
    {"MouseInformationIsTwoBytes", {55, 1, 1, 2}, {55, 2}},
    {"KeyboardInformationIsFourBytes", {53, 1, 2, 3, 4, 2}, {53, 2}},
    {"PrivilegeInformation", Concat({PrivilegeMessage(1, 4), kBell}), {57, 2}},
    {"LanguageReply", {60, 0, 0, 0, 1, 0, 0, 0, 2}, {60}},
    {"UpdateWithoutPayload", Concat({UpdateMessage(0, 0, 8, 8, 87, 0, 0, {}), kBell}), {-1, 2}},
};

class DispatchTypes : public ::testing::TestWithParam<TypeCase> {};

TEST_P(DispatchTypes, ResultsAndStreamInStep) {
    // Not examined here, but it receives the host calls that some of the messages cause.
    RecordingHostSink sink;
    const TypeCase& c = GetParam();
    Dispatch d(Script().send(c.wire));
    ASSERT_TRUE(d.session.connected);
    for (int expected : c.results) EXPECT_EQ(d.Next(), expected);
}

INSTANTIATE_TEST_SUITE_P(Table, DispatchTypes, ::testing::ValuesIn(kTypeCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(Dispatcher, KeyboardInformationIsSplitBetweenKeyboardAndMouse) {
    Dispatch d(Script().send({53, 1, 2, 3, 4}));
    EXPECT_EQ(d.Next(), 53);
    ASSERT_EQ(d.log.reads.size(), 2u);
    // The order matters as well as the split: the keyboard reads the first two bytes, the mouse
    // the two after them.
    EXPECT_EQ(d.log.reads[0], std::make_pair('k', Bytes{1, 2}));
    EXPECT_EQ(d.log.reads[1], std::make_pair('m', Bytes{3, 4}));
}

TEST(Dispatcher, PrivilegeInformationReachesHost) {
    RecordingHostSink sink;
    Dispatch d(Script().send(PrivilegeMessage(1, 4)).send(PrivilegeMessage(2, 4)));
    d.Next();
    d.Next();
    // The pair 1 and 4 announces a start value of 0, the pair 2 and 4 a value of 1, each time
    // ahead of the control call.
    EXPECT_EQ(sink.calls(), (std::vector<std::string>{"SetThreadNormaleStart 0", "privilegeControl 1 4",
                                                       "SetThreadNormaleStart 1", "privilegeControl 2 4"}));
    EXPECT_EQ(sink.lastPrivilegeData()[255], 255);
}

struct SendCase {
    const char* name;
    std::function<int(RFBProtocol&)> send;
    uint8_t fwProtocol;
    Bytes bytes;
    // Senders that report success are cast to int, so 1 means true; for the language query it is
    // the number of bytes sent.
    int result;
};

void PrintTo(const SendCase& c, std::ostream* os) { *os << c.name; }

// The language setter sends only its first value under protocol 0 and both under protocol 1. The
// -3 of the Qos case travels as FF FF FF FD, its 32-bit two's complement form.
const SendCase kSendCases[] = {
    {"KeepAliveTrue", [](RFBProtocol& p) { return static_cast<int>(p.ProcAlive(true)); }, 0, {22, 1}, 1},
    {"KeepAliveFalse", [](RFBProtocol& p) { return static_cast<int>(p.ProcAlive(false)); }, 0, {22, 0}, 1},
    {"Qos", [](RFBProtocol& p) { return static_cast<int>(p.ProcQos(1, 2, -3)); }, 0,
     {59, 0, 0, 0, 1, 0, 0, 0, 2, 0xFF, 0xFF, 0xFF, 0xFD}, 1},
    {"LanguageOneValue", [](RFBProtocol& p) { return static_cast<int>(p.ProcSetScreenUI(3, 7)); }, 0,
     {61, 0, 0, 0, 3}, 1},
    {"LanguageTwoValues", [](RFBProtocol& p) { return static_cast<int>(p.ProcSetScreenUI(3, 7)); }, 1,
     {61, 0, 0, 0, 3, 0, 0, 0, 7}, 1},
    {"LanguageQueryReturnsBytesSent", [](RFBProtocol& p) { return p.ProcGetScreenUI(); }, 0, {60}, 1},
};

class DispatchSenders : public ::testing::TestWithParam<SendCase> {};

TEST_P(DispatchSenders, ExactBytes) {
    const SendCase& c = GetParam();
    LoopbackSession s{Script()};
    ASSERT_TRUE(s.connected);
    s.protocol.SetFWProtocol(c.fwProtocol);
    EXPECT_EQ(c.send(s.protocol), c.result);
    // The result can be ignored: if too few bytes arrive, the comparison below fails and shows
    // them.
    s.controller.waitForBytes(c.bytes.size());
    EXPECT_EQ(s.controller.received(), c.bytes);
}

INSTANTIATE_TEST_SUITE_P(Table, DispatchSenders, ::testing::ValuesIn(kSendCases),
                         [](const auto& info) { return std::string(info.param.name); });


TEST(DispatcherRecording, OnlyFramebufferUpdatesAreRecorded) {
    TempDir dir;
    std::string path = dir.file("capture.bin");
    Bytes update = UpdateMessage(0, 0, 16, 16, 50, 0, 3, {7, 8, 9});
    Bytes cursor = MessageBuilder().u8(4).be32(1).be32(2).be32(3).be32(4).be32(0);
    // Only the first update may reach the file. The keep-alive and the cursor arrive while
    // recordFlags is still 1 but are of other types, and the second update arrives after the flag
    // was cleared.
    Dispatch d(Script().send(Concat({update, {22, 1}, cursor, update})));
    FILE* f = std::fopen(path.c_str(), "wb");
    d.session.protocol.recordFlags = 1;
    d.session.protocol.recordFile = f;
    EXPECT_EQ(d.Next(), -1);
    EXPECT_FALSE(d.stream()->StreamRecording());
    EXPECT_EQ(d.Next(), 22);
    EXPECT_EQ(d.Next(), 4);
    d.session.protocol.recordFlags = 0;
    EXPECT_EQ(d.Next(), -1);
    // Closing writes out what stdio still buffers, so it must come before the file is read back.
    std::fclose(f);
    EXPECT_EQ(ReadFileBytes(path), update);
}

TEST(DispatcherRecording, UpdateCutShortLeavesTapOffAndKeepsBytesRead) {
    TempDir dir;
    std::string path = dir.file("capture.bin");
    // The header announces 300 payload bytes but only 100 follow, so the connection closes in the
    // middle of the read.
    Bytes update = UpdateMessage(0, 0, 16, 16, 50, 0, 300, Bytes(100, 1));
    Dispatch d(Script().send(update).sleep(100).close());
    FILE* f = std::fopen(path.c_str(), "wb");
    d.session.protocol.recordFlags = 1;
    d.session.protocol.recordFile = f;
    try {
        d.Next();
        ADD_FAILURE() << "the closed connection must be reported";
    } catch (const ErrMsg& e) {
        EXPECT_EQ(e.code, errmsg::kNetwork);
    }
    // The tap must go off on the exception path too; left on, later reads would be written to a
    // file that is closed just below.
    EXPECT_FALSE(d.stream()->StreamRecording());
    std::fclose(f);
    EXPECT_EQ(ReadFileBytes(path), update);
}

TEST(DispatcherReplay, SourceModeChoosesFileOrNetwork) {
    TempDir dir;
    std::string path = dir.file("replay.bin");
    Bytes recorded = Concat({UpdateMessage(0, 0, 16, 16, 50, 0, 2, {1, 2}), {22, 5}});
    {
        FILE* w = std::fopen(path.c_str(), "wb");
        std::fwrite(recorded.data(), 1, recorded.size(), w);
        std::fclose(w);
    }
    // The network holds only a mouse message, the file an update and a keep-alive, so each result
    // tells its source: -1 and 22 come from the file, 55 from the network.
    Dispatch d(Script().send({55, 9, 9}));
    FILE* f = std::fopen(path.c_str(), "rb");
    d.session.protocol.sourceMode = 1;
    d.session.protocol.replayFile = f;
    EXPECT_EQ(d.Next(), -1);
    EXPECT_EQ(d.screen.info.width, 16);
    EXPECT_EQ(d.Next(), 22);
    d.session.protocol.sourceMode = 0;
    EXPECT_EQ(d.Next(), 55);
    EXPECT_EQ(d.log.reads.back(), std::make_pair('m', Bytes{9, 9}));
    EXPECT_FALSE(d.stream()->StreamFromFile());
    std::fclose(f);
}

TEST(DispatcherPlayback, TheFileIsTheSourceOfTheDispatcherCallAlone) {
    TempDir dir;
    std::string path = dir.file("replay.bin");
    WriteFileBytes(path, UpdateMessage(0, 0, 16, 16, 50, 0, 2, {1, 2}));
    Dispatch d(Script().send({7}));
    FILE* f = std::fopen(path.c_str(), "rb");
    d.session.protocol.sourceMode = 1;
    d.session.protocol.replayFile = f;
    EXPECT_EQ(d.Next(), -1);
    // What reads the stream between dispatcher calls (a login) reads the
    // network, even with the playback still selected, and the file may be
    // closed meanwhile.
    std::fclose(f);
    EXPECT_FALSE(d.stream()->StreamFromFile());
    // The update has used up the whole file, so this 7 can come only from the network.
    EXPECT_EQ(d.stream()->StreamRead8(), 7);
}

}  // namespace
