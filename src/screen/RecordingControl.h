// The two small state machines behind the recording and playback natives:
// opening and closing the files and moving the words that the frame loop
// reads between messages. The words live in the native layer and are handed
// in by reference, so the machines run without a host in tests.
#pragma once
#include <atomic>
#include <cstdio>
#include <mutex>
#include <string>

struct RecordingState {
    std::atomic<int>& startCapture;
    std::atomic<FILE*>& captureFile;
    std::string& captureName;
    std::atomic<int>& screenSource;
    std::atomic<int>& playbackStatus;
    std::atomic<FILE*>& sourceFile;
    std::string& sourceName;
    std::atomic<int>& isReplayRecord;
};

class RecordingControl {
public:
    explicit RecordingControl(RecordingState& state) : s_(state) {}

    // `path`: the host's modified-UTF-8 text, any length; null opens nothing.
    bool StartCapture(const char* path);
    bool StopCapture();
    bool Load(const char* path);
    bool Unload();
    bool Stop();
    bool SetReplayRecord();

private:
    RecordingState& s_;
    // Two interface threads starting at once would both open a file.
    std::mutex startLock_;
};
