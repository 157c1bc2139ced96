#include "jni/library_state.h"

#include <mutex>
#include <optional>

JavaVM* jvm = nullptr;

session::Session& LibrarySession() {
    // Never destroyed: host threads may still be inside a native while the
    // process exits.
    static session::Session* s = new session::Session();
    return *s;
}

namespace {

std::mutex g_classesLock;
std::shared_ptr<const ConnClasses> g_classes;

thread_local NativeFrame* t_native = nullptr;

void DeleteGlobal(JNIEnv* env, jobject ref) {
    if (env != nullptr && ref != nullptr) env->DeleteGlobalRef(ref);
}

jmethodID LookUp(JNIEnv* env, jclass cls, const char* name, const char* sig) {
    if (cls == nullptr) return nullptr;
    jmethodID id = env->GetMethodID(cls, name, sig);
    // A missing method leaves NoSuchMethodError pending; the callback is then never called.
    if (id == nullptr) env->ExceptionClear();
    return id;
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

// The environment for a callback: the native's own when the thread is inside
// one, else the thread's attachment.
class CallbackEnv {
public:
    CallbackEnv() {
        if (t_native != nullptr) {
            env_ = t_native->env;
        } else {
            attached_.emplace();
            env_ = attached_->get();
        }
    }
    JNIEnv* get() const { return env_; }

private:
    JNIEnv* env_ = nullptr;
    std::optional<AttachedEnv> attached_;
};

}  // namespace

ConnClasses::~ConnClasses() {
    AttachedEnv attached;
    DeleteGlobal(attached.get(), connInfoClass);
    DeleteGlobal(attached.get(), userInfoClass);
}

std::shared_ptr<const ConnClasses> CurrentConnClasses() {
    std::lock_guard<std::mutex> guard(g_classesLock);
    return g_classes;
}

void SetConnClasses(std::shared_ptr<const ConnClasses> classes) {
    std::shared_ptr<const ConnClasses> old;
    {
        std::lock_guard<std::mutex> guard(g_classesLock);
        old = std::move(g_classes);
        g_classes = std::move(classes);
    }
}

AttachedEnv::AttachedEnv() {
    if (jvm == nullptr) return;
    void* env = nullptr;
    jint rc = jvm->GetEnv(&env, JNI_VERSION_1_6);
    if (rc == JNI_OK) {
        env_ = static_cast<JNIEnv*>(env);
        return;
    }
    if (rc == JNI_EDETACHED && jvm->AttachCurrentThread(&env, nullptr) == JNI_OK) {
        env_ = static_cast<JNIEnv*>(env);
        attachedHere_ = true;
    }
}

AttachedEnv::~AttachedEnv() {
    if (attachedHere_) jvm->DetachCurrentThread();
}

void ClearPendingException(JNIEnv* env) {
    if (env != nullptr && env->ExceptionCheck()) {
        env->ExceptionDescribe();
        env->ExceptionClear();
    }
}

// A native called from inside a callback has its own frame until it returns.
InNative::InNative(JNIEnv* env, jobject self) : frame_{env, self}, outer_(t_native) { t_native = &frame_; }

InNative::~InNative() { t_native = outer_; }

JniHost::JniHost(JNIEnv* env, jobject self, jclass callbackClass, jobject frameBuf, jobject cursorBuf) {
    remoteVideo = env->NewGlobalRef(self);
    if (jvm == nullptr) env->GetJavaVM(&jvm);
    changeResolutionMid = LookUp(env, callbackClass, "changeResolution", "(II)V");
    errorHandlerMid = LookUp(env, callbackClass, "errorHandler", "(I)V");
    genEventMid = LookUp(env, callbackClass, "genKeyEvent", "(II)V");
    privilegeCtrlMid = LookUp(env, callbackClass, "privilegeCtrl", "(II[B)V");
    setViewerConfigMid = LookUp(env, callbackClass, "setViewerConfig", "(I[B)V");
    addClipBoundsMid = LookUp(env, callbackClass, "addClipBounds", "(IIII)V");
    getScreenUILangMid = LookUp(env, callbackClass, "getScreenUILangConf", "(II)V");
    getQuickCursorMid = LookUp(env, callbackClass, "getQuickCursorUpdate", "()V");
    setNormalStartMid = LookUp(env, callbackClass, "setNormalStart", "(I)V");
    if (frameBuf != nullptr) frameObj = env->NewGlobalRef(frameBuf);
    LendBuffer(env, frameBuf, frameBuffer, frameBufferLength);
    if (cursorBuf != nullptr) cursorObj = env->NewGlobalRef(cursorBuf);
    LendBuffer(env, cursorBuf, cursorBuffer, cursorBufferLength);
}

JniHost::~JniHost() {
    CallbackEnv env;
    DeleteGlobal(env.get(), remoteVideo);
    DeleteGlobal(env.get(), frameObj);
    DeleteGlobal(env.get(), cursorObj);
}

bool JniHost::complete() const {
    return changeResolutionMid != nullptr && errorHandlerMid != nullptr && privilegeCtrlMid != nullptr &&
           addClipBoundsMid != nullptr && setNormalStartMid != nullptr;
}

template <typename... Args>
void JniHost::call(jmethodID mid, Args... args) {
    if (mid == nullptr || remoteVideo == nullptr) return;
    CallbackEnv attached;
    JNIEnv* env = attached.get();
    if (env == nullptr) return;
    env->CallVoidMethod(remoteVideo, mid, args...);
    ClearPendingException(env);
}

void JniHost::callWithArray(jmethodID mid, const jint* leading, int leadingCount, const unsigned char* data,
                            jsize n) {
    if (mid == nullptr || remoteVideo == nullptr) return;
    CallbackEnv attached;
    JNIEnv* env = attached.get();
    if (env == nullptr) return;
    jbyteArray array = env->NewByteArray(n);
    if (array == nullptr) {
        ClearPendingException(env);
        return;
    }
    env->SetByteArrayRegion(array, 0, n, reinterpret_cast<const jbyte*>(data));
    if (leadingCount == 2) {
        env->CallVoidMethod(remoteVideo, mid, leading[0], leading[1], array);
    } else {
        env->CallVoidMethod(remoteVideo, mid, leading[0], array);
    }
    ClearPendingException(env);
    // The thread may stay attached for long (the frame loop): do not let
    // local references pile up in its frame.
    env->DeleteLocalRef(array);
}

// On the native's own receiver with its own environment.
void JniHost::changeResolution(int width, int height) {
    if (changeResolutionMid == nullptr) return;
    if (t_native == nullptr) return call(changeResolutionMid, static_cast<jint>(width), static_cast<jint>(height));
    t_native->env->CallVoidMethod(t_native->self, changeResolutionMid, static_cast<jint>(width),
                                  static_cast<jint>(height));
    ClearPendingException(t_native->env);
}

void JniHost::errorHandler(int code) {
    if (errorHandlerMid == nullptr) return;
    if (t_native == nullptr) return call(errorHandlerMid, static_cast<jint>(code));
    t_native->env->CallVoidMethod(t_native->self, errorHandlerMid, static_cast<jint>(code));
    ClearPendingException(t_native->env);
}

// Once per changed block, thousands per frame: the environment is found once
// for the list, and the arguments go as an array, which the VM takes for
// about three quarters of the time of a variadic call.
void JniHost::addClipBoundsList(const UpdateBlock* blocks, size_t count) {
    if (addClipBoundsMid == nullptr || remoteVideo == nullptr || count == 0) return;
    CallbackEnv attached;
    JNIEnv* env = attached.get();
    if (env == nullptr) return;
    jvalue args[4];
    for (size_t i = 0; i < count; ++i) {
        args[0].i = static_cast<int16_t>(blocks[i].x);
        args[1].i = static_cast<int16_t>(blocks[i].y);
        args[2].i = static_cast<int16_t>(blocks[i].width);
        args[3].i = static_cast<int16_t>(blocks[i].height);
        env->CallVoidMethodA(remoteVideo, addClipBoundsMid, args);
        ClearPendingException(env);
    }
}

void JniHost::privilegeCtrl(int ctrlType, int ctrlStatus, const unsigned char* data) {
    const jint leading[2] = {ctrlType, ctrlStatus};
    callWithArray(privilegeCtrlMid, leading, 2, data, 256);
}

void JniHost::setNormalStart(int value) { call(setNormalStartMid, static_cast<jint>(value)); }

void JniHost::setViewerConfig(int id, const unsigned char* config) {
    const jint leading[1] = {id};
    callWithArray(setViewerConfigMid, leading, 1, config, 4);
}

void JniHost::getScreenUILangConf(int first, int second) {
    call(getScreenUILangMid, static_cast<jint>(first), static_cast<jint>(second));
}

void JniHost::getQuickCursorUpdate() { call(getQuickCursorMid); }

void JniHost::genKeyEvent(int down) { call(genEventMid, static_cast<jint>(0), static_cast<jint>(down)); }

// Entered and left on the native's thread, repeated until they succeed. A
// thread outside a native has no monitor to take (the session's own lock
// still guards the words).
void JniHost::lockFrame() {
    if (t_native == nullptr || frameObj == nullptr) return;
    while (t_native->env->MonitorEnter(frameObj) != JNI_OK) {
    }
}

void JniHost::unlockFrame() {
    if (t_native == nullptr || frameObj == nullptr) return;
    while (t_native->env->MonitorExit(frameObj) != JNI_OK) {
    }
}
