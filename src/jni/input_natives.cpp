// Natives of zelva.movani.ui.RemoteVideo for key and pointer events, the
// pointer mode and the local lock-key LEDs.
#include <jni.h>

#include <cstdint>
#include <cstdio>

#include "common/ErrMsg.h"
#include "jni/library_state.h"
#include "jni/lock_keys_state.h"
#include "screen/RMDesktop.h"

lockkeys::LockKeys LibraryLockKeys() {
    static lockkeys::LockKeyState state{capsLock_status, numLock_status, scrollLock_status,
                                        linux_LEDstate,  linux_Caps,     linux_Num,
                                        linux_Scroll,    linux_LEDorig,  capsLock_LEDorig,
                                        numLock_LEDorig, scrollLock_LEDorig};
    return lockkeys::LockKeys(state, platform::ActiveConsoleLeds());
}

extern "C" {

JNIEXPORT void JNICALL Java_zelva_movani_ui_RemoteVideo_keyboardAction(JNIEnv*, jobject, jint vkCode, jint keyCode,
                                                                       jint extended, jint keyDown, jint, jint,
                                                                       jint) {
    try {
        int code = LibraryLockKeys().MarkKey(keyCode);
        RMDesktop* d = desktop.load();
        if (d == nullptr) {
            std::puts("keyboardaction is is null");
            std::fflush(stdout);
            return;
        }
        KeyInfo_t key;
        key.vkCode = vkCode;
        key.keyCode = code;
        key.extended = extended;
        key.keyDown = keyDown;
        d->keyboard->KeyboardAction(key);
    } catch (const ErrMsg& e) {
        PrintError("[KeyboardAction] Error Code: %d\tReason: %s\n", e.code, e.reason);
    } catch (...) {
    }
}

JNIEXPORT void JNICALL Java_zelva_movani_ui_RemoteVideo_mouseAction(JNIEnv*, jobject, jint x, jint y, jint buttons,
                                                                    jint wheel) {
    RMDesktop* d = desktop.load();
    if (d == nullptr) {
        std::puts("desktop is null");
        std::fflush(stdout);
        return;
    }
    try {
        MouseInfo_t m;
        m.x = x;
        m.y = y;
        m.buttons = buttons;
        // Negated in two's complement: the host's wheel runs the other way.
        m.wheel = static_cast<int32_t>(0u - static_cast<uint32_t>(wheel));
        d->mouse->MouseAction(m);
    } catch (const ErrMsg& e) {
        PrintError("[MouseAction] Error Code: %d\tReason: %s\n", e.code, e.reason);
    } catch (...) {
    }
}

JNIEXPORT jint JNICALL Java_zelva_movani_ui_RemoteVideo_getMouseMode(JNIEnv*, jobject) {
    RMDesktop* d = desktop.load();
    if (d == nullptr) return 0;
    try {
        return d->mouse->MouseGetPT().mode;
    } catch (...) {
        return 0;
    }
}

JNIEXPORT jboolean JNICALL Java_zelva_movani_ui_RemoteVideo_setMouseMode(JNIEnv*, jobject, jint mode) {
    RMDesktop* d = desktop.load();
    if (d == nullptr) return JNI_FALSE;
    try {
        PTerInfo_t pt = d->mouse->MouseGetPT();
        pt.mode = mode;
        return d->mouse->MouseSetPT(pt) != 0 ? JNI_TRUE : JNI_FALSE;
    } catch (...) {
        return JNI_FALSE;
    }
}

JNIEXPORT void JNICALL Java_zelva_movani_ui_RemoteVideo_syncMouse(JNIEnv*, jobject) { sync_flag = 1; }

JNIEXPORT jboolean JNICALL Java_zelva_movani_ui_RemoteVideo_hotPlug(JNIEnv*, jobject) {
    RMDesktop* d = desktop.load();
    if (d == nullptr) return JNI_FALSE;
    try {
        return d->mouse->MouseHotPlug() != 0 ? JNI_TRUE : JNI_FALSE;
    } catch (...) {
        return JNI_FALSE;
    }
}

JNIEXPORT void JNICALL Java_zelva_movani_ui_RemoteVideo_changeLEDstate(JNIEnv*, jobject, jint, jint keyCode, jint,
                                                                       jint, jint, jint, jint) {
    try {
        LibraryLockKeys().Toggle(keyCode);
    } catch (...) {
    }
}

JNIEXPORT jint JNICALL Java_zelva_movani_ui_RemoteVideo_getLEDstate(JNIEnv*, jobject) {
    try {
        return LibraryLockKeys().SaveLocal();
    } catch (...) {
        return 0;
    }
}

JNIEXPORT void JNICALL Java_zelva_movani_ui_RemoteVideo_setLEDstate(JNIEnv*, jobject) {
    try {
        LibraryLockKeys().Restore();
    } catch (...) {
    }
}

}  // extern "C"
