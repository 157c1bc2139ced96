#include "platform/KeyboardHook.h"

namespace platform {
void SetKeyCaptureHost(KeyCaptureHost*) {}
HookApi* SetHookApi(HookApi*) { return nullptr; }
void CatchLoop() {}
void RemoveKeyboardHook() {}
}  // namespace platform
