// The session as any host may drive it, one step at a time: each step of the
// input is a host call or the next bytes of the controller, so calls come
// before, inside and after the login, after Destory, and twice over. No step
// may fail out of the session, and no client message may reach a controller
// while its login is still going on.
//   input: steps, each an op byte followed by what that op reads:
//     feed (to the next connection, or the current one): a length byte, then
//       that many controller bytes
//     host calls: one argument byte where they take one
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "FakeSocket.h"
#include "Session.h"
#include "SessionSteps.h"
#include "decoder/RMDecoder.h"
#include "platform/ConsoleLeds.h"
#include "NoConsoleLeds.h"
#include "session/Session.h"

namespace {


class Input {
public:
    Input(const uint8_t* data, size_t size) : data_(data), size_(size) {}
    bool more() const { return pos_ < size_; }
    uint8_t byte() { return pos_ < size_ ? data_[pos_++] : 0; }
    // Up to `n` bytes of what is left.
    const uint8_t* take(size_t& n) {
        n = n < size_ - pos_ ? n : size_ - pos_;
        const uint8_t* p = data_ + pos_;
        pos_ += n;
        return p;
    }

private:
    const uint8_t* data_;
    size_t size_;
    size_t pos_ = 0;
};

constexpr size_t kFrameBytes = 256 * 256 * 4;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // The session's lines go to standard output, whose buffer the C library
    // allocates at the first line, in whichever input prints it first: a
    // buffer of our own keeps that from looking like that input's leak. It is
    // set here, after the fuzzer has put its own standard output in place.
    static char lineBuffer[BUFSIZ];
    static const bool buffered = std::setvbuf(stdout, lineBuffer, _IOFBF, sizeof lineBuffer) == 0;
    (void)buffered;
    static NoConsoleLeds console;
    platform::SetConsoleLeds(&console);
    Input in(data, size);

    // The peer of the next connection, fed before it is made, and the current one.
    auto next = std::make_shared<FakePeer>();
    std::shared_ptr<FakePeer> current;
    auto prepare = [](const std::shared_ptr<FakePeer>& p) {
        p->open = true;  // silent, not gone, when it has nothing to say
        p->keepWrites = true;
    };
    prepare(next);
    session::Session s(1, [&](const char*, int, int) {
        current = next;
        next = std::make_shared<FakePeer>();
        prepare(next);
        return std::make_unique<FakeSocket>(current);
    });
    fuzz::HostBuffer frame(fuzz::FrameBlock(), kFrameBytes);
    fuzz::HostBuffer cursor(fuzz::CursorBlock(), fuzz::kMaxCursorBytes);
    const unsigned char kick[64] = {7};

    while (in.more()) {
        const uint8_t op = in.byte() % fuzz::kOps;
        const bool loggedIn = s.LoggedIn();
        const size_t writtenBefore = current != nullptr ? current->written.size() : 0;
        FakePeer* before = current.get();
        using namespace fuzz;
        switch (op) {
            case kFeedNext:
            case kFeedCurrent: {
                size_t n = in.byte();
                const uint8_t* bytes = in.take(n);
                FakePeer* to = op == kFeedNext ? next.get() : current.get();
                if (to != nullptr) to->Feed(bytes, n);
                break;
            }
            case kCloseCurrent:
                if (current != nullptr) current->open = false;
                break;
            case kKeepActive: {
                RMConnInfo_t info{};
                std::strcpy(info.ip, "controller");
                info.port = 5900;
                s.KeepActive(info);
                break;
            }
            case kCheckValidUser: {
                Userinfo_t user{};
                std::memcpy(user.userName, "admin", 5);
                std::memcpy(user.passwd, "secret", 6);
                s.CheckValidUser(user);
                break;
            }
            case kInit:
                s.Init(std::make_shared<SessionHost>(), frame.data(), frame.length(), cursor.data(), cursor.length());
                break;
            case kRunImage: s.RunImage(); break;
            case kGetDecodeImage: s.GetDecodeImage(static_cast<int8_t>(in.byte())); break;
            case kUpdateImage: s.UpdateImage(); break;
            case kRefresh: s.Refresh(); break;
            case kChangeScreenInfo: s.ChangeScreenInfo(in.byte() % 12, in.byte() % 3); break;
            case kKeyboardAction: s.KeyboardAction(0, in.byte(), 0, in.byte() & 1); break;
            case kMouseAction: s.MouseAction(in.byte(), in.byte(), in.byte() & 7, static_cast<int8_t>(in.byte())); break;
            case kSetMouseMode: s.SetMouseMode(in.byte() % 3); break;
            case kSyncMouse: s.SyncMouse(); break;
            case kHotPlug: s.HotPlug(); break;
            case kUpdateInfo: s.UpdateInfo(); break;
            case kSendPrivilegeCtrl: s.SendPrivilegeCtrl(in.byte(), kick, in.byte() % 80); break;
            case kSendKeepAliveAck: s.SendKeepAliveAck(); break;
            case kSetQosParameter: s.SetQosParameter(in.byte(), in.byte(), in.byte()); break;
            case kSetScreenUILang: s.SetScreenUILang(in.byte(), in.byte()); break;
            case kGetScreenUILang: s.GetScreenUILang(); break;
            case kStartCapture: s.StartCapture("/dev/null"); break;
            case kStopCapture: s.StopCapture(); break;
            case kLoad: s.Load("/dev/null"); break;
            case kUnload: s.Unload(); break;
            case kStop: s.Stop(); break;
            case kSetReplayRecord: s.SetReplayRecord(); break;
            case kDestory: s.Destory(); break;
            case kGetters:
                s.GetFPS();
                s.GetPlatVer();
                s.GetScreenLevel();
                s.GetScreenMode();
                s.GetMouseMode();
                break;
            case kLeds:
                s.ChangeLEDstate(57);
                s.GetLEDstate();
                s.SetLEDstate();
                break;
        }
        // Only the login itself writes while a connection is not logged in.
        const bool loginStep = op == kKeepActive || op == kCheckValidUser;
        if (!loggedIn && !loginStep && before != nullptr && current.get() == before &&
            current->written.size() != writtenBefore)
            std::abort();
    }
    s.Destory();
    // A decoder made by a screen that no longer owns it is the library's to free.
    delete RMDecoder::DecoderHandle;
    platform::SetConsoleLeds(nullptr);
    return 0;
}
