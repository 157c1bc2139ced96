// Natives of zelva.movani.ui.RemoteVideo that start and stop the viewer and
// drive its frame loop.
#include <jni.h>

#include <cstdint>
#include <cstdio>

#include "common/ErrMsg.h"
#include "jni/library_state.h"
#include "jni/lock_keys_state.h"
#include "platform/KeyboardHook.h"
#include "protocol/RMConnection.h"
#include "screen/FrameLoop.h"
#include "screen/RMDesktop.h"

namespace {

constexpr const char* kRunImageError = "[runImage()] Error Code: %d\tReason: %s\n";
constexpr const char* kRunImageFileEnd = "[runImage2()] Error Code: %d\tReason: %s\n";
constexpr const char* kUpdateImageError = "[updateImage()] Error Code: %d\tReason: %s\n";

void CallOwn(JNIEnv* env, jobject self, jmethodID mid, jint a) {
    if (mid == nullptr) return;
    env->CallVoidMethod(self, mid, a);
    ClearPendingException(env);
}

void ReportError(JNIEnv* env, jobject self, const char* format, const ErrMsg& e) {
    PrintError(format, e.code, e.reason);
    CallOwn(env, self, errorHandlerMid, e.code);
}

// The frame loop's host: the native's own receiver for the size report,
// the attached callback for the changed blocks, `frameObj` as the monitor.
class JniFrameHost final : public FrameHost {
public:
    JniFrameHost(JNIEnv* env, jobject self) : env_(env), self_(self) {}
    void changeResolution(int width, int height) override {
        if (changeResolutionMid == nullptr) return;
        env_->CallVoidMethod(self_, changeResolutionMid, static_cast<jint>(width), static_cast<jint>(height));
        ClearPendingException(env_);
    }
    // Once per changed block, thousands per frame: the frame thread's own
    // environment, not a look-up per call.
    void addClipBounds(int x, int y, int width, int height) override {
        if (addClipBoundsMid == nullptr || remoteVideo == nullptr) return;
        env_->CallVoidMethod(remoteVideo, addClipBoundsMid, static_cast<jint>(x), static_cast<jint>(y),
                             static_cast<jint>(width), static_cast<jint>(height));
        ClearPendingException(env_);
    }
    void lockFrame() override {
        locked_ = frameObj;
        if (locked_ == nullptr) return;
        while (env_->MonitorEnter(locked_) != JNI_OK) {
        }
    }
    void unlockFrame() override {
        if (locked_ == nullptr) return;
        while (env_->MonitorExit(locked_) != JNI_OK) {
        }
        locked_ = nullptr;
    }

private:
    JNIEnv* env_;
    jobject self_;
    jobject locked_ = nullptr;
};

FrameLoop LibraryFrameLoop(FrameHost& host) {
    static FrameLoopState state{scinfo,          flag,       count,          platVer,
                                sync_flag,       screenSource, playbackStatus, sourceFile,
                                isReplayRecord,  startCapture, captureFile};
    return FrameLoop(state, host);
}

void ReplaceGlobal(JNIEnv* env, jobject& slot, jobject local) {
    if (slot != nullptr) env->DeleteGlobalRef(slot);
    slot = local != nullptr ? env->NewGlobalRef(local) : nullptr;
}

// Address and capacity of a direct buffer; anything else lends nothing.
void LendBuffer(JNIEnv* env, jobject buf, unsigned char*& address, int64_t& length) {
    address = nullptr;
    length = 0;
    if (buf == nullptr) return;
    void* a = env->GetDirectBufferAddress(buf);
    jlong n = env->GetDirectBufferCapacity(buf);
    if (a == nullptr || n <= 0) return;
    address = static_cast<unsigned char*>(a);
    length = n;
}

jmethodID LookUp(JNIEnv* env, jclass cls, const char* name, const char* sig) {
    if (cls == nullptr) return nullptr;
    jmethodID id = env->GetMethodID(cls, name, sig);
    // A missing method leaves NoSuchMethodError pending; the callback is then never called.
    if (id == nullptr) env->ExceptionClear();
    return id;
}

}  // namespace

