/*
 * Checks how a lock key's code is passed on or marked, and how Caps, Num and Scroll Lock states
 * are saved, restored and toggled, against a fake in place of the real console or key state. Each
 * test presets the fake and the shared atomic lock words, calls one or more LockKeys methods, then
 * reads both back. The words carry state between calls: Toggle leaves a flag and per-lock bytes
 * that the next MarkKey uses up, and SaveLocal leaves values that Restore uses once. One fixture
 * drives the Console flavor, which works on an LED byte, the other the KeyState flavor, which
 * works on per-key toggle states and synthesized key events.
 */
#include "input/LockKeys.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>

#include "FakeConsoleLeds.h"

using lockkeys::LockKeys;
using platform::LockKeysFlavor;

namespace {

// The lock words at their load values, by shorter names.
struct Words {
    // Stands first so that it is constructed before the references below bind to its members.
    lockkeys::LockKeyState state;
    std::atomic<int>& caps = state.capsLock_status;
    std::atomic<int>& num = state.numLock_status;
    std::atomic<int>& scroll = state.scrollLock_status;
    std::atomic<uint8_t>& ledState = state.linux_LEDstate;
    std::atomic<int>& toggledCaps = state.linux_Caps;
    std::atomic<int>& toggledNum = state.linux_Num;
    std::atomic<int>& toggledScroll = state.linux_Scroll;
    std::atomic<uint8_t>& ledOrig = state.linux_LEDorig;
    std::atomic<int>& capsOrig = state.capsLock_LEDorig;
    std::atomic<int>& numOrig = state.numLock_LEDorig;
    std::atomic<int>& scrollOrig = state.scrollLock_LEDorig;
};

// In the LED byte Scroll Lock is bit 1, Num Lock bit 2 and Caps Lock bit 4, so 6 means Caps and
// Num on. The key codes used are 57 for Caps, 83 for Num and 71 for Scroll.
class ConsoleLocks : public ::testing::Test {
protected:
    Words w;
    FakeConsoleLeds console;
    // Declared last because it is built from the two members above. The tests change both after
    // construction and expect keys to see the change.
    LockKeys keys{w.state, console, LockKeysFlavor::Console};

