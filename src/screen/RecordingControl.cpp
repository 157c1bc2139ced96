/*
 * Opens and closes the recording and playback files and moves the shared words to match. A capture
 * start puts its file in place and then posts a request, and a stop only posts another one,
 * leaving the file open. Load and Unload switch the screen source between the network and a file.
 */
#include "screen/RecordingControl.h"

#include "platform/File.h"
#include "screen/FrameLoop.h"

using namespace frameloop;

namespace {
void Line(const char* text) {
    std::puts(text);
    std::fflush(stdout);
}
}  // namespace

// startLock_ makes the idle check and the open one step. A null or empty path leaves the state
// idle.
bool RecordingControl::StartCapture(const char* path) {
    std::lock_guard<std::mutex> guard(startLock_);
    if (s_.startCapture.load() != kCaptureIdle) return false;
    if (s_.captureFile.load() != nullptr) {
        Line("captureFile != NULL");
        return false;
    }
    s_.captureName = path != nullptr ? path : "";
    FILE* f = s_.captureName.empty() ? nullptr : platform::OpenFile(s_.captureName.c_str(), "wb");
    if (f == nullptr) {
        s_.startCapture = kCaptureIdle;
        Line("captureFile == NULL");
        return false;
    }
    // The file is in place before the frame loop can see the request.
    s_.captureFile = f;
    s_.startCapture = kCaptureRequested;
    return true;
}

// Succeeds only from kCapturing; an idle state or a request not yet taken up stays as it is.
bool RecordingControl::StopCapture() {
    int running = kCapturing;
    return s_.startCapture.compare_exchange_strong(running, kCaptureStopRequested);
}

bool RecordingControl::Load(const char* path) {
    if (s_.screenSource.load() == kFromFile || s_.sourceFile.load() != nullptr) return false;
    s_.sourceName = path != nullptr ? path : "";
    FILE* f = s_.sourceName.empty() ? nullptr : platform::OpenFile(s_.sourceName.c_str(), "rb");
    if (f == nullptr) {
        s_.screenSource = kFromNetwork;
        s_.playbackStatus = kNoPlayback;
        s_.isReplayRecord = 0;
        return false;
    }
    // Stored before the source word changes, so a reader that sees kFromFile finds the file.
    s_.sourceFile = f;
    s_.screenSource = kFromFile;
    s_.playbackStatus = kPlaying;
    s_.isReplayRecord = 1;
    return true;
}

bool RecordingControl::Unload() {
    FILE* f = s_.sourceFile.load();
    if (s_.screenSource.load() == kFromNetwork || f == nullptr) return false;
    s_.screenSource = kFromNetwork;
    s_.playbackStatus = kNoPlayback;
    s_.sourceFile = nullptr;
    std::fclose(f);
    return true;
}

bool RecordingControl::Stop() {
    s_.playbackStatus = kPlaybackRestart;
    return true;
}

bool RecordingControl::SetReplayRecord() {
    s_.isReplayRecord = 1;
    return true;
}
