// The body of the host's frame loop: one server message per run, then the
// frame work after an update (size report, changed blocks, frame count, the
// next request, the recording switches). The words it shares with the other
// natives live in the native layer and are handed in by reference, and the
// host is reached through FrameHost, so the loop runs without a host in tests.
#pragma once
#include <atomic>
#include <cstdio>

#include "screen/RMScreen.h"

class RMDesktop;
class RMProtocol;

class FrameHost {
public:
    virtual ~FrameHost() = default;
    virtual void changeResolution(int width, int height) = 0;
    virtual void addClipBounds(int x, int y, int width, int height) = 0;
    // The frame monitor, held only around the statements on the full-update flag.
    virtual void lockFrame() = 0;
    virtual void unlockFrame() = 0;
};

struct FrameLoopState {
    ScreenReqInfo_t& scinfo;
    int& flag;
    std::atomic<int>& count;
    std::atomic<int>& platVer;
    std::atomic<int>& sync_flag;
    std::atomic<int>& screenSource;
    std::atomic<int>& playbackStatus;
    std::atomic<FILE*>& sourceFile;
    std::atomic<int>& isReplayRecord;
    std::atomic<int>& startCapture;
    std::atomic<FILE*>& captureFile;
};

namespace frameloop {
inline constexpr int kNoFrame = -1;
inline constexpr int kUpdateNotDecoded = -1;
inline constexpr uint32_t kRecordUpdates = 1;
inline constexpr int kCaptureIdle = 0;
inline constexpr int kCaptureRequested = 1;
inline constexpr int kCapturing = 2;
inline constexpr int kCaptureStopRequested = -1;
inline constexpr int kNoPlayback = 0;
inline constexpr int kPlaying = 1;
inline constexpr int kPlaybackRestart = 2;
inline constexpr int kFromNetwork = 0;
inline constexpr int kFromFile = 1;
}  // namespace frameloop

class FrameLoop {
public:
    FrameLoop(FrameLoopState& state, FrameHost& host) : s_(state), host_(host) {}

    // One server message; the frame work too unless a cursor is shown.
    // Returns what runImage returns; failures pass through as ErrMsg.
    int RunImage(RMDesktop& desktop, RMProtocol& protocol);
    // The frame work that RunImage left for a shown cursor.
    int DecodeImage(RMDesktop& desktop, RMProtocol& protocol, int previous);
    // The next update request and the cursor buffer after it.
    void RequestUpdate(RMScreen& screen, bool negativeSizeIsFull);

private:
    void FrameWork(RMScreen& screen, RMProtocol& protocol, bool negativeSizeIsFull);

    FrameLoopState& s_;
    FrameHost& host_;
};
