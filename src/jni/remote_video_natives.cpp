// Natives of zelva.movani.ui.RemoteVideo that start and stop the viewer and
// drive its frame loop.
#include <jni.h>

#include <cstdint>
#include <cstdio>

#include "common/ErrMsg.h"
#include "jni/library_state.h"
#include "jni/lock_keys_state.h"
#include "protocol/RMConnection.h"
#include "screen/RMDesktop.h"

namespace {

constexpr int kNoFrame = -1;
constexpr int kUpdateNotDecoded = -1;
constexpr uint32_t kRecordUpdates = 1;
constexpr int kCaptureRequested = 1;
constexpr int kCapturing = 2;
constexpr int kCaptureStopRequested = -1;
constexpr int kCaptureIdle = 0;
constexpr int kPlaying = 1;
constexpr int kPlaybackRestart = 2;
constexpr int kFromFile = 1;

constexpr const char* kRunImageError = "[runImage()] Error Code: %d\tReason: %s\n";
constexpr const char* kRunImageFileEnd = "[runImage2()] Error Code: %d\tReason: %s\n";
constexpr const char* kUpdateImageError = "[updateImage()] Error Code: %d\tReason: %s\n";

void CallOwn(JNIEnv* env, jobject self, jmethodID mid, jint a) {
    if (mid == nullptr) return;
    env->CallVoidMethod(self, mid, a);
    ClearPendingException(env);
}

void CallOwn(JNIEnv* env, jobject self, jmethodID mid, jint a, jint b) {
    if (mid == nullptr) return;
    env->CallVoidMethod(self, mid, a, b);
    ClearPendingException(env);
}

void ReportError(JNIEnv* env, jobject self, const char* format, const ErrMsg& e) {
    PrintError(format, e.code, e.reason);
    CallOwn(env, self, errorHandlerMid, e.code);
}

// The request that follows every frame: full once after `flag` was cleared,
// incremental afterwards; the host's cursor buffer is refreshed after it.
void RequestUpdate(JNIEnv* env, RMDesktop* d, bool negativeSizeIsFull) {
    ScreenReqInfo_t request;
    {
        FrameMonitor monitor(env);
        uint8_t incremental = 1;
        if (flag == 0) {
            flag = 1;
            incremental = 0;
        }
        if (negativeSizeIsFull && (scinfo.width < 0 || scinfo.height < 0)) incremental = 0;
        scinfo.incremental = incremental;
        request = scinfo;
    }
    d->screen->ScreenUpdate(request);
    d->screen->GeFrontGround();
}

void FrameWork(JNIEnv* env, jobject self, RMDesktop* d, RMProtocol* p, bool negativeSizeIsFull) {
    ScreenInfo_t si = d->screen->ScreenGetInfo();
    if (si.width != scinfo.width || si.height != scinfo.height) {
        platVer = si.encoding;
        scinfo.width = si.width;
        scinfo.height = si.height;
        CallOwn(env, self, changeResolutionMid, si.width, si.height);
    }
    for (uint64_t i = 0; i < si.updates.count && i < kUpdateBlockCapacity; ++i) {
        const UpdateBlock& b = si.updates.blocks[i];
        addClipBounds(static_cast<int16_t>(b.x), static_cast<int16_t>(b.y), static_cast<int16_t>(b.width),
                      static_cast<int16_t>(b.height));
    }
    ++count;
    if (screenSource != 0) return;
    if (startCapture == kCaptureRequested) {
        startCapture = kCapturing;
        p->recordFlags |= kRecordUpdates;
        p->recordFile = captureFile;
        FrameMonitor monitor(env);
        flag = 0;
    }
    RequestUpdate(env, d, negativeSizeIsFull);
    if (startCapture == kCaptureStopRequested) {
        p->recordFlags &= ~kRecordUpdates;
        p->recordFile = nullptr;
        if (FILE* f = captureFile.exchange(nullptr)) std::fclose(f);
        startCapture = kCaptureIdle;
    }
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
    if (conn == nullptr || d == nullptr) return kNoFrame;
    RMProtocol* p = conn->ConnGetProctocl();
    try {
        int expected = 1;
        if (sync_flag.compare_exchange_strong(expected, 0)) d->mouse->MouseSync();

        if (screenSource == kFromFile) {
            if (playbackStatus == kPlaybackRestart) {
                if (FILE* f = sourceFile.load()) std::rewind(f);
                playbackStatus = kPlaying;
            }
            p->sourceMode = kFromFile;
            p->replayFile = sourceFile;
        } else {
            p->sourceMode = 0;
        }

        int rc = p->ProtocolHandler();
        if (!(playbackStatus == kPlaying && isReplayRecord != 0)) {
            if (d->screen->GeFrontGround() != nullptr) return rc;
        }
        if (rc != 0 && rc != kUpdateNotDecoded) return kNoFrame;
        FrameWork(env, self, d, p, true);
        return rc == kUpdateNotDecoded ? kNoFrame : 0;
    } catch (const ErrMsg& e) {
        PrintError(kRunImageError, e.code, e.reason);
        if (e.code == errmsg::kFileClosed) {
            PrintError(kRunImageFileEnd, e.code, e.reason);
            isReplayRecord = 0;
        }
        CallOwn(env, self, errorHandlerMid, e.code);
        return kNoFrame;
    } catch (...) {
        return kNoFrame;
    }
}

JNIEXPORT jint JNICALL Java_zelva_movani_ui_RemoteVideo_getDecodeImage(JNIEnv* env, jobject self, jint previous) {
    RMConnection* conn = connection.load();
    RMDesktop* d = desktop.load();
    if (conn == nullptr || d == nullptr) return kNoFrame;
    try {
        FrameWork(env, self, d, conn->ConnGetProctocl(), false);
        return previous == kUpdateNotDecoded ? kNoFrame : 0;
    } catch (const ErrMsg& e) {
        ReportError(env, self, kRunImageError, e);
        return kNoFrame;
    } catch (...) {
        return kNoFrame;
    }
}

JNIEXPORT void JNICALL Java_zelva_movani_ui_RemoteVideo_updateImage(JNIEnv* env, jobject self) {
    RMDesktop* d = desktop.load();
    if (d == nullptr || frameObj == nullptr) return;
    try {
        RequestUpdate(env, d, false);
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
