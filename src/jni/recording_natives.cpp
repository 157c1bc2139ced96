// Natives that record the controller's video to a file and play such a file
// back: a host string in, the session's state machines.
#include <jni.h>

#include "jni/ScopedJni.h"
#include "jni/library_state.h"
#include "session/Guard.h"

namespace {
// Maps the session's bool to the two values the host expects of a jboolean.
jboolean Result(bool b) { return b ? JNI_TRUE : JNI_FALSE; }
}  // namespace

extern "C" {

JNIEXPORT jboolean JNICALL Java_zelva_movani_ui_RemoteVideo_screenRecordingStartCapture(JNIEnv* env, jobject,
                                                                                        jstring path) {
    // A null path is not refused here: chars then holds null, and StartCapture receives that null.
    // The same happens when the VM cannot supply the characters.
    return session::Guarded(JNI_FALSE, [&] {
        ScopedUtfChars chars(env, path);
        return Result(LibrarySession().StartCapture(chars.c_str()));
    });
}

JNIEXPORT jboolean JNICALL Java_zelva_movani_ui_RemoteVideo_screenRecordingStopCapture(JNIEnv*, jobject) {
    return Result(LibrarySession().StopCapture());
}

JNIEXPORT jboolean JNICALL Java_zelva_movani_ui_RemoteVideo_screenRecordingLoad(JNIEnv* env, jobject, jstring path) {
    return session::Guarded(JNI_FALSE, [&] {
        ScopedUtfChars chars(env, path);
        // The characters are released when this lambda returns, so the pointer is good only during
        // the call to Load. They are modified UTF-8, in which a character beyond U+FFFF takes six
        // bytes instead of four.
        return Result(LibrarySession().Load(chars.c_str()));
    });
}

JNIEXPORT jboolean JNICALL Java_zelva_movani_ui_RemoteVideo_screenRecordingUnload(JNIEnv*, jobject) {
    return Result(LibrarySession().Unload());
}

JNIEXPORT jboolean JNICALL Java_zelva_movani_ui_RemoteVideo_screenRecordingStop(JNIEnv*, jobject) {
    return Result(LibrarySession().Stop());
}

JNIEXPORT jboolean JNICALL Java_zelva_movani_ui_RemoteVideo_setReplayRecord(JNIEnv*, jobject) {
    return Result(LibrarySession().SetReplayRecord());
}

}  // extern "C"
