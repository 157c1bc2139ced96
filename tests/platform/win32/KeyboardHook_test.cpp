/*
 * Drives the keyboard hook loop with a scripted replacement for the Windows hook calls. CatchLoop
 * installs its procedure through the HookApi set beforehand and then waits for messages; each wait
 * feeds one scripted key to that procedure and records whether it was swallowed. A TestHost tells
 * the hook whether to filter and the loop whether to go on, and collects the reported key events.
 * Both objects live in the test, so they are detached again before it ends.
 */
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>

#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/KeyboardHook.h"

namespace {

struct Key {
    uintptr_t message;
    DWORD vk;
};

// Plays the window system: each message the loop waits for first passes one
// key event through the installed hook procedure, as the system does.
class ScriptedSystem : public platform::HookApi {
public:
    explicit ScriptedSystem(std::vector<Key> keys) : keys_(std::move(keys)) {}
    void* Install(Proc p) override {
        proc_ = p;
        if (refuse) return nullptr;
        ++installs;
        // The value only has to be non-null: CallNext and Remove ignore the handle they are given.
        return reinterpret_cast<void*>(0x1234);
    }
    unsigned long LastError() override { return 5; }
    int NextMessage() override {
        // Counted before the check for remaining keys, so a wait that finds none counts as well.
        ++waits;
        if (next_ >= keys_.size()) return 0;
        KBDLLHOOKSTRUCT event{};
        event.vkCode = keys_[next_].vk;
        // A key counts as swallowed only if the procedure returned 1 and did not pass the event
        // on. The procedure is the left operand of &&, so CallNext has already set passedLast_
        // when the flag is read.
        swallowed.push_back(proc_(HC_ACTION, keys_[next_].message, reinterpret_cast<intptr_t>(&event)) == 1 &&
                            !passedLast_);
        passedLast_ = false;
        ++next_;
        // Receives the number of keys handled so far, starting at 1, and runs before the loop
        // regains control, so a test can clear host.loop in time to end after this very message.
        if (afterKey) afterKey(next_);
        return 1;
    }
    void TranslateAndDispatch() override {}
    intptr_t CallNext(void*, int, uintptr_t, intptr_t) override {
        passedLast_ = true;
        return 0;
    }
    bool Remove(void*) override {
        ++removed;
        return true;
    }

    bool refuse = false;
    int installs = 0;
    int waits = 0;
    int removed = 0;
    std::vector<bool> swallowed;
    std::function<void(size_t)> afterKey;

private:
    std::vector<Key> keys_;
    size_t next_ = 0;
    Proc proc_ = nullptr;
    bool passedLast_ = false;
};

class TestHost : public platform::KeyCaptureHost {
public:
    bool filtering() override { return filter; }
    bool looping() override { return loop; }
    void genKeyEvent(int down) override { events.push_back(down); }
    bool filter = true;
    bool loop = true;
    std::vector<int> events;
};

struct HookFixture : ::testing::Test {
    // The hook is removed while the scripted API is still set; after SetHookApi(previous) the
    // removal would go to the wrong API and removed would stay 0.
    void Run(ScriptedSystem& system, TestHost& host) {
        platform::SetKeyCaptureHost(&host);
        platform::HookApi* previous = platform::SetHookApi(&system);
        platform::CatchLoop();
        platform::RemoveKeyboardHook();
        platform::SetHookApi(previous);
        platform::SetKeyCaptureHost(nullptr);
    }
};

}  // namespace

TEST_F(HookFixture, WhatTheHookSwallowsAndReports) {
    struct Case {
        const char* name;
        bool filter;
        std::vector<Key> keys;
        std::vector<bool> swallowed;
        std::vector<int> events;
    };
    // In the last row both messages are swallowed but no event is reported: a logo key is held
    // back in its system-key form too, while only WM_KEYDOWN and WM_KEYUP give the host a 1 or a
    // 0.
    const std::vector<Case> cases = {
        {"left logo key while filtering", true, {{WM_KEYDOWN, VK_LWIN}, {WM_KEYUP, VK_LWIN}}, {true, true}, {1, 0}},
        {"right logo key while filtering", true, {{WM_KEYDOWN, VK_RWIN}, {WM_KEYUP, VK_RWIN}}, {true, true}, {1, 0}},
        {"logo keys while not filtering", false, {{WM_KEYDOWN, VK_LWIN}, {WM_KEYUP, VK_LWIN}}, {false, false}, {}},
        {"the letter A", true, {{WM_KEYDOWN, 'A'}, {WM_KEYUP, 'A'}}, {false, false}, {}},
        {"system-key forms with Alt held", true, {{WM_SYSKEYDOWN, VK_LWIN}, {WM_SYSKEYUP, VK_RWIN}}, {true, true}, {}},
    };
    for (const Case& c : cases) {
        ScriptedSystem system(c.keys);
        TestHost host;
        host.filter = c.filter;
        system.afterKey = [&](size_t n) {
            if (n == c.keys.size()) host.loop = false;
        };
        Run(system, host);
        EXPECT_EQ(system.swallowed, c.swallowed) << c.name;
        EXPECT_EQ(host.events, c.events) << c.name;
        EXPECT_EQ(system.removed, 1) << c.name;
    }
}

TEST_F(HookFixture, StopEndsTheLoopAfterTheNextMessage) {
    ScriptedSystem system({{WM_KEYDOWN, 'A'}, {WM_KEYUP, 'A'}, {WM_KEYDOWN, 'B'}});
    TestHost host;
    // Stopped while waiting for the first message: the loop still handles it,
    // then ends without waiting again.
    system.afterKey = [&](size_t n) {
        if (n == 1) host.loop = false;
    };
    Run(system, host);
    EXPECT_EQ(system.waits, 1);
}

TEST_F(HookFixture, RefusedInstallationEndsAtOnce) {
    ScriptedSystem system({{WM_KEYDOWN, 'A'}});
    system.refuse = true;
    TestHost host;
    testing::internal::CaptureStdout();
    Run(system, host);
    // The 5 comes from LastError() of the scripted system.
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "Keyboard hook error: 5\n");
    EXPECT_EQ(system.waits, 0);
    // Run still calls RemoveKeyboardHook, which must not pass on a removal when no hook was
    // installed.
    EXPECT_EQ(system.removed, 0);
}

// A second loop while the first one's hook is installed installs no other
// over its handle: the one removal (as on destroy) leaves no hook behind, and
// a loop after it installs afresh.
TEST_F(HookFixture, SecondLoopWhileHookedInstallsNoOther) {
    ScriptedSystem system({});
    TestHost host;
    host.loop = false;  // each loop returns once its hook is in
    platform::SetKeyCaptureHost(&host);
    // Run is not used here because it removes the hook after a single loop, and this test needs
    // two loops in between.
    platform::HookApi* previous = platform::SetHookApi(&system);
    platform::CatchLoop();
    platform::CatchLoop();
    EXPECT_EQ(system.installs, 1);
    platform::RemoveKeyboardHook();
    EXPECT_EQ(system.removed, 1);
    EXPECT_EQ(system.installs - system.removed, 0) << "a hook is left installed";
    // The first removal must also forget the handle; otherwise this call would remove it again and
    // the next loop would take the hook for installed.
    platform::RemoveKeyboardHook();
    EXPECT_EQ(system.removed, 1) << "removed twice";
    platform::CatchLoop();
    EXPECT_EQ(system.installs, 2);
    platform::RemoveKeyboardHook();
    EXPECT_EQ(system.removed, 2);
    platform::SetHookApi(previous);
    platform::SetKeyCaptureHost(nullptr);
}
