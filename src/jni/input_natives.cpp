// Natives of zelva.movani.ui.RemoteVideo for key and pointer events, the
// pointer mode and the local lock-key LEDs.
#include <jni.h>

#include "jni/library_state.h"

extern "C" {

// The last three jints are unnamed and go no further. With no return value, the host is not told
// whether the key event was sent.
JNIEXPORT void JNICALL Java_zelva_movani_ui_RemoteVideo_keyboardAction(JNIEnv*, jobject, jint vkCode, jint keyCode,
                                                                       jint extended, jint keyDown, jint, jint,
                                                                       jint) {
    LibrarySession().KeyboardAction(vkCode, keyCode, extended, keyDown);
}

JNIEXPORT void JNICALL Java_zelva_movani_ui_RemoteVideo_mouseAction(JNIEnv*, jobject, jint x, jint y, jint buttons,
                                                                    jint wheel) {
    LibrarySession().MouseAction(x, y, buttons, wheel);
}

JNIEXPORT jint JNICALL Java_zelva_movani_ui_RemoteVideo_getMouseMode(JNIEnv*, jobject) {
    return LibrarySession().GetMouseMode();
}

// The mode is handed on as given, with no range check here; the host learns only from the result
// whether the session took it.
JNIEXPORT jboolean JNICALL Java_zelva_movani_ui_RemoteVideo_setMouseMode(JNIEnv*, jobject, jint mode) {
    return LibrarySession().SetMouseMode(mode) ? JNI_TRUE : JNI_FALSE;
}

JNIEXPORT void JNICALL Java_zelva_movani_ui_RemoteVideo_syncMouse(JNIEnv*, jobject) { LibrarySession().SyncMouse(); }

JNIEXPORT jboolean JNICALL Java_zelva_movani_ui_RemoteVideo_hotPlug(JNIEnv*, jobject) {
    return LibrarySession().HotPlug() ? JNI_TRUE : JNI_FALSE;
}

// Only the second argument counts. The unnamed one in front of it must stay, since without it
// keyCode would receive the value the host passes first.
JNIEXPORT void JNICALL Java_zelva_movani_ui_RemoteVideo_changeLEDstate(JNIEnv*, jobject, jint, jint keyCode, jint,
                                                                       jint, jint, jint, jint) {
    LibrarySession().ChangeLEDstate(keyCode);
}

JNIEXPORT jint JNICALL Java_zelva_movani_ui_RemoteVideo_getLEDstate(JNIEnv*, jobject) {
    return LibrarySession().GetLEDstate();
}

// Takes no state from the host: what is set comes from the session alone, unlike changeLEDstate,
// where the host names the key.
JNIEXPORT void JNICALL Java_zelva_movani_ui_RemoteVideo_setLEDstate(JNIEnv*, jobject) { LibrarySession().SetLEDstate(); }

}  // extern "C"