extern "C" {

JNIEXPORT void JNICALL Java_zelva_movani_ui_RemoteVideo_init(JNIEnv* env, jobject self, jclass callbackClass,
                                                             jobject frameBuf, jobject cursorBuf) {
    RMConnection* conn = connection.load();
    if (conn == nullptr) return;
    try {
        // A second init replaces the first viewer: its desktop goes before
        // the buffers it writes into are let go.
        delete desktop.exchange(nullptr);

        ReplaceGlobal(env, remoteVideo, self);
        env->GetJavaVM(&jvm);

        changeResolutionMid = LookUp(env, callbackClass, "changeResolution", "(II)V");
        errorHandlerMid = LookUp(env, callbackClass, "errorHandler", "(I)V");
        genEventMid = LookUp(env, callbackClass, "genKeyEvent", "(II)V");
        privilegeCtrlMid = LookUp(env, callbackClass, "privilegeCtrl", "(II[B)V");
        setViewerConfigMid = LookUp(env, callbackClass, "setViewerConfig", "(I[B)V");
        addClipBoundsMid = LookUp(env, callbackClass, "addClipBounds", "(IIII)V");
        getScreenUILangMid = LookUp(env, callbackClass, "getScreenUILangConf", "(II)V");
        getQuickCursorMid = LookUp(env, callbackClass, "getQuickCursorUpdate", "()V");
        setNormalStartMid = LookUp(env, callbackClass, "setNormalStart", "(I)V");
        if (changeResolutionMid == nullptr || errorHandlerMid == nullptr || privilegeCtrlMid == nullptr ||
            addClipBoundsMid == nullptr || setNormalStartMid == nullptr) {
            std::puts("Java_zelva_movani_RemoteVideo_init failed");
            std::fflush(stdout);
        }

        sendViewerConfig();

        ReplaceGlobal(env, frameObj, frameBuf);
        LendBuffer(env, frameBuf, frameBuffer, frameBufferLength);
        ReplaceGlobal(env, cursorObj, cursorBuf);
        LendBuffer(env, cursorBuf, cursorBuffer, cursorBufferLength);

        auto* d = new RMDesktop(conn->ConnGetProctocl());
        desktop = d;
        d->screen->ScreenSetFrameBuff(frameBuffer, static_cast<size_t>(frameBufferLength), cursorBuffer,
                                      static_cast<size_t>(cursorBufferLength));
        d->keyboard->KeyboardSetType(keytype);
        LibraryLockKeys().ReadLocal();
    } catch (...) {
        // Nothing may cross into the host; a half-made viewer is simply not started.
    }
}

JNIEXPORT void JNICALL Java_zelva_movani_ui_RemoteVideo_destory(JNIEnv*, jobject) {
    platform::RemoveKeyboardHook();
    RMDesktop* d = desktop.exchange(nullptr);
    RMConnection* c = connection.exchange(nullptr);
    try {
        delete d;
        delete c;
    } catch (...) {
    }
}

JNIEXPORT jint JNICALL Java_zelva_movani_ui_RemoteVideo_runImage(JNIEnv* env, jobject self) {
    RMConnection* conn = connection.load();
    RMDesktop* d = desktop.load();
    if (conn == nullptr || d == nullptr) return frameloop::kNoFrame;
    try {
        JniFrameHost host(env, self);
        return LibraryFrameLoop(host).RunImage(*d, *conn->ConnGetProctocl());
    } catch (const ErrMsg& e) {
        PrintError(kRunImageError, e.code, e.reason);
        if (e.code == errmsg::kFileClosed) {
            PrintError(kRunImageFileEnd, e.code, e.reason);
            isReplayRecord = 0;
        }
        CallOwn(env, self, errorHandlerMid, e.code);
        return frameloop::kNoFrame;
    } catch (...) {
        return frameloop::kNoFrame;
    }
}

JNIEXPORT jint JNICALL Java_zelva_movani_ui_RemoteVideo_getDecodeImage(JNIEnv* env, jobject self, jint previous) {
    RMConnection* conn = connection.load();
    RMDesktop* d = desktop.load();
    if (conn == nullptr || d == nullptr) return frameloop::kNoFrame;
    try {
        JniFrameHost host(env, self);
        return LibraryFrameLoop(host).DecodeImage(*d, *conn->ConnGetProctocl(), previous);
    } catch (const ErrMsg& e) {
        ReportError(env, self, kRunImageError, e);
        return frameloop::kNoFrame;
    } catch (...) {
        return frameloop::kNoFrame;
    }
}

JNIEXPORT void JNICALL Java_zelva_movani_ui_RemoteVideo_updateImage(JNIEnv* env, jobject self) {
    RMDesktop* d = desktop.load();
    if (d == nullptr || frameObj == nullptr) return;
    try {
        JniFrameHost host(env, self);
        LibraryFrameLoop(host).RequestUpdate(*d->screen, false);
    } catch (const ErrMsg& e) {
        ReportError(env, self, kUpdateImageError, e);
    } catch (...) {
    }
}

JNIEXPORT void JNICALL Java_zelva_movani_ui_RemoteVideo_refresh(JNIEnv* env, jobject) {
    FrameMonitor monitor(env);
    flag = 0;
}

JNIEXPORT void JNICALL Java_zelva_movani_ui_RemoteVideo_changeScreenInfo(JNIEnv* env, jobject, jint level,
                                                                         jint mode) {
    RMDesktop* d = desktop.load();
    if (d == nullptr) return;
    try {
        ScreenInfo_t si = d->screen->ScreenGetInfo();
        si.level = level;
        si.mode = mode;
        d->screen->ScreenSetInfo(si);
    } catch (...) {
    }
    FrameMonitor monitor(env);
    flag = 0;
}

JNIEXPORT jint JNICALL Java_zelva_movani_ui_RemoteVideo_getFPS(JNIEnv*, jobject) { return count; }

JNIEXPORT void JNICALL Java_zelva_movani_ui_RemoteVideo_resetFPS(JNIEnv*, jobject) { count = 0; }

JNIEXPORT jint JNICALL Java_zelva_movani_ui_RemoteVideo_getScreenLevel(JNIEnv*, jobject) {
    RMDesktop* d = desktop.load();
    if (d == nullptr) return 0;
    try {
        return d->screen->ScreenGetInfo().level;
    } catch (...) {
        return 0;
    }
}

JNIEXPORT jint JNICALL Java_zelva_movani_ui_RemoteVideo_getScreenMode(JNIEnv*, jobject) {
    RMDesktop* d = desktop.load();
    if (d == nullptr) return 0;
    try {
        return d->screen->ScreenGetInfo().mode;
    } catch (...) {
        return 0;
    }
}

JNIEXPORT jint JNICALL Java_zelva_movani_ui_RemoteVideo_getPlatVer(JNIEnv*, jobject) { return platVer; }

JNIEXPORT jboolean JNICALL Java_zelva_movani_ui_RemoteVideo_updateInfo(JNIEnv*, jobject) {
    RMDesktop* d = desktop.load();
    if (d == nullptr) return JNI_FALSE;
    try {
        return d->mouse->MouseUpdateInfo() != 0 ? JNI_TRUE : JNI_FALSE;
    } catch (...) {
        return JNI_FALSE;
    }
}

}  // extern "C"
