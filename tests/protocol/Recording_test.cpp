// The recording tap and playback through the dispatcher: what reaches the
// file, and how a played file ends.
#include <gtest/gtest.h>

#include <cstdio>
#include <ostream>
#include <sstream>
#include <string>

#include "LoopbackSession.h"
#include "TempDir.h"
#include "Thrown.h"
#include "common/ErrMsg.h"
#include "decoder/RMDecoder.h"
#include "screen/RFBScreen.h"

using testctl::Bytes;
using testctl::MessageBuilder;
using testctl::Script;

namespace {

constexpr uint32_t kNoDecoder = 50;

Bytes Concat(std::initializer_list<Bytes> parts) {
    Bytes out;
    for (const Bytes& p : parts) out.insert(out.end(), p.begin(), p.end());
    return out;
}




// A live session with a screen, recording into `file` from the first update.
struct Recorder {
    Recorder(Script script, FILE* file) : session(std::move(script)), screen(&session.protocol) {
        session.protocol.recordFlags = 1;
        session.protocol.recordFile = file;
    }
    ~Recorder() {
        // The decoder a test made belongs to this screen; none is left behind.
        if (RMDecoder::DecoderHandle != nullptr && screen.decoder != RMDecoder::DecoderHandle)
            delete RMDecoder::DecoderHandle;
    }
    int Next() { return session.protocol.ProtocolHandler(); }
    NtwStream* stream() { return session.protocol.stream; }

    LoopbackSession session;
    RFBScreen screen;
};

// A protocol that reads only from a file: its socket is never connected.
struct Player {
    explicit Player(FILE* file) : screen(&protocol) {
        protocol.stream = new NtwStream(std::make_unique<TcpSocket>("", 0));
        protocol.sourceMode = 1;
        protocol.replayFile = file;
    }
    int Next() { return protocol.ProtocolHandler(); }

