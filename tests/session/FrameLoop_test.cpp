/*
 * Feeds the frame loop updates from a scripted loopback peer or a replay file, one RunImage call
 * at a time, and checks the session words, the host calls and the bytes sent back. Start has to
 * come before Run, because the session and the desktop do not exist until then. The loop, the
 * recording control and the test bodies share the state in w, so a test steers a pass by setting a
 * word first and reads the outcome from the same words afterwards. Recording and playback go
 * through real files in a temporary directory.
 */
#include "session/FrameLoop.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "FakeDecoder.h"
#include "FakeSessionHost.h"
#include "LoopbackSession.h"
#include "TempDir.h"
#include "screen/RMDesktop.h"

using testctl::Bytes;
using testctl::Script;

namespace {


class FrameLoopWire : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_EQ(RMDecoder::DecoderHandle, nullptr); }
    void TearDown() override {
        // The global decoder is deleted here only if the screen does not hold that same pointer;
        // otherwise it is left to the desktop.
        if (RMDecoder::DecoderHandle != nullptr && (!desktop || desktop->screen->decoder != RMDecoder::DecoderHandle))
            delete RMDecoder::DecoderHandle;
        // The desktop was built on a pointer into the session's protocol, so it goes first.
        desktop.reset();
        session.reset();
    }

    void Start(Script script) {
        session = std::make_unique<LoopbackSession>(std::move(script));
        ASSERT_TRUE(session->connected);
        desktop = std::make_unique<RMDesktop>(&session->protocol);
        desktop->screen->ScreenSetFrameBuff(frame.data(), frame.size(), cursor.data(), cursor.size());
    }

    int Run() { return loop.RunImage(*desktop, session->protocol); }

    session::SessionState w;
    session::RecordingControl recording{w};
    FakeSessionHost host;
    std::mutex frameLock;
    // Declared after the state, control, host and lock it is built from, since members are
    // initialised in declaration order.
    session::FrameLoop loop{w, recording, host, frameLock, true};
    std::vector<uint8_t> frame = std::vector<uint8_t>(1024 * 768 * 4);
    std::vector<uint8_t> cursor = std::vector<uint8_t>(20 + 64 * 64 * 4);
    std::unique_ptr<LoopbackSession> session;
    std::unique_ptr<RMDesktop> desktop;
};

TEST_F(FrameLoopWire, DecodedFrameReportsSizeAndBlocksInOrderThenRequestsTheNewSize) {
    FakeDecoder* fake = FakeDecoder::Install();
    // The full-screen mark reaches the host sign-widened, as -1.
    fake->blocks = {{3, 1, 16, 16}, {0, 0, 16, 16}, {kFullScreenMark, kFullScreenMark, 16, 16}};
    Start(Script().send(UpdateMessage(0, 0, 1024, 768, 87, 0, 2, {1, 2})));
    // A pending pointer synchronisation: the pass sends it as the type 7 message and clears the
    // word to 0.
    w.sync_flag = 1;
    EXPECT_EQ(Run(), 0);
    EXPECT_EQ(host.calls(), (std::vector<std::string>{"changeResolution 1024 768", "addClipBounds 3 1 16 16",
                                                    "addClipBounds 0 0 16 16", "addClipBounds -1 -1 16 16"}));
    EXPECT_EQ(w.count, 1);
    EXPECT_EQ(w.platVer, 87);
    EXPECT_EQ(w.sync_flag, 0);
    EXPECT_EQ(w.flag, 1);
    EXPECT_EQ(host.locks, 1);
    // Thirteen bytes are awaited: three for the pointer message and ten for the update request.
    auto msgs = session->sent(3 + 10);
    ASSERT_EQ(msgs.size(), 2u);
    EXPECT_EQ(msgs[0].type, 7) << "the pointer synchronisation goes before the message is read";
    // Width and height travel high byte first: 1024 is 04 00 and 768 is 03 00. The second byte is
    // 0 for a full request.
    EXPECT_EQ(msgs[1].bytes, (Bytes{3, 0, 0, 0, 0, 0, 0x04, 0x00, 0x03, 0x00}));
}

TEST_F(FrameLoopWire, OtherMessagesDoNoFrameWork) {
    Start(Script().send({22, 1}).send({2}));
    EXPECT_EQ(Run(), -1);
    EXPECT_EQ(Run(), -1);
    EXPECT_EQ(w.count, 0);
    EXPECT_TRUE(host.calls().empty());
    // Silence can only be shown by waiting, here up to 200 ms for a single byte.
    EXPECT_FALSE(session->controller.waitForBytes(1, std::chrono::milliseconds(200)));
}

TEST_F(FrameLoopWire, PlaybackCountsFramesSendsNoRequestAndRewindsOnRestart) {
    TempDir dir;
    std::string path = dir.file("replay.bin");
    Bytes update = UpdateMessage(0, 0, 320, 200, 50, 0, 1, {9});
    if (FILE* f = std::fopen(path.c_str(), "wb")) {
        std::fwrite(update.data(), 1, update.size(), f);
        std::fclose(f);
    }
    FILE* f = std::fopen(path.c_str(), "rb");
    Start(Script());
    w.screenSource = 1;
    // The deleter does nothing, so the handle never closes the file and the test closes it itself
    // at the end.
    w.sourceFile = session::SharedFile(f, [](FILE*) {});
    w.playbackStatus = 1;
    EXPECT_EQ(Run(), -1);
    // The file holds one update and the first pass has consumed it. Status 2 makes the next pass
    // rewind before reading, after which the status is back at 1.
    w.playbackStatus = 2;
    EXPECT_EQ(Run(), -1) << "the same update again, from the start of the file";
    EXPECT_EQ(w.playbackStatus, 1);
    EXPECT_EQ(w.count, 2);
    // Reported once for two frames, as the second has the size already known.
    EXPECT_EQ(host.calls(), std::vector<std::string>{"changeResolution 320 200"});
    EXPECT_EQ(session->protocol.sourceMode, 1);
    EXPECT_FALSE(session->controller.waitForBytes(1, std::chrono::milliseconds(200)));
    std::fclose(f);
}

