/*
 * Runs one remote session for the host, whose calls may come from several threads. The usual order
 * is KeepActive to connect, CheckValidUser to log in, Init to build the viewer, then RunImage for
 * one server message at a time. Two slots under slots_ hold the connection and the viewer, and a
 * call leases what it uses. Whoever replaces or destroys an object empties its slot first, then
 * waits for the leases to end. Client messages need a completed login, and failures thrown by the
 * work below become plain return values.
 */
#include "session/Session.h"

#include <cstring>

#include "common/HostCalls.h"
#include "common/SecureZero.h"
#include "platform/ConsoleLeds.h"
#include "platform/KeyboardHook.h"
#include "protocol/RMConnection.h"
#include "screen/RMDesktop.h"
#include "session/FrameLoop.h"
#include "session/Guard.h"
#include "session/RecordingControl.h"

namespace session {

// The format must take an int and then a string, in that order.
void PrintError(const char* format, const ErrMsg& e) {
    std::printf(format, e.code, e.reason);
    std::fflush(stdout);
}

namespace {

constexpr const char* kRunImageError = "[runImage()] Error Code: %d\tReason: %s\n";
constexpr const char* kRunImageFileEnd = "[runImage2()] Error Code: %d\tReason: %s\n";
constexpr const char* kUpdateImageError = "[updateImage()] Error Code: %d\tReason: %s\n";
constexpr const char* kKeyboardError = "[KeyboardAction] Error Code: %d\tReason: %s\n";
constexpr const char* kMouseError = "[MouseAction] Error Code: %d\tReason: %s\n";
// A kick request carries a block of this fixed size, whatever length the host hands in.
constexpr size_t kKickDataSize = 64;

void Line(const char* text) {
    std::puts(text);
    std::fflush(stdout);
}

// The objects this thread holds leases on, so that a Destory made from
// inside a callback does not wait for its own caller.
constexpr int kMaxHeld = 16;
// A stack of the leased objects, innermost last. Past kMaxHeld the depth still counts but the
// object is not recorded, so the pops stay balanced.
thread_local const void* t_held[kMaxHeld];
thread_local int t_heldCount = 0;

// One thread can lease the same object more than once, as when a host callback calls back into the
// session, so this counts entries instead of answering yes or no.
int HeldHere(const void* p) {
    int n = 0;
    for (int i = 0; i < t_heldCount && i < kMaxHeld; ++i) n += t_held[i] == p ? 1 : 0;
    return n;
}

}  // namespace

// A logged-in connection, or one on its way.
struct Session::Live {
    // Starts offline, so nothing is sent until CheckValidUser has succeeded.
    explicit Live(int timeoutSeconds) : connection(std::make_unique<RMConnection>(timeoutSeconds)) {
        setLoggedIn(false);
    }
    RMProtocol& protocol() const { return *connection->ConnGetProctocl(); }
    // Client messages go out only while the protocol is online: never into a
    // handshake, never after Destory. The protocol's own word, so that the
    // session and the senders below it cannot disagree.
    bool loggedIn() const { return protocol().online.load(); }
    void setLoggedIn(bool on) { protocol().online = on; }

    std::unique_ptr<RMConnection> connection;
    // Counts the calls in flight, apart from the shared_ptr count: a viewer also owns its
    // connection, and that reference must not hold up a retirement.
    std::atomic<int> users{0};
};

// A running viewer: its desktop over one connection, and the host it reports
// to. Members go in reverse order: the desktop before the host's buffers and
// references, and both before the connection they use.
struct Session::Viewer {
    // Keeps the connection alive for the desktop's raw protocol pointer, even after the slot has
    // moved on to another connection.
    std::shared_ptr<Live> live;
    std::shared_ptr<SessionHost> host;
    std::unique_ptr<RMDesktop> desktop;
    std::atomic<int> users{0};
};

// Keeps one slot's object alive and counted while a call uses it.
template <typename T>
class Session::Held {
public:
    // Takes over a count that was already raised under slots_; it does not raise one itself. A
    // null pointer makes an empty lease that the caller must test for.
    Held(Session& s, std::shared_ptr<T> p) : s_(s), p_(std::move(p)) {
        if (p_ == nullptr) return;
        if (t_heldCount < kMaxHeld) t_held[t_heldCount] = p_.get();
        ++t_heldCount;
    }
    // Popping removes the newest entry without looking at it, so leases must end in the reverse
    // order of their making, on the thread that made them. Scoped locals give that.
    ~Held() {
        if (p_ == nullptr) return;
        --t_heldCount;
        {
            // This reference goes before a retirement can see the count
            // drop: the object is then freed by the thread retiring it, never
            // by this one while the next viewer is being built.
            std::lock_guard<std::mutex> guard(s_.leaseLock_);
            --p_->users;
            p_.reset();
        }
        // The count dropped under leaseLock_, which waitUnused holds while it tests, so a waiter
        // cannot miss this wake-up between its test and its sleep.
        s_.leaseDone_.notify_all();
    }
    Held(const Held&) = delete;
    Held& operator=(const Held&) = delete;

