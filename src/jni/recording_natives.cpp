// Natives that record the controller's video to a file and play such a file
// back: a host string in, the core's state machines over the library's words.
#include <jni.h>

#include "jni/ScopedJni.h"
#include "jni/library_state.h"
#include "screen/RecordingControl.h"

namespace {
RecordingControl& Control() {
    static RecordingState state{startCapture, captureFile,  captureName, screenSource,
                                playbackStatus, sourceFile, sourceName,  isReplayRecord};
    static RecordingControl control(state);
    return control;
}

jboolean Result(bool b) { return b ? JNI_TRUE : JNI_FALSE; }
}  // namespace

extern "C" {

JNIEXPORT jboolean JNICALL Java_zelva_movani_ui_RemoteVideo_screenRecordingStartCapture(JNIEnv* env, jobject,
                                                                                        jstring path) {
    try {
        ScopedUtfChars chars(env, path);
        return Result(Control().StartCapture(chars.c_str()));
    } catch (...) {
        return JNI_FALSE;
    }
}

JNIEXPORT jboolean JNICALL Java_zelva_movani_ui_RemoteVideo_screenRecordingStopCapture(JNIEnv*, jobject) {
    return Result(Control().StopCapture());
}

JNIEXPORT jboolean JNICALL Java_zelva_movani_ui_RemoteVideo_screenRecordingLoad(JNIEnv* env, jobject, jstring path) {
    try {
        ScopedUtfChars chars(env, path);
        return Result(Control().Load(chars.c_str()));
    } catch (...) {
        return JNI_FALSE;
    }
}

JNIEXPORT jboolean JNICALL Java_zelva_movani_ui_RemoteVideo_screenRecordingUnload(JNIEnv*, jobject) {
    return Result(Control().Unload());
}

JNIEXPORT jboolean JNICALL Java_zelva_movani_ui_RemoteVideo_screenRecordingStop(JNIEnv*, jobject) {
    return Result(Control().Stop());
}

JNIEXPORT jboolean JNICALL Java_zelva_movani_ui_RemoteVideo_setReplayRecord(JNIEnv*, jobject) {
    return Result(Control().SetReplayRecord());
}

}  // extern "C"
