// One viewer's session with one controller: connect, log in, start and stop
// the video, run frames, send input and control messages, record and play
// back, close. Every operation may be called from any host thread at any
// time: what a call uses stays alive until it returns, a call after Destory
// (or before the login completed) behaves as a call on a closed connection
// does, and no failure leaves an operation. The JNI natives and the bridge
// are the hosts over it.
#pragma once
#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <mutex>
#include <string>
#include <utility>

#include "input/LockKeys.h"
#include "input/RMKeyboard.h"
#include "net/TcpSocket.h"
#include "protocol/RMProtocol.h"
#include "screen/RMScreen.h"
#include "session/SessionHost.h"

class RMConnection;
class RMDesktop;

namespace session {
class RecordingControl;
}

namespace session {

// Results of RunImage and GetDecodeImage.
inline constexpr int kNoFrame = -1;
inline constexpr int kUpdateNotDecoded = -1;

// Recording (startCapture) and playback (screenSource, playbackStatus) states.
inline constexpr int kCaptureIdle = 0;
inline constexpr int kCaptureRequested = 1;
inline constexpr int kCapturing = 2;
inline constexpr int kCaptureStopRequested = -1;
inline constexpr int kFromNetwork = 0;
inline constexpr int kFromFile = 1;
inline constexpr int kNoPlayback = 0;
inline constexpr int kPlaying = 1;
inline constexpr int kPlaybackRestart = 2;

// A file closed when its last user lets it go.
using SharedFile = std::shared_ptr<FILE>;

// The words the operations share, at their load values. The connection, the
// desktop and the host are not here: they are leased (Session below).
struct SessionState {
    // The next update request; `flag` 0 makes it a full one. Both under the
    // frame monitor.
    ScreenReqInfo_t scinfo{0, 0, 639, 479, 0};
    int flag = 0;
    std::atomic<int> count{0};
    std::atomic<int> platVer{0};
    std::atomic<int> sync_flag{0};
    KeyTypeInfo_t keytype{};

    lockkeys::LockKeyState lockKeys;

    std::atomic<int> filterFlag{0};
    std::atomic<int> catchKey{1};

    std::atomic<int> startCapture{kCaptureIdle};
    // Opened by the interface thread, closed by the frame thread alone.
    std::atomic<FILE*> captureFile{nullptr};
    std::string captureName;
    std::atomic<int> screenSource{kFromNetwork};
    std::atomic<int> playbackStatus{kNoPlayback};
    // Read by the frame thread under a lease (the file outlives Unload
    // until the read in flight is done).
    SharedFile sourceFile;
    std::string sourceName;
    std::atomic<int> isReplayRecord{1};

    std::atomic<int> g_session_id{-1};
    unsigned char g_config[4] = {};
};

class Session {
public:
    // `timeoutSeconds` bounds every socket wait; tests shorten it.
    // `sockets` makes the socket of each connection (empty: TCP).
    explicit Session(int timeoutSeconds = kSocketTimeoutSeconds, SocketFactory sockets = {});
    // Closes what is still open (as Destory does).
    ~Session();
    Session(const Session&) = delete;
    Session& operator=(const Session&) = delete;

    // --- Connection: connect and log in.
    // A new connection replaces any earlier one (which is closed first),
    // then the version and security exchange. An address that does not fit
    // `ip` with its NUL is refused before anything is made.
    bool KeepActive(const RMConnInfo_t& info);
    // The login, then client and server initialisation. The password bytes of
    // `user` are wiped before this returns, whatever the outcome.
    bool CheckValidUser(Userinfo_t& user);
    // True between a successful CheckValidUser and Destory.
    bool LoggedIn() const;
    // True from KeepActive (whatever its outcome) to Destory.
    bool HasConnection() const;