    explicit operator bool() const { return p_ != nullptr; }
    T* operator->() const { return p_.get(); }
    const std::shared_ptr<T>& shared() const { return p_; }

private:
    Session& s_;
    std::shared_ptr<T> p_;
};

// Routes the core's calls into the host (HostCalls) to this call's host.
class Session::Sink final : public HostSink {
public:
    // scope_ is the last member, so the sink is put in place once s_ and host_ are set and is
    // withdrawn before they go.
    Sink(Session& s, SessionHost* host) : s_(s), host_(host), scope_(this) {}
    // Works without a host, since the login delivers this before a viewer exists. Init passes the
    // stored values on later. The source must hold at least sizeof g_config bytes.
    void storeViewerConfig(int id, const unsigned char* config) override {
        std::lock_guard<std::mutex> guard(s_.slots_);
        s_.state_.g_session_id = id;
        std::memcpy(s_.state_.g_config, config, sizeof s_.state_.g_config);
    }
    void privilegeControl(int ctrlType, int ctrlStatus, const unsigned char* data) override {
        if (host_ != nullptr) host_->privilegeCtrl(ctrlType, ctrlStatus, data);
    }
    void SetThreadNormaleStart(int value) override {
        if (host_ != nullptr) host_->setNormalStart(value);
    }
    void getScreenUILangConfig(int first, int second) override {
        if (host_ != nullptr) host_->getScreenUILangConf(first, second);
    }
    void getQuickCursor() override {
        if (host_ != nullptr) host_->getQuickCursorUpdate();
    }

private:
    Session& s_;
    SessionHost* host_;
    ScopedHostSink scope_;
};

// Empty when the slot is empty. The slot is passed by reference so that it is read under the lock,
// not before it.
template <typename T>
Session::Held<T> Session::lease(const std::shared_ptr<T>& slot) {
    std::lock_guard<std::mutex> guard(slots_);
    // Counted under the slots' lock: a retirement that took the object out
    // after this sees the count.
    if (slot != nullptr) ++slot->users;
    return Held<T>(*this, slot);
}

// The object must already be out of its slot, or new leases could keep the count up. This thread's
// own leases are allowed for: a Destory inside a RunImage callback sees users 1 and mine 1 and
// goes on, while a second thread in a call makes users 2 and it waits.
template <typename T>
void Session::waitUnused(const std::shared_ptr<T>& p) {
    if (p == nullptr) return;
    const int mine = HeldHere(p.get());
    std::unique_lock<std::mutex> lock(leaseLock_);
    leaseDone_.wait(lock, [&] { return p->users.load() <= mine; });
}

// The recording control keeps a reference to state_ and the capture object one to the session, so
// both live inside it.
Session::Session(int timeoutSeconds, SocketFactory sockets)
    : timeoutSeconds_(timeoutSeconds),
      sockets_(std::move(sockets)),
      recording_(std::make_unique<RecordingControl>(state_)),
      capture_(std::make_unique<Capture>(*this)) {}

// Destory comes first because it waits out the frame work that may still be using the capture
// file. A file left by an unfinished recording is closed last; the exchange leaves null behind.
Session::~Session() {
    Destory();
    platform::SetKeyCaptureHost(nullptr);
    if (FILE* f = state_.captureFile.exchange(nullptr)) std::fclose(f);
}

// Takes objects that have already left their slots, and must be called without slots_ held, since
// a call being waited for may need that lock to finish. With closeConnection the stream is shut
// down before the wait, so a call blocked on the network can end; without it the wait lasts until
// the calls return by themselves.
void Session::retire(std::shared_ptr<Live> live, std::shared_ptr<Viewer> viewer, bool closeConnection) {
    if (closeConnection) {
        // The viewer's connection is listed too, because it need not be the one that came out of
        // the connection slot.
        for (Live* l : {live.get(), viewer != nullptr ? viewer->live.get() : nullptr}) {
            if (l == nullptr) continue;
            l->setLoggedIn(false);
            l->protocol().ShutdownStream();
        }
    }
    // The viewer goes first: its calls use the connection without a count of their own on it.
    waitUnused(viewer);
    waitUnused(live);
    // Freed here, or by this thread's own call in flight when it returns.
    viewer.reset();
    live.reset();
}

bool Session::sendable(const Live* live) const { return live != nullptr && live->loggedIn(); }

// The common path for messages that need a desktop. No viewer, no login or a thrown failure all
// give `failed`, so the host cannot tell them apart. The lease covers the whole of the body.
template <typename R, typename Body>
R Session::withSendingViewer(R failed, Body&& body) {
    Held<Viewer> v = lease(viewer_);
    if (!v || !sendable(v->live.get())) return failed;
    return Guarded(failed, [&] { return body(*v.shared()); });
}

// The same for messages that need only the connection, so they work between login and Init as
// well.
template <typename R, typename Body>
R Session::withSendingLive(R failed, Body&& body) {
    Held<Live> live = lease(live_);
    if (!sendable(live.shared().get())) return failed;
    return Guarded(failed, [&] { return body(*live.shared()); });
}

bool Session::LoggedIn() const {
    std::lock_guard<std::mutex> guard(slots_);
    return sendable(live_.get());
}

// True from the start of KeepActive, even while connecting or after a failed attempt; it says
// nothing about the login.
bool Session::HasConnection() const {
    std::lock_guard<std::mutex> guard(slots_);
    return live_ != nullptr;
}

// Replaces whatever connection and viewer there were, then connects. The address must hold a
// terminating zero inside its array; otherwise the call fails before the old session is touched.
// If connecting fails, the new object stays in the slot and a further call replaces it.
bool Session::KeepActive(const RMConnInfo_t& info) {
    return Guarded(false, [&] {
        if (std::memchr(info.ip, '\0', sizeof info.ip) == nullptr) return false;
        auto fresh = std::make_shared<Live>(timeoutSeconds_);
        fresh->connection->protocol->socketFactory = sockets_;
        std::shared_ptr<Live> oldLive;
        std::shared_ptr<Viewer> oldViewer;
        {
            std::lock_guard<std::mutex> guard(slots_);
            oldLive = std::move(live_);
            // A desktop built over the old connection goes with it.
            oldViewer = std::move(viewer_);
            live_ = fresh;
            // Counted before slots_ is released: another thread could take the new connection out
            // at once, and must then wait for this call.
            ++fresh->users;
        }
        Held<Live> held(*this, fresh);
        // The old stream is shut down and its users are gone before the new connection is
        // attempted.
        retire(std::move(oldLive), std::move(oldViewer), true);
        return held->connection->ConnKeepActive(info);
    });
}

// Runs the login on the current connection. It fails when there is none or when it is already
// logged in.
bool Session::CheckValidUser(Userinfo_t& user) {
    // Declared outside the guarded body, so the password is wiped on each way out: success,
    // refusal or a thrown failure.
    struct Wipe {
        Userinfo_t& u;
        ~Wipe() { SecureZero(u.passwd, sizeof u.passwd); }
    } wipe{user};
    return Guarded(false, [&] {
        Held<Live> live = lease(live_);
        if (!live || live->loggedIn()) return false;
        // No viewer exists for this call, so host calls made during the login are dropped, apart
        // from the viewer configuration, which the session stores.
        Sink sink(*this, nullptr);
        if (!live->connection->CheckVaildUser(user)) return false;
        live->setLoggedIn(true);
        return true;
    });
}

// Builds a viewer over the present connection, replacing the old one. Login is not required, so a
// recording can be played without it. The buffers stay the host's, and the lengths are their
// capacities in bytes.
bool Session::Init(std::shared_ptr<SessionHost> host, unsigned char* frame, size_t frameLength,
                   unsigned char* cursor, size_t cursorLength) {
    return Guarded(false, [&] {
        Held<Live> live = lease(live_);
        if (!live) return false;
        // The old viewer is let go first: its objects are registered in the
        // protocol the new desktop registers in, and the frame thread may be
        // using them.
        std::shared_ptr<Viewer> old;
        {
            std::lock_guard<std::mutex> guard(slots_);
            old = std::move(viewer_);
        }
        // The connection stays open, as the new viewer will use it. A null host therefore just
        // removes the old viewer.
        retire(nullptr, std::move(old), false);
        if (host == nullptr) return false;

        // Copied out so that the host is called without slots_ held; a callback into the session
        // would otherwise block on that lock.
        int id;
        unsigned char config[sizeof state_.g_config];
        {
            std::lock_guard<std::mutex> guard(slots_);
            id = state_.g_session_id;
            std::memcpy(config, state_.g_config, sizeof config);
        }
        host->setViewerConfig(id, config);

        auto v = std::make_shared<Viewer>();
        v->live = live.shared();
        v->host = std::move(host);
        // Building the desktop registers its parts in the protocol, which is why the old viewer
        // had to be gone by now.
        v->desktop = std::make_unique<RMDesktop>(&live->protocol());
        v->desktop->screen->ScreenSetFrameBuff(frame, frameLength, cursor, cursorLength);
        v->desktop->keyboard->KeyboardSetType(state_.keytype);
        lockkeys::LockKeys(state_.lockKeys, platform::ActiveConsoleLeds()).ReadLocal();
        std::lock_guard<std::mutex> guard(slots_);
        // A connection replaced meanwhile takes this viewer's place away.
        if (live_ != live.shared()) return false;
        // Published only when fully set up, so a lease never sees a viewer without buffers. When
        // the check above fails, the guard is released before the unused viewer is freed, as it
        // was declared later.
        viewer_ = std::move(v);
        return true;
    });
}

// Empties both slots under the lock and does the waiting outside it. A second call finds them
// empty and has nothing to retire. It may be made from a host callback.
void Session::Destory() {
    GuardedVoid([&] {
        platform::RemoveKeyboardHook();
        std::shared_ptr<Live> live;
        std::shared_ptr<Viewer> viewer;
        {
            std::lock_guard<std::mutex> guard(slots_);
            live = std::move(live_);
            viewer = std::move(viewer_);
        }
        retire(std::move(live), std::move(viewer), true);
    });
}

// Handles one server message and, unless a cursor is shown, the frame work after it. Without a
// viewer, or on a failure, it returns kNoFrame.
int Session::RunImage() {
    Held<Viewer> v = lease(viewer_);
    if (!v) return kNoFrame;
    Sink sink(*this, v->host.get());
    return Guarded(
        kNoFrame,
        [&] {
            // The loop object is made afresh for each call and its state lives in state_, so the
            // login state is looked up again for every message.
            FrameLoop loop(state_, *recording_, *v->host, frameLock_, sendable(v->live.get()));
            return loop.RunImage(*v->desktop, v->live->protocol());
        },
        [&](const ErrMsg& e) {
            PrintError(kRunImageError, e);
            // The end of a playback file arrives as an error. It gets a second line and ends
            // replay mode, and the host is still told like for other errors.
            if (e.code == errmsg::kFileClosed) {
                PrintError(kRunImageFileEnd, e);
                state_.isReplayRecord = 0;
            }
            v->host->errorHandler(e.code);
        });
}

// Finishes a frame that RunImage left because a cursor is shown. `previous` is RunImage's result:
// for kUpdateNotDecoded the frame work still runs, so the next update is requested, but kNoFrame
// is returned.
int Session::GetDecodeImage(int previous) {
    Held<Viewer> v = lease(viewer_);
    if (!v) return kNoFrame;
    Sink sink(*this, v->host.get());
    return Guarded(
        kNoFrame,
        [&] {
            FrameLoop loop(state_, *recording_, *v->host, frameLock_, sendable(v->live.get()));
            return loop.DecodeImage(*v->desktop, v->live->protocol(), previous);
        },
        [&](const ErrMsg& e) {
            PrintError(kRunImageError, e);
            v->host->errorHandler(e.code);
        });
}

// Requests an update outside the frame loop. A negative size does not force a full one here, as it
// does in RunImage.
void Session::UpdateImage() {
    Held<Viewer> v = lease(viewer_);
    if (!v) return;
    Sink sink(*this, v->host.get());
    GuardedVoid(
        [&] {
            FrameLoop loop(state_, *recording_, *v->host, frameLock_, sendable(v->live.get()));
            loop.RequestUpdate(*v->desktop->screen, false);
        },
        [&](const ErrMsg& e) {
            PrintError(kUpdateImageError, e);
            v->host->errorHandler(e.code);
        });
}

// With the flag at 0, the next request asks for the full screen and sets it back to 1. Without a
// viewer only the session's own lock is taken. The lease is declared before the guard, so the host
// is still alive when its monitor is unlocked.
void Session::Refresh() {
    Held<Viewer> v = lease(viewer_);
    FrameGuard guard(v ? v->host.get() : nullptr, frameLock_);
    state_.flag = 0;
}

// The settings are sent only after login, but with a viewer the next update is full either way.
// The send has its own guard, so a failure there does not skip the flag.
void Session::ChangeScreenInfo(int level, int mode) {
    Held<Viewer> v = lease(viewer_);
    if (!v) return;
    if (sendable(v->live.get())) {
        GuardedVoid([&] { v->desktop->screen->ScreenSetQuality(level, mode); });
    }
    FrameGuard guard(v->host.get(), frameLock_);
    state_.flag = 0;
}

// Fetches both values in one call; without a viewer both are 0.
std::pair<int32_t, int32_t> Session::quality() {
    Held<Viewer> v = lease(viewer_);
    int32_t level = 0;
    int32_t mode = 0;
    if (v) v->desktop->screen->ScreenGetQuality(level, mode);
    return {level, mode};
}

int Session::GetScreenLevel() { return quality().first; }

int Session::GetScreenMode() { return quality().second; }

bool Session::UpdateInfo() {
    return withSendingViewer(false, [](Viewer& v) { return v.desktop->mouse->MouseUpdateInfo() != 0; });
}

// The lock-key state is updated before the viewer is looked up, so it follows the keyboard even
// when nothing can be sent. The code returned by MarkKey goes out in place of the host's.
void Session::KeyboardAction(int vkCode, int keyCode, int extended, int keyDown) {
    GuardedVoid([&] {
        int code = lockkeys::LockKeys(state_.lockKeys, platform::ActiveConsoleLeds()).MarkKey(keyCode);
        Held<Viewer> v = lease(viewer_);
        if (!v || !sendable(v->live.get())) {
            Line("keyboardaction is is null");
            return;
        }
        KeyInfo_t key;
        key.vkCode = vkCode;
        key.keyCode = code;
        key.extended = extended;
        key.keyDown = keyDown;
        // The inner guard prints a failed send; the outer one silently stops failures from the
        // steps before it.
        GuardedVoid([&] { v->desktop->keyboard->KeyboardAction(key); },
                    [](const ErrMsg& e) { PrintError(kKeyboardError, e); });
    });
}

// Unsigned arithmetic keeps the wheel's negation defined for all values: 120 becomes -120, and the
// smallest int stays itself instead of overflowing.
void Session::MouseAction(int x, int y, int buttons, int wheel) {
    Held<Viewer> v = lease(viewer_);
    if (!v || !sendable(v->live.get())) {
        Line("desktop is null");
        return;
    }
    MouseInfo_t m;
    m.x = x;
    m.y = y;
    m.buttons = buttons;
    // Negated in two's complement: the host's wheel runs the other way.
    m.wheel = static_cast<int32_t>(0u - static_cast<uint32_t>(wheel));
    GuardedVoid([&] { v->desktop->mouse->MouseAction(m); }, [](const ErrMsg& e) { PrintError(kMouseError, e); });
}

// Reads local state, so unlike SetMouseMode it needs a viewer but no login.
int Session::GetMouseMode() {
    Held<Viewer> v = lease(viewer_);
    if (!v) return 0;
    return Guarded(0, [&] { return static_cast<int>(v->desktop->mouse->MouseGetPT().mode); });
}

// The current pointer settings are read first so that only the mode changes and the other fields
// go back as they were.
bool Session::SetMouseMode(int mode) {
    return withSendingViewer(false, [mode](Viewer& v) {
        PTerInfo_t pt = v.desktop->mouse->MouseGetPT();
        pt.mode = mode;
        return v.desktop->mouse->MouseSetPT(pt) != 0;
    });
}

bool Session::HotPlug() {
    return withSendingViewer(false, [](Viewer& v) { return v.desktop->mouse->MouseHotPlug() != 0; });
}

// This and the next two work on this computer's lock keys and need no viewer. The LockKeys object
// is temporary; what it remembers stays in state_.lockKeys between calls.
void Session::ChangeLEDstate(int keyCode) {
    GuardedVoid([&] { lockkeys::LockKeys(state_.lockKeys, platform::ActiveConsoleLeds()).Toggle(keyCode); });
}

int Session::GetLEDstate() {
    return Guarded(0, [&] { return lockkeys::LockKeys(state_.lockKeys, platform::ActiveConsoleLeds()).SaveLocal(); });
}

void Session::SetLEDstate() {
    GuardedVoid([&] { lockkeys::LockKeys(state_.lockKeys, platform::ActiveConsoleLeds()).Restore(); });
}

// What the capture hook asks of the session; genKeyEvent goes to the host
// of the viewer running when the key is seen.
class Session::Capture final : public platform::KeyCaptureHost {
public:
    explicit Capture(Session& s) : s_(s) {}
    bool filtering() override { return s_.state_.filterFlag.load() != 0; }
    bool looping() override { return s_.state_.catchKey.load() != 0; }
    // Leases the viewer for each key, so a viewer replaced while the hook runs is picked up by the
    // next key, and without one the key event is dropped.
    void genKeyEvent(int down) override {
        Held<Viewer> v = s_.lease(s_.viewer_);
        if (v) GuardedVoid([&] { v->host->genKeyEvent(down); });
    }

private:
    Session& s_;
};

// The capture host is set before the loop starts, because the loop's hook asks it for the flags.
// The pointer stays set after the loop ends, until the destructor clears it.
void Session::CatchLoop() {
    GuardedVoid([&] {
        platform::SetKeyCaptureHost(capture_.get());
        platform::CatchLoop();
    });
}

// Guarded because copying the path can throw, for instance when memory runs out.
bool Session::StartCapture(const char* path) {
    return Guarded(false, [&] { return recording_->StartCapture(path); });
}

bool Session::StopCapture() { return recording_->StopCapture(); }

bool Session::Load(const char* path) {
    return Guarded(false, [&] { return recording_->Load(path); });
}

bool Session::Unload() { return recording_->Unload(); }

bool Session::Stop() { return recording_->Stop(); }

bool Session::SetReplayRecord() { return recording_->SetReplayRecord(); }

// Null data is refused even with length 0. A 10-byte array goes out with 54 zeros behind it; of a
// 100-byte one only the first 64 bytes are sent.
bool Session::SendPrivilegeCtrl(int value, const unsigned char* data, size_t length) {
    if (data == nullptr) return false;
    // A shorter array is sent padded with zeros.
    unsigned char kick[kKickDataSize] = {};
    std::memcpy(kick, data, length < kKickDataSize ? length : kKickDataSize);
    return withSendingViewer(false, [&](Viewer& v) { return v.desktop->privilege->SendKickRequest(value, kick); });
}

// This and the calls below go straight through the protocol, so they need a login but no viewer.
bool Session::SendKeepAliveAck() {
    return withSendingLive(false, [](Live& live) { return live.protocol().ProcAlive(true); });
}

bool Session::SetQosParameter(int a, int b, int c) {
    return withSendingLive(false, [&](Live& live) { return live.protocol().ProcQos(a, b, c); });
}

bool Session::SetScreenUILang(int a, int b) {
    return withSendingLive(false, [&](Live& live) { return live.protocol().ProcSetScreenUI(a, b); });
}

// A result of 0 can also mean that there is no logged-in connection or that the request failed.
int Session::GetScreenUILang() {
    return withSendingLive(0, [](Live& live) { return live.protocol().ProcGetScreenUI(); });
}

}  // namespace session
