// The server-message dispatcher and the connection-level client messages.
#include "protocol/RFBProtocol.h"

#include <cstdio>

#include "input/RMKeyboard.h"
#include "input/RMMouse.h"
#include "protocol/RMPrivilege.h"
#include "screen/RFBScreen.h"

namespace {

constexpr uint32_t kRecordUpdates = 1;

// Copies the bytes of one framebuffer update to the recording file while it
// lives, the type byte first (it was read before the tap went on). The tap is
// off again however the update ends, so no other message reaches the file.
// An update played back from a file is not recorded: the socket never copies
// file bytes, so the type byte alone would land in the recording and break it.
class RecordingTap {
public:
    RecordingTap(TcpSocket* socket, uint32_t flags, FILE* file)
        : socket_(socket), on_((flags & kRecordUpdates) != 0 && socket->replayOn == 0) {
        if (!on_) return;
        if (file != nullptr) std::fputc(msg::kFramebufferUpdate, file);
        socket_->recordFile = file;
        socket_->recordOn = 1;
    }
    ~RecordingTap() {
        if (!on_) return;
        socket_->recordOn = 0;
        socket_->recordFile = nullptr;
    }
    RecordingTap(const RecordingTap&) = delete;
    RecordingTap& operator=(const RecordingTap&) = delete;

private:
    TcpSocket* socket_;
    bool on_;
};

constexpr int kSourceNetwork = 0;
constexpr int kSourceFile = 1;
constexpr int kUpdateNotDecoded = -1;

}  // namespace

int RFBProtocol::ProtocolHandler() {
    TcpSocket* socket = stream->Socket();
    if (sourceMode == kSourceNetwork) {
        socket->replayOn = 0;
    } else if (sourceMode == kSourceFile) {
        socket->replayFile = replayFile;
        socket->replayOn = 1;
    }
    const uint8_t type = stream->StreamRead8();
    // A handler whose owner is missing reads nothing, like an unknown type.
    switch (type) {
        case msg::kFramebufferUpdate: {
            auto* rfbScreen = dynamic_cast<RFBScreen*>(screen);
            if (rfbScreen == nullptr) return type;
            RecordingTap tap(socket, recordFlags, recordFile);
            return rfbScreen->ScreenDecode() ? type : kUpdateNotDecoded;
        }
        case msg::kCursor:
            if (auto* rfbScreen = dynamic_cast<RFBScreen*>(screen)) rfbScreen->ScreenCursorPosProc();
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
            if (auto* rfbScreen = dynamic_cast<RFBScreen*>(screen)) rfbScreen->GetScreenUILang();
            return type;
        default:
            return type;
    }
}

bool RFBProtocol::ProcAlive(bool flag) {
    stream->StreamWriteStart();
    stream->StreamWrite8(msg::kKeepAliveAck);
    stream->StreamWrite8(flag ? 1 : 0);
    stream->StreamWriteFlush();
    return true;
}

bool RFBProtocol::ProcSetScreenUI(int a, int b) {
    stream->StreamWriteStart();
    stream->StreamWrite8(msg::kSetScreenUILang);
    stream->StreamWrite32(static_cast<unsigned int>(a));
    if (fwProtocol != 0) stream->StreamWrite32(static_cast<unsigned int>(b));
    stream->StreamWriteFlush();
    return true;
}

int RFBProtocol::ProcGetScreenUI() {
    stream->StreamWriteStart();
    stream->StreamWrite8(msg::kGetScreenUILang);
    return static_cast<int>(stream->StreamWriteFlush());
}

bool RFBProtocol::ProcQos(int a, int b, int c) {
    stream->StreamWriteStart();
    stream->StreamWrite8(msg::kQos);
    stream->StreamWrite32(static_cast<unsigned int>(a));
    stream->StreamWrite32(static_cast<unsigned int>(b));
    stream->StreamWrite32(static_cast<unsigned int>(c));
    stream->StreamWriteFlush();
    return true;
}

void RFBProtocol::SetFWProtocol(unsigned char v) { fwProtocol = v; }