    // 8 is the idle value of a toggle byte: it contains none of the lock bits 1, 2 and 4. MarkKey
    // has to put all three bytes and the flag back, or the following key would be judged by an old
    // toggle.
    void ExpectTogglesConsumed() {
        EXPECT_EQ(w.toggledCaps, 8);
        EXPECT_EQ(w.toggledNum, 8);
        EXPECT_EQ(w.toggledScroll, 8);
        EXPECT_EQ(w.ledState, 0);
    }
};

struct MarkCase {
    const char* name;
    uint8_t leds;
    bool openFails;
    int presetStatus;  // all three statuses before the key
    int toggled[3];    // caps, num, scroll toggle bytes; the toggles count when any is not 8
    int keyCode;
    int sent;
    int caps, num, scroll;
};

// A lock key that is off goes out with 0xFF00 added, so 57 (0x39) becomes 0xFF39; one that is on
// keeps its plain code. In the row with toggle bytes 3, 5 and 6, 3 lacks bit 4, 5 lacks bit 2 and
// 6 lacks bit 1, so all three locks come out off although the LED byte is 7.
const MarkCase kMarkCases[] = {
    {"NumOnCapsKeyMarked", 2, false, 0, {8, 8, 8}, 57, 0xFF39, 0, 1, 0},
    {"NumOnNumKeyPlain", 2, false, 0, {8, 8, 8}, 83, 83, 0, 1, 0},
    {"ScrollOnScrollKeyPlain", 1, false, 0, {8, 8, 8}, 71, 71, 0, 0, 1},
    {"ScrollOffScrollKeyMarked", 6, false, 1, {8, 8, 8}, 71, 0xFF47, 1, 1, 0},
    {"OtherKeysPassUnchanged", 0, false, 0, {8, 8, 8}, 4, 4, 0, 0, 0},
    // The console is not asked after a toggle: each lock is judged by the
    // byte its own toggle wrote, an untoggled lock counts as off.
    {"ToggleCapsOnNumUntoggled", 2, false, 1, {6, 8, 8}, 83, 0xFF53, 1, 0, 0},
    {"ToggleJudgedByOwnBitOnly", 7, false, 0, {3, 5, 6}, 57, 0xFF39, 0, 0, 0},
    {"NoConsoleKeepsStatusesOn", 0, true, 1, {8, 8, 8}, 57, 57, 1, 1, 1},
    {"NoConsoleKeepsStatusesOff", 0, true, 0, {8, 8, 8}, 83, 0xFF53, 0, 0, 0},
};

// gtest finds this overload by argument type and prints the case name in failure messages instead
// of the raw bytes of the struct.
void PrintTo(const MarkCase& c, std::ostream* os) { *os << c.name; }

class ConsoleMark : public ConsoleLocks, public ::testing::WithParamInterface<MarkCase> {};

TEST_P(ConsoleMark, KeyAndStatuses) {
    const MarkCase& c = GetParam();
    console.leds = c.leds;
    console.openFails = c.openFails;
    // Assigning to an atomic returns the plain value, so the chain stores the same int in all
    // three words.
    w.caps = w.num = w.scroll = c.presetStatus;
    w.toggledCaps = c.toggled[0];
    w.toggledNum = c.toggled[1];
    w.toggledScroll = c.toggled[2];
    bool toggles = c.toggled[0] != 8 || c.toggled[1] != 8 || c.toggled[2] != 8;
    // MarkKey looks at the toggle bytes only while this flag is set, so the test has to raise it
    // by hand when it writes the bytes itself.
    w.ledState = toggles ? 1 : 0;

    EXPECT_EQ(keys.MarkKey(c.keyCode), c.sent);
    EXPECT_EQ(w.caps, c.caps);
    EXPECT_EQ(w.num, c.num);
    EXPECT_EQ(w.scroll, c.scroll);
    ExpectTogglesConsumed();
    EXPECT_TRUE(console.allClosed());
    // After a toggle the console must not even be opened; the bytes alone decide.
    if (toggles) {
        EXPECT_EQ(console.open(), 0);
    }
}

// gtest needs the generated names to be unique and made of letters, digits and underscores, which
// limits what a case may be called.
INSTANTIATE_TEST_SUITE_P(Table, ConsoleMark, ::testing::ValuesIn(kMarkCases),
                         [](const auto& info) { return std::string(info.param.name); });

struct ToggleCase {
    const char* name;
    uint8_t leds;
    bool openFails;
    int keyCode;
    uint8_t ledsAfter;
    int caps, num, scroll;  // toggle bytes afterwards
};

// Toggle flips one bit and stores the whole new LED byte in that lock's own toggle byte. From LEDs
// 2, Caps gives 2 ^ 4 = 6, Num gives 2 ^ 2 = 0 and Scroll gives 2 ^ 1 = 3, while the other two
// bytes stay 8.
const ToggleCase kToggleCases[] = {
    {"CapsOn", 2, false, 57, 6, 6, 8, 8},
    {"NumOff", 2, false, 83, 0, 8, 0, 8},
    {"ScrollOn", 2, false, 71, 3, 8, 8, 3},
    {"LetterChangesNothing", 2, false, 4, 2, 8, 8, 8},
    {"NoConsole", 2, true, 57, 2, 8, 8, 8},
};

void PrintTo(const ToggleCase& c, std::ostream* os) { *os << c.name; }

class ConsoleToggle : public ConsoleLocks, public ::testing::WithParamInterface<ToggleCase> {};

TEST_P(ConsoleToggle, LedsAndToggleBytes) {
    const ToggleCase& c = GetParam();
    console.leds = c.leds;
    console.openFails = c.openFails;
    keys.Toggle(c.keyCode);
    EXPECT_EQ(console.leds, c.ledsAfter);
    // An unchanged LED byte must come from not writing at all, not from writing the same value
    // again.
    EXPECT_EQ(console.ledWrites.size(), c.leds == c.ledsAfter ? 0u : 1u);
    EXPECT_EQ(w.toggledCaps, c.caps);
    EXPECT_EQ(w.toggledNum, c.num);
    EXPECT_EQ(w.toggledScroll, c.scroll);
    EXPECT_EQ(w.ledState, 1) << "set on every path";
    EXPECT_TRUE(console.allClosed());
}

INSTANTIATE_TEST_SUITE_P(Table, ConsoleToggle, ::testing::ValuesIn(kToggleCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(ConsoleLocks, ToggleThenKeyPrintsAndJudgesFromToggles) {
    console.leds = 2;
    w.num = 1;
    // LEDs go from 2 to 6 and the Caps byte becomes 6. The Num byte stays 8, which is why Num Lock
    // is judged off below although its LED is lit.
    keys.Toggle(57);
    ::testing::internal::CaptureStdout();
    int sent = keys.MarkKey(57);
    std::string out = ::testing::internal::GetCapturedStdout();
    EXPECT_EQ(sent, 57);
    EXPECT_EQ(out, "\ncapsLock_status = 1");
    EXPECT_EQ(w.caps, 1);
    EXPECT_EQ(w.num, 0) << "Num Lock was not toggled, so it counts as off";
    ExpectTogglesConsumed();
}

TEST_F(ConsoleLocks, ToggleWithoutConsoleMakesNextKeySeeAllOff) {
    console.openFails = true;
    w.caps = w.num = w.scroll = 1;
    // The flag is raised although no byte could be written, so the next MarkKey finds three idle
    // bytes and clears statuses that were 1. Without the Toggle call a failed open would have left
    // them alone.
    keys.Toggle(57);
    ::testing::internal::CaptureStdout();
    EXPECT_EQ(keys.MarkKey(57), 0xFF39);
    EXPECT_EQ(::testing::internal::GetCapturedStdout(), "\ncapsLock_status = 0");
    EXPECT_EQ(w.num, 0);
    EXPECT_EQ(w.scroll, 0);
}

TEST_F(ConsoleLocks, SaveRestoresOnceAndForgets) {
    console.leds = 5;
    EXPECT_EQ(keys.SaveLocal(), 5);
    EXPECT_EQ(w.ledOrig, 5);
    console.leds = 0;
    keys.Restore();
    EXPECT_EQ(console.leds, 5);
    // 8 marks that nothing is saved, which turns the second Restore into a no-op.
    EXPECT_EQ(w.ledOrig, 8);
    int opens = console.open();
    keys.Restore();
    EXPECT_EQ(console.open(), opens) << "nothing saved: the console is not touched";
    EXPECT_EQ(console.ledWrites.size(), 1u);
    EXPECT_TRUE(console.allClosed());
}

TEST_F(ConsoleLocks, SaveKeepsOnlyLockBitsInResultButWholeByte) {
    // 0x0D is 8 + 4 + 1: the result is masked to the three lock bits, giving 5, while the saved
    // byte keeps the extra bit for Restore.
    console.leds = 0x0D;
    EXPECT_EQ(keys.SaveLocal(), 5);
    EXPECT_EQ(w.ledOrig, 0x0D);
}

TEST_F(ConsoleLocks, SaveWithoutConsoleSavesNothing) {
    console.openFails = true;
    EXPECT_EQ(keys.SaveLocal(), 0);
    EXPECT_EQ(w.ledOrig, 8);
    keys.Restore();
    EXPECT_EQ(console.readWriteOpens, 0);
}

TEST_F(ConsoleLocks, ReadLocalOnlySetsLocksFoundOn) {
    w.caps = 1;
    console.leds = 1;
    keys.ReadLocal();
    EXPECT_EQ(w.caps, 1) << "found off: left as it was";
    EXPECT_EQ(w.num, 0);
    EXPECT_EQ(w.scroll, 1);
    console.leds = 7;
    keys.ReadLocal();
    EXPECT_EQ(w.num, 1);
    EXPECT_TRUE(console.allClosed());
}

class KeyStateLocks : public ::testing::Test {
protected:
    Words w;
    FakeConsoleLeds keysState;
    LockKeys keys{w.state, keysState, LockKeysFlavor::KeyState};

    // Sets the whole word to 1 or 0, that is toggled or not, with no pressed bits.
    void SetToggled(int vk, bool on) { keysState.keyState[vk] = on ? 1 : 0; }
};

TEST_F(KeyStateLocks, SaveReturnsBitsAndRestoreWithoutChangeSynthesizesNothing) {
    SetToggled(platform::kVkCapital, true);
    SetToggled(platform::kVkScroll, true);
    // Caps counts 4 and Scroll 1, the same bit layout as the console flavor returns.
    EXPECT_EQ(keys.SaveLocal(), 5);
    EXPECT_EQ(w.capsOrig, 1);
    EXPECT_EQ(w.numOrig, 0);
    EXPECT_EQ(w.scrollOrig, 1);
    keys.Restore();
    EXPECT_TRUE(keysState.keyEvents.empty());
    // -1 means nothing is saved, distinct from 0, which means saved as off.
    EXPECT_EQ(w.capsOrig, -1);
    EXPECT_EQ(w.numOrig, -1);
    EXPECT_EQ(w.scrollOrig, -1);
}

TEST_F(KeyStateLocks, RestoreTogglesOnlyChangedKeys) {
    SetToggled(platform::kVkCapital, true);
    keys.SaveLocal();
    SetToggled(platform::kVkCapital, false);
    keys.Restore();
    // One press and one release, both for Caps Lock. Num and Scroll still match their saved values
    // and get no events.
    ASSERT_EQ(keysState.keyEvents.size(), 2u);
    EXPECT_EQ(keysState.keyEvents[0].virtualKey, platform::kVkCapital);
    EXPECT_EQ(keysState.keyState[platform::kVkCapital] & 0xFF, 1);
}

TEST_F(KeyStateLocks, ToggleSynthesizesPressAndRelease) {
    keys.Toggle(71);
    ASSERT_EQ(keysState.keyEvents.size(), 2u);
    const auto& down = keysState.keyEvents[0];
    const auto& up = keysState.keyEvents[1];
    EXPECT_EQ(down.virtualKey, platform::kVkScroll);
    EXPECT_EQ(down.scanCode, 0x45);
    EXPECT_EQ(down.flags, 1u);
    // The release carries the press flags plus bit 2, so 1 becomes 3.
    EXPECT_EQ(up.flags, 3u);
    EXPECT_EQ(up.extraInfo, 0u);
    keys.Toggle(4);
    EXPECT_EQ(keysState.keyEvents.size(), 2u);
    EXPECT_EQ(w.ledState, 0) << "the console words are not used";
}

TEST_F(KeyStateLocks, MarkKeyCountsOnlyLowByteOne) {
    SetToggled(platform::kVkNumLock, true);
    // Pressed and toggled: the low byte is 0x81, not 1.
    keysState.keyState[platform::kVkCapital] = static_cast<short>(0xFF81);
    // Num Lock's low byte is exactly 1, so its code stays plain. Caps Lock's 0x81 is not 1, so it
    // counts as off here and its code is marked.
    EXPECT_EQ(keys.MarkKey(83), 83);
    EXPECT_EQ(keys.MarkKey(57), 0xFF39);
    EXPECT_EQ(w.toggledCaps, 8);
    // At start any nonzero low byte counts as on.
    keys.ReadLocal();
    EXPECT_EQ(w.caps, 1);
}

}  // namespace
