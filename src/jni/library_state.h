// The native layer's own state: the VM, the host classes and fields of the
// connection natives, and the host of the running viewer (its references,
// buffers and callback IDs), over the one session of the library.
#pragma once
#include <jni.h>

#include <cstdint>
#include <memory>

#include "session/Session.h"

extern JavaVM* jvm;

// The session every native calls; it lives as long as the process.
session::Session& LibrarySession();

// The classes given to RMConnection.init and the fields found in them; a
// second init replaces them while a keepActive may still read the first.
struct ConnClasses {
    ~ConnClasses();
    jclass connInfoClass = nullptr;
    jclass userInfoClass = nullptr;
    jfieldID connInfoIpFid = nullptr;
    jfieldID connInfoPortFid = nullptr;
    jfieldID userInfoUserNameFid = nullptr;
    jfieldID userInfoPasswordFid = nullptr;
};
std::shared_ptr<const ConnClasses> CurrentConnClasses();
void SetConnClasses(std::shared_ptr<const ConnClasses> classes);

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

// Marks the calling thread as inside a RemoteVideo native: callbacks made
// meanwhile use its environment, and "changeResolution" and "errorHandler"
// go to its receiver.
struct NativeFrame {
    JNIEnv* env;
    jobject self;
};

class InNative {
public:
    InNative(JNIEnv* env, jobject self);
    ~InNative();
    InNative(const InNative&) = delete;
    InNative& operator=(const InNative&) = delete;

private:
    NativeFrame frame_;
    NativeFrame* outer_;
};

// The host of one viewer, made by RemoteVideo.init: the global references it
// holds are deleted when the session lets the viewer go.
class JniHost final : public SessionHost {
public:
    JniHost(JNIEnv* env, jobject self, jclass callbackClass, jobject frameBuf, jobject cursorBuf);
    ~JniHost() override;
    JniHost(const JniHost&) = delete;
    JniHost& operator=(const JniHost&) = delete;

    // True when every callback that must be there was found.
    bool complete() const;

    void changeResolution(int width, int height) override;
    void addClipBoundsList(const UpdateBlock* blocks, size_t count) override;
    void errorHandler(int code) override;
    void privilegeCtrl(int ctrlType, int ctrlStatus, const unsigned char* data) override;
    void setNormalStart(int value) override;
    void setViewerConfig(int id, const unsigned char* config) override;
    void getScreenUILangConf(int first, int second) override;
    void getQuickCursorUpdate() override;
    void genKeyEvent(int down) override;
    void lockFrame() override;
    void unlockFrame() override;

    jobject remoteVideo = nullptr;
    jmethodID changeResolutionMid = nullptr;
    jmethodID errorHandlerMid = nullptr;
    jmethodID genEventMid = nullptr;
    jmethodID privilegeCtrlMid = nullptr;
    jmethodID setViewerConfigMid = nullptr;
    jmethodID addClipBoundsMid = nullptr;
    jmethodID getScreenUILangMid = nullptr;
    jmethodID getQuickCursorMid = nullptr;
    jmethodID setNormalStartMid = nullptr;
    jobject frameObj = nullptr;
    unsigned char* frameBuffer = nullptr;
    int64_t frameBufferLength = 0;
    jobject cursorObj = nullptr;
    unsigned char* cursorBuffer = nullptr;
    int64_t cursorBufferLength = 0;

private:
    template <typename... Args>
    void call(jmethodID mid, Args... args);
    void callWithArray(jmethodID mid, const jint* leading, int leadingCount, const unsigned char* data, jsize n);
};
