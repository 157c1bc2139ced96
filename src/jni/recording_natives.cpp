// Natives that record the controller's video to a file and play such a file
// back. The frame loop makes the transitions that must fall between messages.
#include <jni.h>

#include <cstdio>

#include "jni/ScopedJni.h"
#include "jni/library_state.h"
#include "platform/File.h"

namespace {
void Line(const char* text) {
    std::puts(text);
    std::fflush(stdout);
}
}  // namespace

extern "C" {

JNIEXPORT jboolean JNICALL Java_zelva_movani_ui_RemoteVideo_screenRecordingStartCapture(JNIEnv* env, jobject,
                                                                                        jstring path) {
    if (startCapture.load() != 0) return JNI_FALSE;
    if (captureFile.load() != nullptr) {
        Line("captureFile != NULL");
        return JNI_FALSE;
    }
    {
        ScopedUtfChars chars(env, path);
        captureName = chars.c_str() != nullptr ? chars.c_str() : "";
    }
    FILE* f = captureName.empty() ? nullptr : platform::OpenFile(captureName.c_str(), "wb");
    if (f == nullptr) {
        startCapture = 0;
        Line("captureFile == NULL");
        return JNI_FALSE;
    }
    captureFile = f;
    startCapture = 1;
    return JNI_TRUE;
}

JNIEXPORT jboolean JNICALL Java_zelva_movani_ui_RemoteVideo_screenRecordingStopCapture(JNIEnv*, jobject) {
    int running = 2;
    return startCapture.compare_exchange_strong(running, -1) ? JNI_TRUE : JNI_FALSE;
}

JNIEXPORT jboolean JNICALL Java_zelva_movani_ui_RemoteVideo_screenRecordingLoad(JNIEnv* env, jobject, jstring path) {
    if (screenSource.load() == 1 || sourceFile.load() != nullptr) return JNI_FALSE;
    {
        ScopedUtfChars chars(env, path);
        sourceName = chars.c_str() != nullptr ? chars.c_str() : "";
    }
    FILE* f = sourceName.empty() ? nullptr : platform::OpenFile(sourceName.c_str(), "rb");
    if (f == nullptr) {
        screenSource = 0;
        playbackStatus = 0;
        isReplayRecord = 0;
        return JNI_FALSE;
    }
    sourceFile = f;
    screenSource = 1;
    playbackStatus = 1;
    isReplayRecord = 1;
    return JNI_TRUE;
}

JNIEXPORT jboolean JNICALL Java_zelva_movani_ui_RemoteVideo_screenRecordingUnload(JNIEnv*, jobject) {
    FILE* f = sourceFile.load();
    if (screenSource.load() == 0 || f == nullptr) return JNI_FALSE;
    screenSource = 0;
    playbackStatus = 0;
    sourceFile = nullptr;
    std::fclose(f);
    return JNI_TRUE;
}

JNIEXPORT jboolean JNICALL Java_zelva_movani_ui_RemoteVideo_screenRecordingStop(JNIEnv*, jobject) {
    playbackStatus = 2;
    return JNI_TRUE;
}

JNIEXPORT jboolean JNICALL Java_zelva_movani_ui_RemoteVideo_setReplayRecord(JNIEnv*, jobject) {
    isReplayRecord = 1;
    return JNI_TRUE;
}

}  // extern "C"
