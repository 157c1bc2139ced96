// A logged-in viewer over an in-memory controller: protocol, stream, desktop,
// the host's two buffers at the capacities the input chose, and the session's
// frame loop, with a host that takes every call and does nothing.
#pragma once
#include <atomic>
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>

#include "DecoderInput.h"
#include "FakeSocket.h"
#include "TailBuffer.h"
#include "decoder/RMDecoder.h"
#include "protocol/RFBProtocol.h"
#include "screen/RMDesktop.h"
#include "session/FrameLoop.h"

namespace fuzz {

// A 64 x 64 cursor behind its header, and a little more.
inline constexpr size_t kMaxCursorBytes = 20 + 64 * 64 * 4 + 64;

// A host buffer of exactly the given capacity, carved from one block kept
// for the whole run.
class HostBuffer {
public:
    HostBuffer(TailBuffer& block, size_t n) : length_(n < block.capacity() ? n : block.capacity()), data_(block.take(n)) {}
    uint8_t* data() const { return data_; }
    size_t length() const { return length_; }

private:
    size_t length_;
    uint8_t* data_;
};

inline TailBuffer& FrameBlock() {
    static TailBuffer b(kMaxFrameBytes);
    return b;
}
inline TailBuffer& CursorBlock() {
    static TailBuffer b(kMaxCursorBytes);
    return b;
}

class Session {
public:
    // `data` is what the controller says; `chunk` bounds each socket read (0: no bound).
    Session(const uint8_t* data, size_t size, size_t chunk, size_t frameLength, size_t cursorLength)
        : frame(FrameBlock(), frameLength), cursor(CursorBlock(), cursorLength) {
        protocol.stream = new NtwStream(std::make_unique<FakeSocket>(data, size, chunk));
        desktop = std::make_unique<RMDesktop>(&protocol);
        desktop->screen->ScreenSetFrameBuff(frame.data(), frame.length(), cursor.data(), cursor.length());
    }
    ~Session() {
        desktop.reset();
        // A decoder made by a screen that no longer owns it is the library's to free.
        delete RMDecoder::DecoderHandle;
    }
    Session(const Session&) = delete;
    Session& operator=(const Session&) = delete;

    session::FrameLoop FrameLoop() { return session::FrameLoop(state, recording, host, frameLock, true); }

    // Runs the host's loop until the controller's bytes end (or `maxRuns`).
    void Loop(int maxRuns) {
        session::FrameLoop loop = FrameLoop();
        for (int i = 0; i < maxRuns; ++i) {
            int rc = loop.RunImage(*desktop, protocol);
            // A shown cursor leaves the frame work to getDecodeImage.
            if (desktop->screen->GeFrontGround() != nullptr) loop.DecodeImage(*desktop, protocol, rc);
        }
    }

    HostBuffer frame;
    HostBuffer cursor;
    RFBProtocol protocol;
    std::unique_ptr<RMDesktop> desktop;
    session::SessionState state;
    session::RecordingControl recording{state};
    std::mutex frameLock;
    SessionHost host;
};

}  // namespace fuzz