TEST_F(FrameLoopWire, CaptureHoldsTheUpdatesAfterTheStartFrameUpToTheStopFrame) {
    TempDir dir;
    std::string path = dir.file(std::string(80, 'c') + ".rec");
    Bytes first = UpdateMessage(0, 0, 64, 64, 50, 0, 1, {1});
    Bytes second = UpdateMessage(0, 0, 64, 64, 50, 0, 2, {2, 2});
    Bytes third = UpdateMessage(0, 0, 64, 64, 50, 0, 0, {});
    Bytes fourth = UpdateMessage(0, 0, 64, 64, 50, 0, 1, {4});
    Start(Script().send(first).send(second).send(third).send(fourth));
    // With flag at 1 and the size already known, the full request checked below comes from the
    // recording start and not from a first frame or a new size.
    w.flag = 1;
    w.scinfo.width = w.scinfo.height = 64;
    session::RecordingControl control(w);
    ASSERT_TRUE(control.StartCapture(path.c_str()));
    // The start only moves startCapture to 1; the next pass makes it 2, and a stop is accepted
    // from 2 alone.
    EXPECT_FALSE(control.StopCapture()) << "no recording runs before the next frame";
    Run();
    EXPECT_EQ(w.startCapture, 2);
    EXPECT_EQ(session->protocol.recordFlags & 1u, 1u);
    Run();
    ASSERT_TRUE(control.StopCapture());
    // The stop leaves startCapture at -1 and the file open, so the third update is still written
    // before this pass closes it. The file thus holds the second and third updates, without the
    // first and fourth.
    Run();
    EXPECT_EQ(w.startCapture, 0);
    EXPECT_EQ(session->protocol.recordFlags & 1u, 0u);
    EXPECT_EQ(w.captureFile.load(), nullptr) << "closed in the frame work of the third update";
    Run();
    Bytes both = second;
    both.insert(both.end(), third.begin(), third.end());
    EXPECT_EQ(ReadFileBytes(path), both);
    auto msgs = session->sent(40);
    ASSERT_EQ(msgs.size(), 4u);
    EXPECT_EQ(msgs[0].bytes[1], 0) << "the recording starts from a full frame";
    EXPECT_EQ(msgs[1].bytes[1], 1);
}

TEST_F(FrameLoopWire, PlayedUpdatesNeitherMoveNorReachARecording) {
    TempDir dir;
    std::string replay = dir.file("replay.rec");
    std::string capture = dir.file("capture.rec");
    Bytes played = UpdateMessage(0, 0, 64, 64, 50, 0, 1, {7});
    if (FILE* f = std::fopen(replay.c_str(), "wb")) {
        std::fwrite(played.data(), 1, played.size(), f);
        std::fclose(f);
    }
    Bytes live[3] = {UpdateMessage(0, 0, 64, 64, 50, 0, 1, {1}), UpdateMessage(0, 0, 64, 64, 50, 0, 1, {2}),
                     UpdateMessage(0, 0, 64, 64, 50, 0, 1, {3})};
    Start(Script().send(live[0]).send(live[1]).send(live[2]));
    session::RecordingControl control(w);
    ASSERT_TRUE(control.StartCapture(capture.c_str()));
    ASSERT_TRUE(control.Load(replay.c_str()));
    // This pass reads the replay file, so the scripted updates stay queued for the live passes.
    Run();
    EXPECT_EQ(w.startCapture, 1) << "a recording begins only when live viewing resumes";
    EXPECT_EQ(session->protocol.recordFlags, 0u);
    ASSERT_TRUE(control.Unload());
    // Takes live[0], which starts the recording but is not written to it; live[1] in the next pass
    // is the first one kept.
    Run();
    EXPECT_EQ(w.startCapture, 2);
    Run();
    ASSERT_TRUE(control.Load(replay.c_str()));
    Run();
    ASSERT_TRUE(control.Unload());
    ASSERT_TRUE(control.StopCapture());
    Run();
    EXPECT_EQ(w.startCapture, 0);
    Bytes expected = live[1];
    expected.insert(expected.end(), live[2].begin(), live[2].end());
    EXPECT_EQ(ReadFileBytes(capture), expected) << "nothing of the update played in between";
}

TEST_F(FrameLoopWire, NegativeSizeKeepsLoopRequestsFullButNotDeferredOnes) {
    // 0x8000 is -32768 as a signed 16-bit width.
    Start(Script().send(UpdateMessage(0, 0, 0x8000, 10, 50, 0, 0, {})).send(UpdateMessage(0, 0, 0x8000, 10, 50, 0, 0, {})));
    Run();
    Run();
    // The request sent from here is incremental, while the one from the second pass is full
    // despite the same negative width.
    loop.DecodeImage(*desktop, session->protocol, 0);
    auto msgs = session->sent(30);
    ASSERT_EQ(msgs.size(), 3u);
    EXPECT_EQ(msgs[1].bytes[1], 0);
    EXPECT_EQ(msgs[2].bytes[1], 1);
    EXPECT_EQ(msgs[2].bytes[6], 0x80);
}

}  // namespace
