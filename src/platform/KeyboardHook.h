// The Windows keyboard capture hook: while filtering is on, either Windows
// logo key is swallowed and reported to the host instead. The Linux build has
// no hook: the loop returns at once.
#pragma once
#include <cstdint>

namespace platform {

// What the hook needs from the rest of the library.
class KeyCaptureHost {
public:
    virtual ~KeyCaptureHost() = default;
    virtual bool filtering() = 0;         // swallow the logo keys now
    virtual bool looping() = 0;           // keep the message loop running
    virtual void genKeyEvent(int down) = 0;  // host "genKeyEvent"(0, down)
};

// The window-system calls behind the hook, so that tests can play the system.
class HookApi {
public:
    using Proc = intptr_t (*)(int code, uintptr_t message, intptr_t event);
    virtual ~HookApi() = default;
    virtual void* Install(Proc proc) = 0;  // SetWindowsHookExW(WH_KEYBOARD_LL, ...)
    virtual unsigned long LastError() = 0;
    virtual int NextMessage() = 0;          // > 0 a message, 0 quit, -1 failure
    virtual void TranslateAndDispatch() = 0;
    virtual intptr_t CallNext(void* hook, int code, uintptr_t message, intptr_t event) = 0;
    virtual bool Remove(void* hook) = 0;
};

void SetKeyCaptureHost(KeyCaptureHost* host);
// Installs a substitute (null: the real system calls); returns the previous one.
HookApi* SetHookApi(HookApi* api);

// Installs the hook and runs the message loop until `looping` turns false
// (Windows; blocks). Linux: returns at once.
void CatchLoop();
// Removes an installed hook (destory).
void RemoveKeyboardHook();

}  // namespace platform
