/*
 * Checks the recording and playback state machines one event at a time. Each table row gives a
 * starting state, an event and the expected result, and the test writes that state straight into
 * the session words before making a single call. No frame loop runs here, so the capture steps
 * that a frame completes, from 1 to 2 and from -1 to 0, do not happen and those states are set by
 * hand. Two further tests cover repeated unloads and paths that are null or empty.
 */
#include "session/RecordingControl.h"

#include <gtest/gtest.h>

#include <fstream>
#include <ostream>
#include <string>

#include "TempDir.h"

namespace {

// The session's recording words, at their load values; the files left open
// are closed at the end.
struct Words : session::SessionState {
    // exchange takes the pointer and leaves null behind, so the file is closed once. The playback
    // file is closed by its own handle instead.
    ~Words() {
        if (FILE* f = captureFile.exchange(nullptr)) std::fclose(f);
    }
};

session::SharedFile Owned(FILE* f) {
    // A null file becomes an empty handle with no deleter, so fclose is never called on null.
    if (f == nullptr) return nullptr;
    return session::SharedFile(f, [](FILE* file) { std::fclose(file); });
}

// At 104 bytes, plus the directory in front, it would show a path cut short by a small fixed
// buffer.
std::string LongName() { return std::string(100, 'r') + ".rec"; }

// One row of the capture table; from and to are values of startCapture: 0 idle, 1 requested, 2
// recording, -1 stopping.
struct CaptureCase {
    const char* name;
    int from;
    bool fileOpen;  // a capture file already open in that state
    enum { Start, StartMissingDir, Stop } event;
    int to;
    bool result;
    const char* printed;
};

// GoogleTest finds this by argument type and prints the row's name in place of its raw bytes.
void PrintTo(const CaptureCase& c, std::ostream* os) { *os << c.name; }

// A start succeeds only from 0 with no file open, and a stop only from 2. StopWhileRecording, for
// example, goes from 2 to -1 and returns true, while the same call from 1 returns false and leaves
// 1.
const CaptureCase kCaptureCases[] = {
    {"IdleStartOpensTheFile", 0, false, CaptureCase::Start, 1, true, ""},
    {"IdleStartThatCannotOpen", 0, false, CaptureCase::StartMissingDir, 0, false, "captureFile == NULL\n"},
    {"IdleWithAFileLeftOpen", 0, true, CaptureCase::Start, 0, false, "captureFile != NULL\n"},
    {"StartWhileRequested", 1, true, CaptureCase::Start, 1, false, ""},
    {"StartWhileRecording", 2, true, CaptureCase::Start, 2, false, ""},
    {"StartWhileStopping", -1, true, CaptureCase::Start, -1, false, ""},
    {"StopWhileRecording", 2, true, CaptureCase::Stop, -1, true, ""},
    {"StopWhileIdle", 0, false, CaptureCase::Stop, 0, false, ""},
    {"StopBeforeTheFirstFrame", 1, true, CaptureCase::Stop, 1, false, ""},
    {"StopWhileStopping", -1, true, CaptureCase::Stop, -1, false, ""},
};

class CaptureMachine : public ::testing::TestWithParam<CaptureCase> {};

TEST_P(CaptureMachine, Transition) {
    const CaptureCase& c = GetParam();
    TempDir dir;
    Words w;
    session::RecordingControl control(w);
    w.startCapture = c.from;
    FILE* earlier = c.fileOpen ? std::fopen(dir.file("earlier.rec").c_str(), "wb") : nullptr;
    w.captureFile = earlier;
    // The directory "missing" is never created, so opening a file inside it fails.
    std::string path = c.event == CaptureCase::StartMissingDir ? dir.file("missing/x.rec") : dir.file(LongName());

    // Capturing wraps just the one call, so that the text compared is what the control printed.
    testing::internal::CaptureStdout();
    bool result = c.event == CaptureCase::Stop ? control.StopCapture() : control.StartCapture(path.c_str());
    EXPECT_EQ(testing::internal::GetCapturedStdout(), c.printed);
    EXPECT_EQ(result, c.result);
    EXPECT_EQ(w.startCapture, c.to);
    if (c.event != CaptureCase::Stop && c.result) {
        ASSERT_NE(w.captureFile.load(), nullptr);
        EXPECT_NE(w.captureFile.load(), earlier);
        EXPECT_EQ(w.captureName, path) << "a path of " << path.size() << " bytes is kept whole";
        EXPECT_TRUE(std::ifstream(path).good()) << "created by the start";
    } else {
        EXPECT_EQ(w.captureFile.load(), earlier) << "a refused start leaves the file as it was";
    }
}

// The row names become part of the test names, so they must be unique and free of spaces and
// punctuation.
INSTANTIATE_TEST_SUITE_P(Table, CaptureMachine, ::testing::ValuesIn(kCaptureCases),
                         [](const auto& info) { return std::string(info.param.name); });

// One row of the playback table; source and status are screenSource and playbackStatus before the
// event, toSource and toStatus the values after it.
struct PlaybackCase {
    const char* name;
    int source, status;
    bool loaded;  // a playback file open in that state
    enum { Load, LoadMissing, Unload, Stop } event;
    int toSource, toStatus;
    bool result;
    int isReplayRecord;  // after the event; the start value is 5
};

void PrintTo(const PlaybackCase& c, std::ostream* os) { *os << c.name; }

// A load that cannot open its file still resets the words: status 2 becomes 0 and isReplayRecord
// 0. A load refused because of playback or an open file changes nothing. A stop sets status 2
// whatever the source, and an unload needs source 1.
const PlaybackCase kPlaybackCases[] = {
    {"LoadWhileLive", 0, 0, false, PlaybackCase::Load, 1, 1, true, 1},
    {"LoadOfAMissingFile", 0, 2, false, PlaybackCase::LoadMissing, 0, 0, false, 0},
    {"LoadWhilePlaying", 1, 1, true, PlaybackCase::Load, 1, 1, false, 5},
    {"LoadWhileAFileIsStillOpen", 0, 0, true, PlaybackCase::Load, 0, 0, false, 5},
    {"StopWhilePlaying", 1, 1, true, PlaybackCase::Stop, 1, 2, true, 5},
    {"StopWhileLive", 0, 0, false, PlaybackCase::Stop, 0, 2, true, 5},
    {"UnloadWhilePlaying", 1, 2, true, PlaybackCase::Unload, 0, 0, true, 5},
    {"UnloadWhileLive", 0, 1, false, PlaybackCase::Unload, 0, 1, false, 5},
};

class PlaybackMachine : public ::testing::TestWithParam<PlaybackCase> {};

TEST_P(PlaybackMachine, Transition) {
    const PlaybackCase& c = GetParam();
    TempDir dir;
    std::string path = dir.file(LongName());
    std::ofstream(path, std::ios::binary) << "x";
    Words w;
    session::RecordingControl control(w);
    w.screenSource = c.source;
    w.playbackStatus = c.status;
    // The control writes 0 or 1 in these cases, so a remaining 5 proves the word was not touched.
    w.isReplayRecord = 5;
    FILE* earlier = c.loaded ? std::fopen(path.c_str(), "rb") : nullptr;
    // The handle owns the file from here on; earlier is kept only for comparing addresses, since
    // an unload closes the file behind it.
    w.sourceFile = Owned(earlier);

    bool result = false;
    switch (c.event) {
        case PlaybackCase::Load: result = control.Load(path.c_str()); break;
        case PlaybackCase::LoadMissing: result = control.Load(dir.file("missing.rec").c_str()); break;
        case PlaybackCase::Unload: result = control.Unload(); break;
        case PlaybackCase::Stop: result = control.Stop(); break;
    }
    EXPECT_EQ(result, c.result);
    EXPECT_EQ(w.screenSource, c.toSource);
    EXPECT_EQ(w.playbackStatus, c.toStatus);
    EXPECT_EQ(w.isReplayRecord, c.isReplayRecord);
    if (c.event == PlaybackCase::Load && c.result) {
        ASSERT_NE(w.sourceFile.get(), nullptr);
        // Reading the one byte written above shows that the right file is open and positioned at
        // its start.
        EXPECT_EQ(std::fgetc(w.sourceFile.get()), 'x') << "a path of " << path.size() << " bytes opened";
    } else if (c.event == PlaybackCase::Unload && c.result) {
        EXPECT_EQ(w.sourceFile.get(), nullptr) << "closed by the unload";
    } else {
        // A missing file ends here too: earlier is null in that row and the handle must stay
        // empty.
        EXPECT_EQ(w.sourceFile.get(), earlier);
    }
}

INSTANTIATE_TEST_SUITE_P(Table, PlaybackMachine, ::testing::ValuesIn(kPlaybackCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(PlaybackMachine, UnloadTwiceIsTrueThenFalse) {
    TempDir dir;
    std::string path = dir.file("a.rec");
    std::ofstream(path, std::ios::binary) << "x";
    Words w;
    session::RecordingControl control(w);
    ASSERT_TRUE(control.Load(path.c_str()));
    EXPECT_TRUE(control.Unload());
    EXPECT_FALSE(control.Unload());
    EXPECT_EQ(w.isReplayRecord, 1) << "an unload keeps the value of the load";
    EXPECT_TRUE(control.Load(path.c_str())) << "a new load after the unload";
}

TEST(CaptureMachine, NullOrEmptyPathOpensNothing) {
    Words w;
    session::RecordingControl control(w);
    // The cast gives both list elements the type const char*; a bare nullptr would have a type of
    // its own and the list would not compile.
    for (const char* path : {static_cast<const char*>(nullptr), ""}) {
        testing::internal::CaptureStdout();
        EXPECT_FALSE(control.StartCapture(path));
        EXPECT_EQ(testing::internal::GetCapturedStdout(), "captureFile == NULL\n");
        EXPECT_FALSE(control.Load(path));
        EXPECT_EQ(w.startCapture, 0);
        EXPECT_EQ(w.screenSource, 0);
    }
}

}  // namespace
