// Keys and pointer events sent by the library's keyboard and mouse objects,
// as the simulated console receives them.
#include <gtest/gtest.h>

#include "SimHarness.h"
#include "input/PointerCipherSettings.h"
#include "sim/ConsoleSource.h"
#include "sim/HidUsage.h"

namespace {

// Each value is 32 hex digits, so 16 bytes. The pointer test hands them out through the lookup it
// installs.
constexpr const char* kKey = "000102030405060708090a0b0c0d0e0f";
constexpr const char* kIv = "f0e0d0c0b0a090807060504030201000";

class SimInput : public ::testing::Test {
protected:
    // The console is frozen before the server starts, so that a later difference between two
    // snapshots comes from input and not from its animation. The function returns void because the
    // ASSERT macros leave it with a plain return.
    void Start(sim::SimConfig config = {}) {
        std::string error;
        console_.freeze(true);
        harness_ = std::make_unique<SimHarness>(config, console_, sim::MakeEncoder("yarkon", "", error));
        ASSERT_TRUE(harness_->listening);
        viewer_ = std::make_unique<Viewer>();
        ASSERT_TRUE(viewer_->login(harness_->server.port(), "admin", "demo"));
        viewer_->makeDesktop(320 * 224 * 4);
        // The keyboard and pointer information that follows the login.
        ASSERT_EQ(viewer_->until(53), 53);
    }
    // The viewer goes first, then the server it talks to. The cipher settings are process-wide, so
    // they are put back last, or a lookup installed by one test would still answer in the next.
    void TearDown() override {
        viewer_.reset();
        harness_.reset();
        PointerCipherSettings::Reset();
    }
    // One press and one release, so every call adds two key events to the server's count.
    void Type(uint32_t usage) {
        viewer_->desktop->keyboard->Sendkey(static_cast<int>(usage), 1);
        viewer_->desktop->keyboard->Sendkey(static_cast<int>(usage), 0);
    }

    // Declared before the harness that is given it, so it is destroyed after it.
    sim::ConsoleSource console_{320, 224};
    std::unique_ptr<SimHarness> harness_;
    std::unique_ptr<Viewer> viewer_;
};

TEST_F(SimInput, TypedKeysAppearOnTheConsoleAndEnterMovesThemIntoTheLog) {
    Start();
    // Taken before the first key is sent, as the reference for the check that typing redraws
    // something.
    const sim::Picture before = console_.snapshot().picture;
    auto& kb = *viewer_->desktop->keyboard;
    kb.Sendkey(static_cast<int>(sim::hid::kLeftShift), 1);
    Type(sim::hid::kA + ('h' - 'a'));
    kb.Sendkey(static_cast<int>(sim::hid::kLeftShift), 0);
    Type(sim::hid::kA + ('i' - 'a'));
    Type(sim::hid::k1);
    Type(sim::hid::kSpace);
    // The x is erased by the backspace after it and must leave no trace in the expected "Hi1 OK".
    Type(sim::hid::kA + ('x' - 'a'));
    Type(sim::hid::kBackspace);
    // Caps Lock as the viewer sends it when the lock is off on the host.
    Type(0xFF00 | sim::hid::kCapsLock);
    Type(sim::hid::kA + ('o' - 'a'));
    Type(sim::hid::kA + ('k' - 'a'));
    // Sendkey returns before the server has handled the key, so the result is polled for rather
    // than read once.
    ASSERT_TRUE(Eventually([&] { return console_.typedText() == "Hi1 OK"; })) << console_.typedText();
    EXPECT_NE(console_.snapshot().picture, before) << "typing changed nothing on the screen";
    Type(sim::hid::kEnter);
    ASSERT_TRUE(Eventually([&] { return console_.typedText().empty(); }));
    EXPECT_EQ(console_.lines().back(), "SIM> Hi1 OK");
    // Shift down and up make 2 events and the ten Type calls 20, together 22; Backspace, Caps Lock
    // and Enter count like any other key.
    EXPECT_TRUE(Eventually([&] { return harness_->server.stats().keyEvents == 22; }));
}

struct PointerCase {
    const char* name;
    bool encrypt;
};
// GoogleTest finds this by argument type and prints the name instead of the raw bytes of the
// parameter.
void PrintTo(const PointerCase& c, std::ostream* os) { *os << c.name; }

// SimInput is already a Test, so only the parameter interface is added to it.
class SimPointer : public SimInput, public ::testing::WithParamInterface<PointerCase> {};

TEST_P(SimPointer, PointerEventsMoveTheSimulatedCursor) {
    // Installed before Start so that the key and IV can be found from the login onwards. Names
    // other than these two get no value.
    PointerCipherSettings::Reset([](const char* name) -> std::optional<std::string> {
        if (std::string(name) == PointerCipherSettings::kKeyName) return kKey;
        if (std::string(name) == PointerCipherSettings::kIvName) return kIv;
        return std::nullopt;
    });
    sim::SimConfig config;
    config.encryptPointer = GetParam().encrypt;
    Start(config);
    // Start has already waited for message 53, so the server's choice has reached the mouse object
    // by now.
    EXPECT_EQ(viewer_->desktop->mouse->MouseGetPT().encrypt, GetParam().encrypt ? 1 : 0);
    MouseInfo_t m{};
    m.x = 100;
    m.y = 200;
    m.buttons = 1;
    viewer_->desktop->mouse->MouseAction(m);
    // Waiting for the first event before sending the second ties each count to one MouseAction
    // call.
    ASSERT_TRUE(Eventually([&] { return console_.pointer().events == 1; }));
    // 1023 lies far outside the 320 pixel wide console, which shows that the position is passed on
    // unclipped.
    m.x = 1023;
    m.y = 5;
    m.buttons = 0;
    viewer_->desktop->mouse->MouseAction(m);
    ASSERT_TRUE(Eventually([&] { return console_.pointer().events == 2; }));
    const sim::PointerState p = console_.pointer();
    EXPECT_EQ(p.x, 1023);
    EXPECT_EQ(p.y, 5);
    EXPECT_EQ(p.buttons, 0);
    const sim::SimStats st = harness_->server.stats();
    EXPECT_EQ(st.pointerEvents, 2);
    // An encrypted event counts in both totals, so the pair is 2 and 2 when encrypting and 2 and 0
    // when not.
    EXPECT_EQ(st.encryptedPointerEvents, GetParam().encrypt ? 2 : 0);
    EXPECT_TRUE(harness_->log.contains("pointer 100,200 buttons 1"));
    // In cursor mode 0 every move is reported back with a cursor message.
    ASSERT_EQ(viewer_->until(4), 4);
}

INSTANTIATE_TEST_SUITE_P(Forms, SimPointer,
                         ::testing::Values(PointerCase{"plain", false}, PointerCase{"encrypted", true}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(SimInput, EncryptedEventsWithoutTheCipherSettingsAreDroppedNotGuessed) {
    sim::SimConfig config;
    config.encryptPointer = true;
    Start(config);
    // The viewer was told to encrypt; with no key on either side it sends nothing usable.
    PointerCipherSettings::Reset([](const char*) -> std::optional<std::string> { return std::nullopt; });
    MouseInfo_t m{};
    m.x = 7;
    m.y = 9;
    viewer_->desktop->mouse->MouseAction(m);
    // The absence of an event cannot be waited for, so a fixed pause gives one the time to arrive
    // before the count is read.
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    EXPECT_EQ(console_.pointer().events, 0);
}

}  // namespace
