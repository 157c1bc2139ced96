/*
 * Captures the left and right Windows keys with a low-level keyboard hook and reports them to a
 * host instead of the system. CatchLoop installs the hook and then pumps messages on the same
 * thread, which Windows needs in order to call catchKeyProc. The callback finds its host, API and
 * hook handle in atomics, while installing and removing are serialized by one mutex.
 * SetKeyCaptureHost has to run before CatchLoop, whose loop otherwise ends at once.
 */
#include "platform/KeyboardHook.h"

#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>

#include <atomic>
#include <cstdio>
#include <mutex>

namespace platform {

namespace {

constexpr unsigned kLeftWindows = 0x5B;
constexpr unsigned kRightWindows = 0x5C;

class SystemHookApi final : public HookApi {
public:
    void* Install(Proc proc) override {
        return SetWindowsHookExW(WH_KEYBOARD_LL, reinterpret_cast<HOOKPROC>(proc), GetModuleHandleW(nullptr), 0);
    }
    unsigned long LastError() override { return GetLastError(); }
    int NextMessage() override {
        // GetMessageW has three outcomes: -1 for an error, 0 for WM_QUIT and nonzero for a
        // message.
        BOOL rc = GetMessageW(&msg_, nullptr, WM_KEYFIRST, WM_KEYLAST);
        return rc == -1 ? -1 : rc != 0 ? 1 : 0;
    }
    void TranslateAndDispatch() override {
        TranslateMessage(&msg_);
        DispatchMessageW(&msg_);
    }
    intptr_t CallNext(void* hook, int code, uintptr_t message, intptr_t event) override {
        return CallNextHookEx(static_cast<HHOOK>(hook), code, static_cast<WPARAM>(message),
                              static_cast<LPARAM>(event));
    }
    bool Remove(void* hook) override { return UnhookWindowsHookEx(static_cast<HHOOK>(hook)) != 0; }

private:
    MSG msg_{};
};

SystemHookApi g_system;
std::atomic<HookApi*> g_api{&g_system};
std::atomic<KeyCaptureHost*> g_host{nullptr};
// The installed hook; kept after removal, as the handle of the last one.
std::atomic<void*> keyHook{nullptr};
std::atomic<bool> g_installed{false};
std::mutex g_installLock;

intptr_t catchKeyProc(int code, uintptr_t message, intptr_t event) {
    KeyCaptureHost* host = g_host.load();
    const auto* key = reinterpret_cast<const KBDLLHOOKSTRUCT*>(event);
    // A negative code must be passed on unprocessed, as the hook contract demands, so it is tested
    // before the event is used.
    if (code >= 0 && host != nullptr && host->filtering() && key != nullptr &&
        (key->vkCode == kLeftWindows || key->vkCode == kRightWindows)) {
        if (message == WM_KEYDOWN) {
            host->genKeyEvent(1);
        } else if (message == WM_KEYUP) {
            host->genKeyEvent(0);
        }
        // The system-key forms (Alt held) are swallowed without a callback.
        return 1;
    }
    // Everything not captured goes down the hook chain, so other hooks and the system still see
    // it.
    return g_api.load()->CallNext(keyHook.load(), code, message, event);
}

}  // namespace

void SetKeyCaptureHost(KeyCaptureHost* host) { g_host = host; }

// Returns the previous API so that a caller can put it back; null selects the system one.
HookApi* SetHookApi(HookApi* api) { return g_api.exchange(api != nullptr ? api : &g_system); }

void CatchLoop() {
    HookApi* api = g_api.load();
    {
        // One hook at a time: while one is installed, a second loop returns
        // at once instead of installing another over the first's handle,
        // which would stay installed after the removal.
        std::lock_guard<std::mutex> guard(g_installLock);
        if (g_installed) return;
        void* hook = api->Install(&catchKeyProc);
        if (hook == nullptr) {
            std::printf("Keyboard hook error: %lu\n", api->LastError());
            std::fflush(stdout);
            return;
        }
        keyHook = hook;
        g_installed = true;
    }
    // The host is read once here, so it must outlive the loop. When the loop ends, g_installed
    // stays set until RemoveKeyboardHook runs.
    KeyCaptureHost* host = g_host.load();
    while (host != nullptr && host->looping()) {
        if (api->NextMessage() != -1) api->TranslateAndDispatch();
    }
}

void RemoveKeyboardHook() {
    std::lock_guard<std::mutex> guard(g_installLock);
    // The exchange makes a repeated call, or one without an installed hook, do nothing.
    if (g_installed.exchange(false)) g_api.load()->Remove(keyHook.load());
}

}  // namespace platform
