// Natives of zelva.movani.ui.RemoteVideo that start and stop the viewer and
// drive its frame loop.
#include <jni.h>

#include <cstdio>

#include "jni/library_state.h"
#include "session/Guard.h"

extern "C" {

JNIEXPORT void JNICALL Java_zelva_movani_ui_RemoteVideo_init(JNIEnv* env, jobject self, jclass callbackClass,
                                                             jobject frameBuf, jobject cursorBuf) {
    // Stands outside the guarded body so that the frame covers all of it: callbacks made during
    // Init use this env, and changeResolution and errorHandler go to self.
    InNative in(env, self);
    session::GuardedVoid([&] {
        // Checked before a JniHost exists, so without a connection no global references are made
        // and Init is not called.
        if (!LibrarySession().HasConnection()) return;
        // Callbacks are looked up on this class and made on the receiver: a
        // receiver of another class would be called with IDs not its own.
        if (callbackClass == nullptr || self == nullptr || !env->IsInstanceOf(self, callbackClass)) {
            // The session is still told of the attempt, with no host and no buffers, unlike the
            // case without a connection.
            LibrarySession().Init(nullptr, nullptr, 0, nullptr, 0);
            return;
        }
        auto host = std::make_shared<JniHost>(env, self, callbackClass, frameBuf, cursorBuf);
        // Only reported: the host is handed over all the same, and a callback whose ID is null is
        // skipped when its turn comes.
        if (!host->complete()) {
            std::puts("Java_zelva_movani_RemoteVideo_init failed");
            std::fflush(stdout);
        }
        // Taken out before the call below, because the order in which arguments are evaluated is
        // unspecified and host may already be empty once it is moved. A buffer that is absent or
        // not direct gives null and length 0.
        unsigned char* frame = host->frameBuffer;
        auto frameLength = static_cast<size_t>(host->frameBufferLength);
        unsigned char* cursor = host->cursorBuffer;
        auto cursorLength = static_cast<size_t>(host->cursorBufferLength);
        LibrarySession().Init(std::move(host), frame, frameLength, cursor, cursorLength);
    });
}

// If the host is released in here, its destructor deletes the global references with this env and
// need not attach the thread.
JNIEXPORT void JNICALL Java_zelva_movani_ui_RemoteVideo_destory(JNIEnv* env, jobject self) {
    InNative in(env, self);
    LibrarySession().Destory();
}

// The frame matters for locking too: without it lockFrame and unlockFrame return at once and the
// monitor of the frame buffer is not taken.
JNIEXPORT jint JNICALL Java_zelva_movani_ui_RemoteVideo_runImage(JNIEnv* env, jobject self) {
    InNative in(env, self);
    return LibrarySession().RunImage();
}

JNIEXPORT jint JNICALL Java_zelva_movani_ui_RemoteVideo_getDecodeImage(JNIEnv* env, jobject self, jint previous) {
    InNative in(env, self);
    return LibrarySession().GetDecodeImage(previous);
}

JNIEXPORT void JNICALL Java_zelva_movani_ui_RemoteVideo_updateImage(JNIEnv* env, jobject self) {
    InNative in(env, self);
    LibrarySession().UpdateImage();
}

JNIEXPORT void JNICALL Java_zelva_movani_ui_RemoteVideo_refresh(JNIEnv* env, jobject self) {
    InNative in(env, self);
    LibrarySession().Refresh();
}

JNIEXPORT void JNICALL Java_zelva_movani_ui_RemoteVideo_changeScreenInfo(JNIEnv* env, jobject self, jint level,
                                                                         jint mode) {
    InNative in(env, self);
    LibrarySession().ChangeScreenInfo(level, mode);
}

// This getter and the natives below push no InNative; a callback made from one would go to the
// host's global reference, unless an outer native on the same thread has a frame.
JNIEXPORT jint JNICALL Java_zelva_movani_ui_RemoteVideo_getFPS(JNIEnv*, jobject) { return LibrarySession().GetFPS(); }

JNIEXPORT void JNICALL Java_zelva_movani_ui_RemoteVideo_resetFPS(JNIEnv*, jobject) { LibrarySession().ResetFPS(); }

JNIEXPORT jint JNICALL Java_zelva_movani_ui_RemoteVideo_getScreenLevel(JNIEnv*, jobject) {
    return LibrarySession().GetScreenLevel();
}

JNIEXPORT jint JNICALL Java_zelva_movani_ui_RemoteVideo_getScreenMode(JNIEnv*, jobject) {
    return LibrarySession().GetScreenMode();
}

JNIEXPORT jint JNICALL Java_zelva_movani_ui_RemoteVideo_getPlatVer(JNIEnv*, jobject) {
    return LibrarySession().GetPlatVer();
}

JNIEXPORT jboolean JNICALL Java_zelva_movani_ui_RemoteVideo_updateInfo(JNIEnv*, jobject) {
    return LibrarySession().UpdateInfo() ? JNI_TRUE : JNI_FALSE;
}

}  // extern "C"
