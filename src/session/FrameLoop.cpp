#include "session/FrameLoop.h"

#include <algorithm>

#include "protocol/RMProtocol.h"
#include "screen/RMDesktop.h"

namespace session {

void FrameLoop::RequestUpdate(RMScreen& screen, bool negativeSizeIsFull) {
    ScreenReqInfo_t request;
    {
        FrameGuard guard(&host_, frameLock_);
        uint8_t incremental = 1;
        if (s_.flag == 0) {
            s_.flag = 1;
            incremental = 0;
        }
        // A width or height past 32767 reads as negative; such a screen is
        // always asked for in full by the loop itself.
        if (negativeSizeIsFull && (s_.scinfo.width < 0 || s_.scinfo.height < 0)) incremental = 0;
        s_.scinfo.incremental = incremental;
        request = s_.scinfo;
    }
    if (online_) screen.ScreenUpdate(request);
    screen.GeFrontGround();
}

void FrameLoop::FrameWork(RMScreen& screen, RMProtocol& protocol, bool negativeSizeIsFull) {
    ScreenInfo_t si = screen.ScreenGetInfo();
    bool resized = false;
    {
        // The size is read by UpdateImage, which may come on another thread;
        // the host's monitor guards only the full-update flag.
        std::lock_guard<std::mutex> guard(frameLock_);
        if (si.width != s_.scinfo.width || si.height != s_.scinfo.height) {
            s_.platVer = si.encoding;
            s_.scinfo.width = si.width;
            s_.scinfo.height = si.height;
            resized = true;
        }
    }
    if (resized) host_.changeResolution(si.width, si.height);
    if (si.updates.blocks != nullptr && si.updates.count > 0)
        host_.addClipBoundsList(si.updates.blocks,
                                static_cast<size_t>(std::min<uint64_t>(si.updates.count, kUpdateBlockCapacity)));
    ++s_.count;
    if (s_.screenSource != kFromNetwork) return;
    // A recording survives a new connection: its protocol is armed again,
    // from a full screen, as a recording starts.
    const bool rearm = s_.startCapture == kCapturing && (protocol.recordFlags & kRecordUpdates) == 0;
    if (s_.startCapture == kCaptureRequested || rearm) {
        if (!rearm) s_.startCapture = kCapturing;
        protocol.recordFlags |= kRecordUpdates;
        protocol.recordFile = s_.captureFile;
        FrameGuard guard(&host_, frameLock_);
        s_.flag = 0;
    }
    RequestUpdate(screen, negativeSizeIsFull);
    if (s_.startCapture == kCaptureStopRequested) {
        protocol.recordFlags &= ~kRecordUpdates;
        protocol.recordFile = nullptr;
        if (FILE* f = s_.captureFile.exchange(nullptr)) std::fclose(f);
        s_.startCapture = kCaptureIdle;
    }
}

int FrameLoop::RunImage(RMDesktop& desktop, RMProtocol& protocol) {
    int expected = 1;
    if (online_ && s_.sync_flag.compare_exchange_strong(expected, 0)) desktop.mouse->MouseSync();

    // Held until the message is read: an unload on another thread closes the
    // file only after this read.
    SharedFile source = recording_.Source();
    // Before the login the stream is the login's to read; a recording may
    // still be played.
    if (!online_ && source == nullptr) return kNoFrame;
    if (s_.screenSource == kFromFile) {
        protocol.sourceMode = kFromFile;
        protocol.replayFile = source.get();
    } else {
        protocol.sourceMode = kFromNetwork;
    }

    int rc = protocol.ProtocolHandler();
    if (!(s_.playbackStatus == kPlaying && s_.isReplayRecord != 0)) {
        // A cursor is shown: the host finishes the frame with getDecodeImage.
        if (desktop.screen->GeFrontGround() != nullptr) return rc;
    }
    if (rc != 0 && rc != kUpdateNotDecoded) return kNoFrame;
    FrameWork(*desktop.screen, protocol, true);
    return rc == kUpdateNotDecoded ? kNoFrame : 0;
}

int FrameLoop::DecodeImage(RMDesktop& desktop, RMProtocol& protocol, int previous) {
    FrameWork(*desktop.screen, protocol, false);
    return previous == kUpdateNotDecoded ? kNoFrame : 0;
}

}  // namespace session
