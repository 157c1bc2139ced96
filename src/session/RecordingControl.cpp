/*
 * Opens the recording and playback files and moves the words that steer the frame loop. The
 * capture side hands over through atomics: the file first, then the request, and the loop closes
 * the file after a stop. The playback side works under sourceLock_ and hands out shared ownership
 * through Source, so the last holder closes the file.
 */
#include "session/RecordingControl.h"

#include "platform/File.h"

namespace session {

namespace {
void Line(const char* text) {
    std::puts(text);
    std::fflush(stdout);
}

// The deleter runs when the last copy goes, on whichever thread drops it.
SharedFile Adopt(FILE* f) {
    return SharedFile(f, [](FILE* file) { std::fclose(file); });
}
}  // namespace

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

// Only a running capture can be stopped: before the loop has moved kCaptureRequested to kCapturing
// this returns false.
bool RecordingControl::StopCapture() {
    int running = kCapturing;
    return s_.startCapture.compare_exchange_strong(running, kCaptureStopRequested);
}

bool RecordingControl::Load(const char* path) {
    std::lock_guard<std::mutex> guard(sourceLock_);
    if (s_.screenSource.load() == kFromFile || s_.sourceFile != nullptr) return false;
    s_.sourceName = path != nullptr ? path : "";
    FILE* f = s_.sourceName.empty() ? nullptr : platform::OpenFile(s_.sourceName.c_str(), "rb");
    if (f == nullptr) {
        s_.screenSource = kFromNetwork;
        s_.playbackStatus = kNoPlayback;
        s_.isReplayRecord = 0;
        return false;
    }
    s_.sourceFile = Adopt(f);
    s_.screenSource = kFromFile;
    s_.playbackStatus = kPlaying;
    s_.isReplayRecord = 1;
    return true;
}

bool RecordingControl::Unload() {
    // Declared outside the lock's scope, so an fclose made here runs after sourceLock_ is
    // released.
    SharedFile closing;
    {
        std::lock_guard<std::mutex> guard(sourceLock_);
        if (s_.screenSource.load() == kFromNetwork || s_.sourceFile == nullptr) return false;
        s_.screenSource = kFromNetwork;
        s_.playbackStatus = kNoPlayback;
        closing = std::move(s_.sourceFile);
    }
    // Closed here, or by the frame thread when its read in flight is done.
    return true;
}

// Only leaves a mark; the rewind happens in Source, on the thread that reads the file.
bool RecordingControl::Stop() {
    s_.playbackStatus = kPlaybackRestart;
    return true;
}

bool RecordingControl::SetReplayRecord() {
    s_.isReplayRecord = 1;
    return true;
}

SharedFile RecordingControl::Source() {
    std::lock_guard<std::mutex> guard(sourceLock_);
    if (s_.screenSource.load() != kFromFile) return nullptr;
    int restart = kPlaybackRestart;
    // The exchange consumes the restart mark, so one Stop gives one rewind.
    if (s_.playbackStatus.compare_exchange_strong(restart, kPlaying) && s_.sourceFile != nullptr)
        std::rewind(s_.sourceFile.get());
    return s_.sourceFile;
}

}  // namespace session
