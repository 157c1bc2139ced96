// Natives of zelva.movani.jni.RMConnection: open the connection and log in.
#include <jni.h>

#include <cstring>

#include "common/SecureZero.h"
#include "jni/ScopedJni.h"
#include "jni/library_state.h"
#include "session/Guard.h"

namespace {

// Copies at most `room` bytes of `text` into a zero-filled field.
void CopyField(unsigned char* field, size_t room, const char* text) {
    size_t n = std::strlen(text);
    std::memcpy(field, text, n < room ? n : room);
}

// The record's own class, the one whose field IDs we hold: any other
// object's fields cannot be read with them.
bool IsA(JNIEnv* env, jobject obj, jclass cls) { return obj != nullptr && cls != nullptr && env->IsInstanceOf(obj, cls); }

}  // namespace

extern "C" {

JNIEXPORT jboolean JNICALL Java_zelva_movani_jni_RMConnection_init(JNIEnv* env, jobject, jclass connInfoClass,
                                                                   jclass userInfoClass) {
    return session::Guarded(JNI_FALSE, [&] {
        // All four look-ups are made whatever the earlier ones gave; a failed
        // one leaves a pending NoSuchFieldError, cleared before the next.
        auto lookUp = [env](jclass cls, const char* name, const char* sig) -> jfieldID {
            if (cls == nullptr) return nullptr;
            jfieldID id = env->GetFieldID(cls, name, sig);
            if (id == nullptr) env->ExceptionClear();
            return id;
        };
        auto c = std::make_shared<ConnClasses>();
        if (jvm == nullptr) env->GetJavaVM(&jvm);
        c->connInfoIpFid = lookUp(connInfoClass, "ip", "Ljava/lang/String;");
        c->connInfoPortFid = lookUp(connInfoClass, "port", "I");
        c->userInfoUserNameFid = lookUp(userInfoClass, "userName", "Ljava/lang/String;");
        c->userInfoPasswordFid = lookUp(userInfoClass, "passwd", "Ljava/lang/String;");
        if (connInfoClass != nullptr) c->connInfoClass = static_cast<jclass>(env->NewGlobalRef(connInfoClass));
        if (userInfoClass != nullptr) c->userInfoClass = static_cast<jclass>(env->NewGlobalRef(userInfoClass));
        const bool found = c->connInfoIpFid != nullptr && c->connInfoPortFid != nullptr &&
                           c->userInfoUserNameFid != nullptr && c->userInfoPasswordFid != nullptr;
        SetConnClasses(std::move(c));
        return found ? JNI_TRUE : JNI_FALSE;
    });
}

JNIEXPORT jboolean JNICALL Java_zelva_movani_jni_RMConnection_keepActive(JNIEnv* env, jobject, jobject connInfo) {
    return session::Guarded(JNI_FALSE, [&] {
        auto c = CurrentConnClasses();
        if (c == nullptr || c->connInfoIpFid == nullptr || c->connInfoPortFid == nullptr ||
            !IsA(env, connInfo, c->connInfoClass))
            return JNI_FALSE;
        ScopedLocalRef<jstring> ip(env, static_cast<jstring>(env->GetObjectField(connInfo, c->connInfoIpFid)));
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
        info.port = env->GetIntField(connInfo, c->connInfoPortFid);
        return LibrarySession().KeepActive(info) ? JNI_TRUE : JNI_FALSE;
    });
}

JNIEXPORT jboolean JNICALL Java_zelva_movani_jni_RMConnection_checkValidUser(JNIEnv* env, jobject,
                                                                             jobject userInfo) {
    Userinfo_t user{};
    jboolean ok = session::Guarded(JNI_FALSE, [&] {
        auto c = CurrentConnClasses();
        if (c == nullptr || c->userInfoUserNameFid == nullptr || c->userInfoPasswordFid == nullptr ||
            !IsA(env, userInfo, c->userInfoClass))
            return JNI_FALSE;
        ScopedLocalRef<jstring> name(env,
                                     static_cast<jstring>(env->GetObjectField(userInfo, c->userInfoUserNameFid)));
        ScopedLocalRef<jstring> pass(env,
                                     static_cast<jstring>(env->GetObjectField(userInfo, c->userInfoPasswordFid)));
        if (name.get() == nullptr || pass.get() == nullptr) return JNI_FALSE;
        {
            ScopedUtfChars nameChars(env, name.get());
            ScopedUtfChars passChars(env, pass.get(), ScopedUtfChars::kWipe);
            if (nameChars.c_str() == nullptr || passChars.c_str() == nullptr) return JNI_FALSE;
            CopyField(user.userName, sizeof user.userName, nameChars.c_str());
            CopyField(user.passwd, sizeof user.passwd, passChars.c_str());
        }
        return LibrarySession().CheckValidUser(user) ? JNI_TRUE : JNI_FALSE;
    });
    // The password leaves no copy behind on this stack frame.
    SecureZero(user.passwd, sizeof user.passwd);
    return ok;
}

}  // extern "C"
