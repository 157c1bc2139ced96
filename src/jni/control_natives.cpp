// Natives of zelva.movani.ui.RemoteVideo that send the control messages:
// kick requests, keep-alive answers, quality of service, on-screen language.
#include <jni.h>

#include <cstdio>

#include "jni/library_state.h"

namespace {
constexpr jsize kKickDataSize = 64;
}  // namespace

extern "C" {

// The second jint is unnamed and its value dropped. It keeps its place because the list must match
// the host's declaration, or data would be taken from the wrong argument.
JNIEXPORT jboolean JNICALL Java_zelva_movani_ui_RemoteVideo_sendPrivilegeCtrl(JNIEnv* env, jobject, jint value, jint,
                                                                              jbyteArray data) {
    std::puts("In JNI function: sendPrivilegeCtrl");
    std::fflush(stdout);
    if (data == nullptr) return JNI_FALSE;
    unsigned char kick[kKickDataSize] = {};
    jsize n = env->GetArrayLength(data);
    // A longer array is cut to the buffer: 100 bytes become 64, while 10 stay 10 with 54 zeros
    // behind them. An empty array still goes to the session, with length 0.
    if (n > kKickDataSize) n = kKickDataSize;
    env->GetByteArrayRegion(data, 0, n, reinterpret_cast<jbyte*>(kick));
    // A failed copy leaves an exception pending; clearing it lets the host see a plain false
    // instead of a throw.
    if (env->ExceptionCheck()) {
        env->ExceptionClear();
        return JNI_FALSE;
    }
    return LibrarySession().SendPrivilegeCtrl(value, kick, static_cast<size_t>(n)) ? JNI_TRUE : JNI_FALSE;
}

JNIEXPORT jboolean JNICALL Java_zelva_movani_ui_RemoteVideo_sendKeepAliveAck(JNIEnv*, jobject) {
    return LibrarySession().SendKeepAliveAck() ? JNI_TRUE : JNI_FALSE;
}

JNIEXPORT jboolean JNICALL Java_zelva_movani_ui_RemoteVideo_setQosParameter(JNIEnv*, jobject, jint a, jint b, jint c) {
    return LibrarySession().SetQosParameter(a, b, c) ? JNI_TRUE : JNI_FALSE;
}

JNIEXPORT jboolean JNICALL Java_zelva_movani_ui_RemoteVideo_setScreenUILang(JNIEnv*, jobject, jint a, jint b) {
    return LibrarySession().SetScreenUILang(a, b) ? JNI_TRUE : JNI_FALSE;
}

JNIEXPORT jint JNICALL Java_zelva_movani_ui_RemoteVideo_getScreenUILang(JNIEnv*, jobject) {
    return LibrarySession().GetScreenUILang();
}

}  // extern "C"
