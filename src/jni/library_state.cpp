#include "jni/library_state.h"

#include <cstdio>

#include "common/HostCalls.h"

jfieldID connInfoIpFid = nullptr;
jfieldID connInfoPortFid = nullptr;
jfieldID userInfoUserNameFid = nullptr;
jfieldID userInfoPasswordFid = nullptr;

std::atomic<RMConnection*> connection{nullptr};
std::atomic<RMDesktop*> desktop{nullptr};

jobject remoteVideo = nullptr;
JavaVM* jvm = nullptr;

jmethodID changeResolutionMid = nullptr;
jmethodID errorHandlerMid = nullptr;
jmethodID genEventMid = nullptr;
jmethodID privilegeCtrlMid = nullptr;
jmethodID setViewerConfigMid = nullptr;
jmethodID addClipBoundsMid = nullptr;
jmethodID getScreenUILangMid = nullptr;
jmethodID getQuickCursorMid = nullptr;
jmethodID setNormalStartMid = nullptr;

jobject frameObj = nullptr;
unsigned char* frameBuffer = nullptr;
int64_t frameBufferLength = 0;
jobject cursorObj = nullptr;
unsigned char* cursorBuffer = nullptr;
int64_t cursorBufferLength = 0;

ScreenReqInfo_t scinfo{0, 0, 639, 479, 0};
int flag = 0;
std::atomic<int> count{0};
std::atomic<int> platVer{0};
std::atomic<int> sync_flag{0};
KeyTypeInfo_t keytype{};

std::atomic<int> capsLock_status{0};
std::atomic<int> numLock_status{0};
std::atomic<int> scrollLock_status{0};
std::atomic<uint8_t> linux_LEDstate{0};
std::atomic<int> linux_Caps{8};
std::atomic<int> linux_Num{8};
std::atomic<int> linux_Scroll{8};
std::atomic<uint8_t> linux_LEDorig{8};
std::atomic<int> capsLock_LEDorig{-1};
std::atomic<int> numLock_LEDorig{-1};
std::atomic<int> scrollLock_LEDorig{-1};

std::atomic<int> filterFlag{0};
std::atomic<int> catchKey{1};

std::atomic<int> startCapture{0};
std::atomic<FILE*> captureFile{nullptr};
// Paths of any length: users' paths are often longer than 63 bytes.
std::string captureName;
std::atomic<int> screenSource{0};
std::atomic<int> playbackStatus{0};
std::atomic<FILE*> sourceFile{nullptr};
std::string sourceName;
std::atomic<int> isReplayRecord{1};

std::atomic<int> g_session_id{-1};
unsigned char g_config[4] = {};

void PrintError(const char* format, int code, const char* reason) {
    std::printf(format, code, reason);
    std::fflush(stdout);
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

FrameMonitor::FrameMonitor(JNIEnv* env) : env_(env), obj_(frameObj) {
    if (env_ == nullptr || obj_ == nullptr) return;
    while (env_->MonitorEnter(obj_) != JNI_OK) {
    }
}

FrameMonitor::~FrameMonitor() {
    if (env_ == nullptr || obj_ == nullptr) return;
    while (env_->MonitorExit(obj_) != JNI_OK) {
    }
}

namespace {

// Calls a void host method on `remoteVideo` from a thread that got no
// environment from the host; a null method ID means the host lacks it.
template <typename... Args>
void CallHost(jmethodID mid, Args... args) {
    if (mid == nullptr || remoteVideo == nullptr) return;
    AttachedEnv attached;
    JNIEnv* env = attached.get();
    if (env == nullptr) return;
    env->CallVoidMethod(remoteVideo, mid, args...);
    ClearPendingException(env);
}

jbyteArray NewFilledArray(JNIEnv* env, const unsigned char* data, jsize n) {
    jbyteArray array = env->NewByteArray(n);
    if (array != nullptr) env->SetByteArrayRegion(array, 0, n, reinterpret_cast<const jbyte*>(data));
    return array;
}

template <typename First>
void CallHostWithArray(jmethodID mid, First first, jint second, const unsigned char* data, jsize n,
                       bool withSecond) {
    if (mid == nullptr || remoteVideo == nullptr) return;
    AttachedEnv attached;
    JNIEnv* env = attached.get();
    if (env == nullptr) return;
    jbyteArray array = NewFilledArray(env, data, n);
    if (array == nullptr) {
        ClearPendingException(env);
        return;
    }
    if (withSecond) {
        env->CallVoidMethod(remoteVideo, mid, first, second, array);
    } else {
        env->CallVoidMethod(remoteVideo, mid, first, array);
    }
    ClearPendingException(env);
    // The thread may stay attached for long (the frame loop): do not let
    // local references pile up in its frame.
    env->DeleteLocalRef(array);
}

class JniHostSink final : public HostSink {
public:
    void storeViewerConfig(int id, const unsigned char* config) override {
        g_session_id = id;
        for (int i = 0; i < 4; ++i) g_config[i] = config[i];
    }
    void privilegeControl(int ctrlType, int ctrlStatus, const unsigned char* data) override {
        CallHostWithArray(privilegeCtrlMid, static_cast<jint>(ctrlType), static_cast<jint>(ctrlStatus), data, 256,
                          true);
    }
    void SetThreadNormaleStart(int value) override { CallHost(setNormalStartMid, static_cast<jint>(value)); }
    void getScreenUILangConfig(int first, int second) override {
        CallHost(getScreenUILangMid, static_cast<jint>(first), static_cast<jint>(second));
    }
    void getQuickCursor() override { CallHost(getQuickCursorMid); }
};

JniHostSink g_jniSink;

// Installed when the library is loaded, before any native runs.
struct InstallSink {
    InstallSink() { SetHostSink(&g_jniSink); }
} g_installSink;

}  // namespace

void addClipBounds(int x, int y, int width, int height) {
    CallHost(addClipBoundsMid, static_cast<jint>(x), static_cast<jint>(y), static_cast<jint>(width),
             static_cast<jint>(height));
}

void genKeyEvent(int down) { CallHost(genEventMid, static_cast<jint>(0), static_cast<jint>(down)); }

void sendViewerConfig() {
    CallHostWithArray(setViewerConfigMid, static_cast<jint>(g_session_id.load()), 0, g_config, 4, false);
}
