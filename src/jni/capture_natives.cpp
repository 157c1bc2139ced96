// Natives of the keyboard capture: on Windows a low-level hook swallows the
// logo keys while filtering is on; on Linux they only keep their words.
#include <jni.h>

#include "jni/library_state.h"

extern "C" {

JNIEXPORT void JNICALL Java_zelva_movani_ui_RemoteVideo_doCatch(JNIEnv*, jobject, jint filter) {
    LibrarySession().DoCatch(filter);
}

JNIEXPORT void JNICALL Java_zelva_movani_ui_RemoteVideo_catchLoop(JNIEnv*, jobject) { LibrarySession().CatchLoop(); }

JNIEXPORT void JNICALL Java_zelva_movani_ui_RemoteVideo_stopCatch(JNIEnv*, jobject) { LibrarySession().StopCatch(); }

}  // extern "C"
