// The body of the host's frame loop: one server message per run, then the
// frame work after an update (size report, changed blocks, frame count, the
// next request, the recording switches).
#pragma once
#include <mutex>

#include "session/RecordingControl.h"
#include "session/Session.h"

class RMDesktop;
class RMProtocol;

namespace session {

inline constexpr uint32_t kRecordUpdates = 1;

// The frame monitor: the host's, and the session's own under it, so that the
// words it guards are safe whatever the host's monitor is.
class FrameGuard {
public:
    FrameGuard(SessionHost* host, std::mutex& own) : host_(host), own_(own) {
        if (host_ != nullptr) host_->lockFrame();
        own_.lock();
    }
    ~FrameGuard() {
        own_.unlock();
        if (host_ != nullptr) host_->unlockFrame();
    }
    FrameGuard(const FrameGuard&) = delete;
    FrameGuard& operator=(const FrameGuard&) = delete;

private:
    SessionHost* host_;
    std::mutex& own_;
};

class FrameLoop {
public:
    // `online`: the login has completed, so the loop's own messages (update
    // requests, the pointer synchronisation) may go out.
    FrameLoop(SessionState& state, RecordingControl& recording, SessionHost& host, std::mutex& frameLock,
              bool online)
        : s_(state), recording_(recording), host_(host), frameLock_(frameLock), online_(online) {}

    // One server message; the frame work too unless a cursor is shown.
    // Returns what runImage returns; failures pass through as ErrMsg.
    int RunImage(RMDesktop& desktop, RMProtocol& protocol);
    // The frame work that RunImage left for a shown cursor.
    int DecodeImage(RMDesktop& desktop, RMProtocol& protocol, int previous);
    // The next update request and the cursor buffer after it.
    void RequestUpdate(RMScreen& screen, bool negativeSizeIsFull);

private:
    void FrameWork(RMScreen& screen, RMProtocol& protocol, bool negativeSizeIsFull);

    SessionState& s_;
    RecordingControl& recording_;
    SessionHost& host_;
    std::mutex& frameLock_;
    bool online_;
};

}  // namespace session
