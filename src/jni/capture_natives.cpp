// Natives of the keyboard capture: on Windows a low-level hook swallows the
// logo keys while filtering is on; on Linux they only keep their words.
#include <jni.h>

#include "jni/library_state.h"
#include "platform/KeyboardHook.h"

namespace {

class CaptureHost final : public platform::KeyCaptureHost {
public:
    bool filtering() override { return filterFlag.load() != 0; }
    bool looping() override { return catchKey.load() != 0; }
    void genKeyEvent(int down) override { ::genKeyEvent(down); }
};

CaptureHost g_captureHost;

}  // namespace

extern "C" {

JNIEXPORT void JNICALL Java_zelva_movani_ui_RemoteVideo_doCatch(JNIEnv*, jobject, jint filter) { filterFlag = filter; }

JNIEXPORT void JNICALL Java_zelva_movani_ui_RemoteVideo_catchLoop(JNIEnv*, jobject) {
    platform::SetKeyCaptureHost(&g_captureHost);
    platform::CatchLoop();
}

JNIEXPORT void JNICALL Java_zelva_movani_ui_RemoteVideo_stopCatch(JNIEnv*, jobject) { catchKey = 0; }

}  // extern "C"
