// The two small state machines behind recording and playback: opening and
// closing the files and moving the words that the frame loop reads between
// messages. The playback file is handed to the frame loop as a lease, so an
// unload on another thread never closes it under a read.
#pragma once
#include <mutex>

#include "session/Session.h"

namespace session {

class RecordingControl {
public:
    explicit RecordingControl(SessionState& state) : s_(state) {}

    // `path`: the host's modified-UTF-8 text, any length; null opens nothing.
    bool StartCapture(const char* path);
    bool StopCapture();
    bool Load(const char* path);
    bool Unload();
    bool Stop();
    bool SetReplayRecord();

    // The frame thread's source for the next message: the playback file
    // (rewound first when a restart was asked for), or null for the network.
    SharedFile Source();

private:
    SessionState& s_;
    // Two interface threads starting at once would both open a file.
    std::mutex startLock_;
    // Over `sourceFile` and `sourceName`.
    std::mutex sourceLock_;
};

}  // namespace session