    RFBProtocol protocol;
    RFBScreen screen;
};

// Two updates with payloads of 10 and 0 bytes: 34 + 24 bytes on the wire.
const Bytes kFirst = UpdateMessage(0, 0, 16, 8, kNoDecoder, 0, 10, Bytes(10, 0xAB));
const Bytes kSecond = UpdateMessage(0, 0, 32, 24, kNoDecoder, 0, 0, {});

TEST(RecordingFile, TwoUpdatesMakeFiftyEightBytesThatPlayBackThenEndWithFileClosed) {
    TempDir dir;
    std::string path = dir.file("two.rec");
    {
        FILE* f = std::fopen(path.c_str(), "wb");
        Recorder r(Script().send(kFirst).send(kSecond), f);
        EXPECT_EQ(r.Next(), -1);
        EXPECT_EQ(r.Next(), -1);
        std::fclose(f);
    }
    Bytes file = ReadFileBytes(path);
    ASSERT_EQ(file.size(), 58u);
    EXPECT_EQ(file, Concat({kFirst, kSecond}));
    EXPECT_EQ(file[34], 0) << "the second record starts with its type byte";

    FILE* f = std::fopen(path.c_str(), "rb");
    Player p(f);
    EXPECT_EQ(p.Next(), -1);
    EXPECT_EQ(p.screen.info.width, 16);
    EXPECT_EQ(p.Next(), -1);
    EXPECT_EQ(p.screen.info.width, 32);
    ErrMsg end = Thrown([&] { p.Next(); });
    EXPECT_EQ(end.code, errmsg::kFileClosed);
    EXPECT_STREQ(end.reason, "Read: File closed\n");
    std::fclose(f);
}

struct CutCase {
    const char* name;
    size_t keep;     // bytes of the 58-byte file left
    int handled;     // updates played before the failure
    int32_t code;
};

void PrintTo(const CutCase& c, std::ostream* os) { *os << c.name; }

const CutCase kCutCases[] = {
    {"AfterTheFirstRecord", 34, 1, errmsg::kFileClosed},
    {"InsideTheFirstPayload", 30, 0, errmsg::kFileCorrupt},
    {"RightAfterTheLengthField", 24, 0, errmsg::kFileClosed},
    {"AfterTheTypeByte", 1, 0, errmsg::kFileClosed},
    {"InsideTheRectangleCount", 3, 0, errmsg::kFileCorrupt},
    {"AfterTheSecondHeight", 46, 1, errmsg::kFileClosed},
    {"InsideTheSecondEncoding", 47, 1, errmsg::kFileCorrupt},
    {"OneByteShortOfTheEnd", 57, 1, errmsg::kFileCorrupt},
    {"EmptyFile", 0, 0, errmsg::kFileClosed},
};

class TruncatedPlayback : public ::testing::TestWithParam<CutCase> {};

// A cut at a field boundary reads nothing for the next field (-4); a cut
// inside a field leaves it short and the next read finds the end (-5).
TEST_P(TruncatedPlayback, EndsWithTheCodeOfWhereTheFileStops) {
    const CutCase& c = GetParam();
    TempDir dir;
    std::string path = dir.file("cut.rec");
    Bytes whole = Concat({kFirst, kSecond});
    WriteFileBytes(path, Bytes(whole.begin(), whole.begin() + static_cast<long>(c.keep)));
    FILE* f = std::fopen(path.c_str(), "rb");
    Player p(f);
    for (int i = 0; i < c.handled; ++i) EXPECT_EQ(p.Next(), -1);
    ErrMsg e = Thrown([&] { p.Next(); });
    EXPECT_EQ(e.code, c.code);
    EXPECT_STREQ(e.reason, c.code == errmsg::kFileClosed ? "Read: File closed\n" : "Read: File maybe curropted\n");
    std::fclose(f);
}

INSTANTIATE_TEST_SUITE_P(Table, TruncatedPlayback, ::testing::ValuesIn(kCutCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(RecordingTap, DecodeThatThrowsKeepsWhatWasReadAndTurnsTheTapOff) {
    // The Yarkon decoder refuses a 1 x 1 rectangle once its payload is in.
    Bytes refused = UpdateMessage(0, 0, 1, 1, encoding::kYarkon, 0, 4, {1, 2, 3, 4});
    Bytes cursor = MessageBuilder().u8(4).be32(1).be32(2).be32(3).be32(4).be32(0);
    TempDir dir;
    std::string path = dir.file("thrown.rec");
    FILE* f = std::fopen(path.c_str(), "wb");
    {
        Recorder r(Script().send(Concat({refused, cursor})), f);
        ErrMsg e = Thrown([&] { r.Next(); });
        EXPECT_EQ(e.code, errmsg::kMultiSession);
        EXPECT_FALSE(r.stream()->StreamRecording());
        EXPECT_EQ(r.Next(), 4) << "the stream is still in step";
    }
    std::fclose(f);
    EXPECT_EQ(ReadFileBytes(path), refused) << "the message up to the failure, the cursor message not";
}

TEST(RecordingTap, FailedWriteIsReportedAndTheSessionGoesOn) {
    TempDir dir;
    std::string path = dir.file("readonly.rec");
    WriteFileBytes(path, {});
    // A stream opened for reading refuses every write.
    FILE* f = std::fopen(path.c_str(), "rb");
    Recorder r(Script().send(Concat({kFirst, {22, 1}, kSecond})), f);
    ASSERT_TRUE(r.session.connected);
    testing::internal::CaptureStdout();
    EXPECT_EQ(r.Next(), -1);
    EXPECT_EQ(r.screen.info.width, 16) << "the bytes still reach the protocol";
    EXPECT_EQ(r.Next(), 22);
    EXPECT_EQ(r.Next(), -1);
    EXPECT_EQ(r.screen.info.width, 32);
    std::string printed = testing::internal::GetCapturedStdout();
    std::istringstream lines(printed);
    int count = 0;
    for (std::string line; std::getline(lines, line); ++count) EXPECT_EQ(line, "fwrite Error");
    EXPECT_GE(count, 1);
    std::fclose(f);
}

}  // namespace
