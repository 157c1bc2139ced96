// The server-message dispatcher and the connection-level client messages.
#include "protocol/RFBProtocol.h"

#include <cstdio>
#include <optional>

#include "input/RMKeyboard.h"
#include "input/RMMouse.h"
#include "protocol/RMPrivilege.h"
#include "screen/RMScreen.h"

namespace {

constexpr uint32_t kRecordUpdates = 1;

// Copies the bytes of one framebuffer update to the recording file while it
// lives, the type byte first (it was read before the tap went on). The tap is
// off again however the update ends, so no other message reaches the file.
// An update played back from a file is not recorded: the stream never copies
// file bytes, so the type byte alone would land in the recording and break it.
class RecordingTap {
public:
    RecordingTap(NtwStream& stream, uint32_t flags, FILE* file)
        : stream_(stream), on_((flags & kRecordUpdates) != 0 && !stream.StreamFromFile()) {
        if (!on_) return;
        if (file != nullptr) std::fputc(msg::kFramebufferUpdate, file);
        stream_.StreamRecordStart(file);
    }
    ~RecordingTap() {
        if (on_) stream_.StreamRecordStop();
    }
    RecordingTap(const RecordingTap&) = delete;
    RecordingTap& operator=(const RecordingTap&) = delete;

private:
    NtwStream& stream_;
    bool on_;
};

constexpr int kSourceNetwork = 0;
constexpr int kSourceFile = 1;
constexpr int kUpdateNotDecoded = -1;

}  // namespace

namespace {

// The playback file is the source of one dispatcher call only: a login or a
// later live message on the same stream must never read it, nor a file
// closed after the call.
class PlaybackSource {
public:
    PlaybackSource(NtwStream& stream, FILE* file) : stream_(stream) { stream_.StreamSetSource(file); }
    ~PlaybackSource() { stream_.StreamSetSource(nullptr); }
    PlaybackSource(const PlaybackSource&) = delete;
    PlaybackSource& operator=(const PlaybackSource&) = delete;

private:
    NtwStream& stream_;
};

}  // namespace

int RFBProtocol::ProtocolHandler() {
    std::optional<PlaybackSource> source;
    if (sourceMode == kSourceNetwork) {
        stream->StreamSetSource(nullptr);
    } else if (sourceMode == kSourceFile) {
        source.emplace(*stream, replayFile);
    }
    const uint8_t type = stream->StreamRead8();
    // A handler whose owner is missing reads nothing, like an unknown type.
    switch (type) {
        case msg::kFramebufferUpdate: {
            if (screen == nullptr) return type;
            RecordingTap tap(*stream, recordFlags, recordFile);
            return screen->ScreenDecode() ? type : kUpdateNotDecoded;
        }
        case msg::kCursor:
            if (screen != nullptr) screen->ScreenCursorPosProc();
            return type;
        case msg::kKeepAlive:
            stream->StreamRead8();
            return type;
        case msg::kKeyboardInfo:
            if (keyboard != nullptr) keyboard->ProcKeyboardInfo();
            if (mouse != nullptr) mouse->ProcMouseInfo();
            return type;
        case msg::kMouseInfo:
            if (mouse != nullptr) mouse->ProcMouseInfo();
            return type;
        case msg::kPrivilegeInfo:
            if (privilege != nullptr) privilege->ProcPrivilegeInfo();
            return type;
        case msg::kScreenUILang:
            if (screen != nullptr) screen->GetScreenUILang();
            return type;
        default:
            return type;
    }
}

bool RFBProtocol::ProcAlive(bool flag) {
    StreamWriter(*stream).Put8(msg::kKeepAliveAck).Put8(flag ? 1 : 0).Flush();
    return true;
}

bool RFBProtocol::ProcSetScreenUI(int a, int b) {
    StreamWriter w(*stream);
    w.Put8(msg::kSetScreenUILang).Put32(static_cast<uint32_t>(a));
    if (fwProtocol != 0) w.Put32(static_cast<uint32_t>(b));
    w.Flush();
    return true;
}

int RFBProtocol::ProcGetScreenUI() { return static_cast<int>(StreamWriter(*stream).Put8(msg::kGetScreenUILang).Flush()); }

bool RFBProtocol::ProcQos(int a, int b, int c) {
    StreamWriter(*stream)
        .Put8(msg::kQos)
        .Put32(static_cast<uint32_t>(a))
        .Put32(static_cast<uint32_t>(b))
        .Put32(static_cast<uint32_t>(c))
        .Flush();
    return true;
}

void RFBProtocol::SetFWProtocol(unsigned char v) { fwProtocol = v; }
