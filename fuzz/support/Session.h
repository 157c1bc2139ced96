// A logged-in viewer over an in-memory controller: protocol, stream, desktop,
// the host's two buffers at the capacities the input chose, and the frame
// loop the natives run, with a host that takes every call and does nothing.
#pragma once
#include <atomic>
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>

#include "DecoderInput.h"
#include "FuzzSocket.h"
#include "TailBuffer.h"
#include "decoder/RMDecoder.h"
#include "protocol/RFBProtocol.h"
#include "screen/FrameLoop.h"
#include "screen/RMDesktop.h"

namespace fuzz {

// A 64 x 64 cursor behind its header, and a little more.
inline constexpr size_t kMaxCursorBytes = 20 + 64 * 64 * 4 + 64;

class QuietHost : public FrameHost {
public:
    void changeResolution(int, int) override {}
    void addClipBounds(int, int, int, int) override {}
    void lockFrame() override {}
    void unlockFrame() override {}
};

// The native layer's words at their load values.
struct LoopWords {
    ScreenReqInfo_t scinfo{0, 0, 639, 479, 0};
    int flag = 0;
    std::atomic<int> count{0}, platVer{0}, syncFlag{0}, screenSource{0}, playbackStatus{0};
    std::atomic<FILE*> sourceFile{nullptr};
    std::atomic<int> isReplayRecord{1}, startCapture{0};
    std::atomic<FILE*> captureFile{nullptr};
    FrameLoopState state{scinfo,          flag,       count,          platVer,      syncFlag,   screenSource,
                         playbackStatus, sourceFile, isReplayRecord, startCapture, captureFile};
};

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
        protocol.stream = new NtwStream(new FuzzSocket(data, size, chunk));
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

    // Runs the host's loop until the controller's bytes end (or `maxRuns`).
    void Loop(int maxRuns) {
        FrameLoop loop(words.state, host);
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
    LoopWords words;
    QuietHost host;
};

}  // namespace fuzz
