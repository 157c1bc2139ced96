// The library-wide state shared by the natives: one viewer, one connection,
// one desktop per process. Words that several host threads touch are atomic;
// `flag` and `scinfo.incremental` are guarded by the frame monitor instead.
#pragma once
#include <jni.h>

#include <atomic>
#include <cstdint>
#include <cstdio>
#include <string>

#include "input/RMKeyboard.h"
#include "screen/RMScreen.h"

class RMConnection;
class RMDesktop;

extern jfieldID connInfoIpFid;
extern jfieldID connInfoPortFid;
extern jfieldID userInfoUserNameFid;
extern jfieldID userInfoPasswordFid;

extern std::atomic<RMConnection*> connection;
extern std::atomic<RMDesktop*> desktop;

extern jobject remoteVideo;
extern JavaVM* jvm;

extern jmethodID changeResolutionMid;
extern jmethodID errorHandlerMid;
extern jmethodID genEventMid;
extern jmethodID privilegeCtrlMid;
extern jmethodID setViewerConfigMid;
extern jmethodID addClipBoundsMid;
extern jmethodID getScreenUILangMid;
extern jmethodID getQuickCursorMid;
extern jmethodID setNormalStartMid;

extern jobject frameObj;
extern unsigned char* frameBuffer;
extern int64_t frameBufferLength;
extern jobject cursorObj;
extern unsigned char* cursorBuffer;
extern int64_t cursorBufferLength;

extern ScreenReqInfo_t scinfo;
extern int flag;
extern std::atomic<int> count;
extern std::atomic<int> platVer;
extern std::atomic<int> sync_flag;
extern KeyTypeInfo_t keytype;

extern std::atomic<int> capsLock_status;
extern std::atomic<int> numLock_status;
extern std::atomic<int> scrollLock_status;
extern std::atomic<uint8_t> linux_LEDstate;
extern std::atomic<int> linux_Caps;
extern std::atomic<int> linux_Num;
extern std::atomic<int> linux_Scroll;
extern std::atomic<uint8_t> linux_LEDorig;
extern std::atomic<int> capsLock_LEDorig;
extern std::atomic<int> numLock_LEDorig;
extern std::atomic<int> scrollLock_LEDorig;

extern std::atomic<int> filterFlag;
extern std::atomic<int> catchKey;

extern std::atomic<int> startCapture;
extern std::atomic<FILE*> captureFile;
extern std::string captureName;
extern std::atomic<int> screenSource;
extern std::atomic<int> playbackStatus;
extern std::atomic<FILE*> sourceFile;
extern std::string sourceName;
extern std::atomic<int> isReplayRecord;

extern std::atomic<int> g_session_id;
extern unsigned char g_config[4];

// Host calls from library functions that get no environment of their own.
void addClipBounds(int x, int y, int width, int height);
void sendViewerConfig();
// Host "genKeyEvent"(0, down), from the keyboard hook's thread.
void genKeyEvent(int down);

// The environment of the calling thread, attached to `jvm` only when it is
// not attached already; detached on scope exit only if attached here.
class AttachedEnv {
public:
    AttachedEnv();
    ~AttachedEnv();
    AttachedEnv(const AttachedEnv&) = delete;
    AttachedEnv& operator=(const AttachedEnv&) = delete;
    JNIEnv* get() const { return env_; }

private:
    JNIEnv* env_ = nullptr;
    bool attachedHere_ = false;
};

// A host callback may leave an exception pending; the library describes and
// clears it so that its next JNI call is legal.
void ClearPendingException(JNIEnv* env);

// Holds `frameObj` as a monitor for a few statements (no host call, send or
// decode inside). Enter and exit are repeated until they succeed.
class FrameMonitor {
public:
    explicit FrameMonitor(JNIEnv* env);
    ~FrameMonitor();
    FrameMonitor(const FrameMonitor&) = delete;
    FrameMonitor& operator=(const FrameMonitor&) = delete;

private:
    JNIEnv* env_;
    jobject obj_;
};

// Prints a caught failure the way every native does: the line, then a flush.
void PrintError(const char* format, int code, const char* reason);
