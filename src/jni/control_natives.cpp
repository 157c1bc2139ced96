// Natives of zelva.movani.ui.RemoteVideo that send the control messages:
// kick requests, keep-alive answers, quality of service, on-screen language.
#include <jni.h>

#include <cstdio>

#include "jni/library_state.h"
#include "protocol/RMConnection.h"
#include "screen/RMDesktop.h"

namespace {

constexpr jsize kKickDataSize = 64;

RMProtocol* Protocol() {
    RMConnection* c = connection.load();
    RMProtocol* p = c != nullptr ? c->ConnGetProctocl() : nullptr;
    return p != nullptr && p->stream != nullptr ? p : nullptr;
}

}  // namespace

extern "C" {

JNIEXPORT jboolean JNICALL Java_zelva_movani_ui_RemoteVideo_sendPrivilegeCtrl(JNIEnv* env, jobject, jint value, jint,
                                                                              jbyteArray data) {
    std::puts("In JNI function: sendPrivilegeCtrl");
    std::fflush(stdout);
    RMDesktop* d = desktop.load();
    if (connection.load() == nullptr || d == nullptr || data == nullptr) return JNI_FALSE;
    // A shorter array is sent padded with zeros rather than failing the copy.
    unsigned char kick[kKickDataSize] = {};
    jsize n = env->GetArrayLength(data);
    env->GetByteArrayRegion(data, 0, n < kKickDataSize ? n : kKickDataSize, reinterpret_cast<jbyte*>(kick));
    if (env->ExceptionCheck()) {
        env->ExceptionClear();
        return JNI_FALSE;
    }
    try {
        return d->privilege->SendKickRequest(value, kick) ? JNI_TRUE : JNI_FALSE;
    } catch (...) {
        return JNI_FALSE;
    }
}

JNIEXPORT jboolean JNICALL Java_zelva_movani_ui_RemoteVideo_sendKeepAliveAck(JNIEnv*, jobject) {
    RMProtocol* p = Protocol();
    if (p == nullptr) return JNI_FALSE;
    try {
        return p->ProcAlive(true) ? JNI_TRUE : JNI_FALSE;
    } catch (...) {
        return JNI_FALSE;
    }
}

JNIEXPORT jboolean JNICALL Java_zelva_movani_ui_RemoteVideo_setQosParameter(JNIEnv*, jobject, jint a, jint b, jint c) {
    RMProtocol* p = Protocol();
    if (p == nullptr) return JNI_FALSE;
    try {
        return p->ProcQos(a, b, c) ? JNI_TRUE : JNI_FALSE;
    } catch (...) {
        return JNI_FALSE;
    }
}

JNIEXPORT jboolean JNICALL Java_zelva_movani_ui_RemoteVideo_setScreenUILang(JNIEnv*, jobject, jint a, jint b) {
    RMProtocol* p = Protocol();
    if (p == nullptr) return JNI_FALSE;
    try {
        return p->ProcSetScreenUI(a, b) ? JNI_TRUE : JNI_FALSE;
    } catch (...) {
        return JNI_FALSE;
    }
}

JNIEXPORT jint JNICALL Java_zelva_movani_ui_RemoteVideo_getScreenUILang(JNIEnv*, jobject) {
    RMProtocol* p = Protocol();
    if (p == nullptr) return 0;
    try {
        return p->ProcGetScreenUI();
    } catch (...) {
        return 0;
    }
}

}  // extern "C"
