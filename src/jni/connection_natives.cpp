// Natives of zelva.movani.jni.RMConnection: open the connection and log in.
#include <jni.h>

#include <cstring>

#include "common/ErrMsg.h"
#include "jni/ScopedJni.h"
#include "jni/library_state.h"
#include "protocol/RMConnection.h"
#include "screen/RMDesktop.h"

namespace {

// Copies at most `room` bytes of `text` into a zero-filled field.
void CopyField(unsigned char* field, size_t room, const char* text) {
    size_t n = std::strlen(text);
    std::memcpy(field, text, n < room ? n : room);
}

}  // namespace

extern "C" {

JNIEXPORT jboolean JNICALL Java_zelva_movani_jni_RMConnection_init(JNIEnv* env, jobject, jclass connInfoClass,
                                                                   jclass userInfoClass) {
    // All four look-ups are made whatever the earlier ones gave; a failed one
    // leaves a pending NoSuchFieldError, which must be cleared before the next.
    auto lookUp = [env](jclass cls, const char* name, const char* sig) -> jfieldID {
        if (cls == nullptr) return nullptr;
        jfieldID id = env->GetFieldID(cls, name, sig);
        if (id == nullptr) env->ExceptionClear();
        return id;
    };
    connInfoIpFid = lookUp(connInfoClass, "ip", "Ljava/lang/String;");
    connInfoPortFid = lookUp(connInfoClass, "port", "I");
    userInfoUserNameFid = lookUp(userInfoClass, "userName", "Ljava/lang/String;");
    userInfoPasswordFid = lookUp(userInfoClass, "passwd", "Ljava/lang/String;");
    return connInfoIpFid != nullptr && connInfoPortFid != nullptr && userInfoUserNameFid != nullptr &&
                   userInfoPasswordFid != nullptr
               ? JNI_TRUE
               : JNI_FALSE;
}

JNIEXPORT jboolean JNICALL Java_zelva_movani_jni_RMConnection_keepActive(JNIEnv* env, jobject, jobject connInfo) {
    if (connInfoIpFid == nullptr || connInfoPortFid == nullptr || connInfo == nullptr) return JNI_FALSE;
    ScopedLocalRef<jstring> ip(env, static_cast<jstring>(env->GetObjectField(connInfo, connInfoIpFid)));
    if (ip.get() == nullptr) return JNI_FALSE;
    RMConnInfo_t info{};
    {
        ScopedUtfChars chars(env, ip.get());
        if (chars.c_str() == nullptr) return JNI_FALSE;
        // An address that does not fit with its NUL is refused before any
        // connection is made, rather than cut into another host's name.
        if (chars.size() >= sizeof info.ip) return JNI_FALSE;
        std::memcpy(info.ip, chars.c_str(), chars.size() + 1);
    }
    info.port = env->GetIntField(connInfo, connInfoPortFid);

    // The connection object replaces the previous one before the handshake,
    // whatever its outcome; the old one is closed. A desktop still built over
    // it goes first: its objects refer to the old protocol.
    RMConnection* fresh = new RMConnection();
    delete desktop.exchange(nullptr);
    delete connection.exchange(fresh);
    try {
        return fresh->ConnKeepActive(info) ? JNI_TRUE : JNI_FALSE;
    } catch (const ErrMsg&) {
        return JNI_FALSE;
    }
}

JNIEXPORT jboolean JNICALL Java_zelva_movani_jni_RMConnection_checkValidUser(JNIEnv* env, jobject,
                                                                             jobject userInfo) {
    RMConnection* conn = connection.load();
    if (conn == nullptr || userInfoUserNameFid == nullptr || userInfoPasswordFid == nullptr || userInfo == nullptr)
        return JNI_FALSE;
    ScopedLocalRef<jstring> name(env, static_cast<jstring>(env->GetObjectField(userInfo, userInfoUserNameFid)));
    ScopedLocalRef<jstring> pass(env, static_cast<jstring>(env->GetObjectField(userInfo, userInfoPasswordFid)));
    if (name.get() == nullptr || pass.get() == nullptr) return JNI_FALSE;
    Userinfo_t user{};
    {
        ScopedUtfChars nameChars(env, name.get());
        ScopedUtfChars passChars(env, pass.get());
        if (nameChars.c_str() == nullptr || passChars.c_str() == nullptr) return JNI_FALSE;
        CopyField(user.userName, sizeof user.userName, nameChars.c_str());
        CopyField(user.passwd, sizeof user.passwd, passChars.c_str());
    }
    bool ok = false;
    try {
        ok = conn->CheckVaildUser(user);
    } catch (const ErrMsg&) {
        ok = false;
    }
    // The password leaves no copy behind on this stack frame.
    volatile unsigned char* wipe = user.passwd;
    for (size_t i = 0; i < sizeof user.passwd; ++i) wipe[i] = 0;
    return ok ? JNI_TRUE : JNI_FALSE;
}

}  // extern "C"