    // --- The viewer.
    // Binds the host and its buffers (lent until Destory or the next Init) and
    // builds the desktop over the logged-in connection; calls
    // host->setViewerConfig. False (nothing kept) without a connection; a
    // null host only lets the earlier viewer go.
    bool Init(std::shared_ptr<SessionHost> host, unsigned char* frame, size_t frameLength, unsigned char* cursor,
              size_t cursorLength);
    // Waits for the calls in flight (a blocked read is woken by closing the
    // socket), then frees the desktop and the connection. The recording and
    // playback state survives.
    void Destory();

    // The frame loop, on one host thread. Failures are printed, reported to
    // errorHandler and returned as kNoFrame.
    int RunImage();
    int GetDecodeImage(int previous);
    void UpdateImage();
    void Refresh();
    void ChangeScreenInfo(int level, int mode);
    int GetFPS() const { return state_.count.load(); }
    void ResetFPS() { state_.count = 0; }
    int GetScreenLevel();
    int GetScreenMode();
    int GetPlatVer() const { return state_.platVer.load(); }
    bool UpdateInfo();

    // --- Input, from any thread. `wheel` as the host's wheel runs.
    void KeyboardAction(int vkCode, int keyCode, int extended, int keyDown);
    void MouseAction(int x, int y, int buttons, int wheel);
    int GetMouseMode();
    bool SetMouseMode(int mode);
    void SyncMouse() { state_.sync_flag = 1; }
    bool HotPlug();
    void ChangeLEDstate(int keyCode);
    int GetLEDstate();
    void SetLEDstate();

    // --- The keyboard capture hook (Windows; elsewhere the loop returns at once).
    void DoCatch(int filter) { state_.filterFlag = filter; }
    void CatchLoop();
    void StopCatch() { state_.catchKey = 0; }

    // --- Recording and playback. `path`: any length; null opens nothing.
    bool StartCapture(const char* path);
    bool StopCapture();
    bool Load(const char* path);
    bool Unload();
    bool Stop();
    bool SetReplayRecord();

    // --- Control messages.
    // `data` holds `length` bytes; the first 64 are sent (zeros past a short array).
    bool SendPrivilegeCtrl(int value, const unsigned char* data, size_t length);
    bool SendKeepAliveAck();
    bool SetQosParameter(int a, int b, int c);
    bool SetScreenUILang(int a, int b);
    int GetScreenUILang();

    // For tests: the shared words.
    SessionState& State() { return state_; }

    struct Live;
    struct Viewer;

private:
    template <typename T>
    class Held;
    class Sink;
    class Capture;

    template <typename T>
    Held<T> lease(const std::shared_ptr<T>& slot);
    template <typename T>
    void waitUnused(const std::shared_ptr<T>& p);
    // Waits until no other thread uses them, then lets them go (the desktop
    // before its connection). `closeConnection` wakes and fails what waits
    // on their sockets first.
    void retire(std::shared_ptr<Live> live, std::shared_ptr<Viewer> viewer, bool closeConnection);
    bool sendable(const Live* live) const;
    // `body` with the leased viewer (or connection) when the login has
    // completed, else `failed`; a failure inside `body` gives `failed` too.
    template <typename R, typename Body>
    R withSendingViewer(R failed, Body&& body);
    template <typename R, typename Body>
    R withSendingLive(R failed, Body&& body);
    // The screen's level and mode (0, 0 without a viewer).
    std::pair<int32_t, int32_t> quality();

    const int timeoutSeconds_;
    const SocketFactory sockets_;
    SessionState state_;
    std::unique_ptr<RecordingControl> recording_;
    std::unique_ptr<Capture> capture_;

    // Short lock over the two slots and the login's viewer configuration;
    // never held across I/O or a host call.
    mutable std::mutex slots_;
    std::shared_ptr<Live> live_;
    std::shared_ptr<Viewer> viewer_;
    // Wakes a retirement waiting for the last user.
    std::mutex leaseLock_;
    std::condition_variable leaseDone_;
    // The frame monitor's own half (FrameGuard).
    std::mutex frameLock_;
};

}  // namespace session
