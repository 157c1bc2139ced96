/*
 * Checks how a remote client's keysyms and pointer masks become key usages, buttons and wheel
 * steps at the console. Recorder stands in for the console and writes each call down as a short
 * text, so a test compares whole sequences. ClientInput remembers held keys and the last pointer
 * mask between calls, so the order of events is part of what is tested, and a fresh pair is made
 * for each test or table row.
 */
#include "bridge/Input.h"

#include <gtest/gtest.h>
#include <rfb/keysym.h>

#include <string>
#include <vector>

namespace {

struct Recorder : bridge::ConsoleInput {
    void Key(int usage, bool down) override { log.push_back((down ? "+" : "-") + std::to_string(usage)); }
    // Written as position, buttons, wheel: "p5,5,1,-1" is button 1 held at 5, 5 with one wheel
    // step away from the user.
    void Pointer(int x, int y, int buttons, int wheel) override {
        log.push_back("p" + std::to_string(x) + "," + std::to_string(y) + "," + std::to_string(buttons) + "," +
                      std::to_string(wheel));
    }
    std::vector<std::string> log;
};

using Log = std::vector<std::string>;

TEST(ClientInput, PressesAndReleasesAreMatched) {
    Recorder r;
    bridge::ClientInput in(r);
    in.KeyEvent(false, XK_a);        // never pressed: dropped
    in.KeyEvent(true, XK_Shift_L);
    // XK_A and XK_a are the same key, usage 4. The release below comes as XK_a because Shift went
    // up first, and it must still match this press; matching by keysym would leave the key stuck.
    in.KeyEvent(true, XK_A);
    in.KeyEvent(true, XK_A);         // auto-repeat goes through
    in.KeyEvent(false, XK_Shift_L);
    in.KeyEvent(false, XK_a);        // the same key released without Shift
    in.KeyEvent(false, XK_a);        // released twice: the second is dropped
    in.KeyEvent(true, XK_eacute);    // no such key
    in.KeyEvent(false, XK_eacute);
    EXPECT_EQ(r.log, (Log{"+225", "+4", "+4", "-225", "-4"}));
    EXPECT_TRUE(in.held().empty());
}

TEST(ClientInput, ALeavingClientReleasesWhatItHolds) {
    Recorder r;
    bridge::ClientInput in(r);
    in.KeyEvent(true, XK_Control_L);
    in.KeyEvent(true, XK_Alt_L);
    in.KeyEvent(true, XK_Delete);
    in.KeyEvent(false, XK_Delete);
    // Drops the presses from the log so that what follows shows the releases alone.
    r.log.clear();
    in.ReleaseAll();
    // Last pressed, first released: Alt (226) goes before Control (224). Delete was already up and
    // does not appear.
    EXPECT_EQ(r.log, (Log{"-226", "-224"}));
    r.log.clear();
    in.ReleaseAll();
    // A release that arrives after ReleaseAll finds nothing held and is dropped.
    in.KeyEvent(false, XK_Control_L);
    EXPECT_TRUE(r.log.empty());
}

struct PointerCase {
    const char* what;
    std::vector<std::array<int, 3>> events;  // mask, x, y
    Log want;
};

TEST(ClientInput, PointerMasksBecomeButtonsAndWheelSteps) {
    // Mask bits 8 and 16 turn into wheel steps and are taken out of the buttons: mask 9 after mask
    // 1 gives buttons 1 and wheel -1. A step needs the bit to be newly set, so a repeated 8 gives
    // wheel 0. Positions are clamped to the last pixel, 639, 479.
    const PointerCase cases[] = {
        {"move and click", {{0, 10, 20}, {1, 10, 20}, {0, 10, 20}}, {"p10,20,0,0", "p10,20,1,0", "p10,20,0,0"}},
        {"middle and right", {{2, 1, 1}, {6, 1, 1}, {0, 1, 1}}, {"p1,1,2,0", "p1,1,6,0", "p1,1,0,0"}},
        // Button 4 away from the user (the host's -1), 5 towards; each counts on its press.
        {"wheel", {{8, 5, 5}, {0, 5, 5}, {16, 5, 5}, {0, 5, 5}}, {"p5,5,0,-1", "p5,5,0,0", "p5,5,0,1", "p5,5,0,0"}},
        {"wheel held while moving", {{8, 5, 5}, {8, 6, 6}}, {"p5,5,0,-1", "p6,6,0,0"}},
        {"wheel with a button held", {{1, 5, 5}, {9, 5, 5}, {1, 5, 5}}, {"p5,5,1,0", "p5,5,1,-1", "p5,5,1,0"}},
        // Buttons 6 and 7 (sideways) pass as mask bits.
        {"sideways", {{32, 5, 5}, {0, 5, 5}, {64, 5, 5}}, {"p5,5,32,0", "p5,5,0,0", "p5,5,64,0"}},
        {"clamped", {{0, 9999, 9999}, {0, -5, -7}}, {"p639,479,0,0", "p0,0,0,0"}},
    };
    for (const PointerCase& c : cases) {
        Recorder r;
        bridge::ClientInput in(r);
        for (const auto& e : c.events) in.PointerEvent(e[0], e[1], e[2], 640, 480);
        EXPECT_EQ(r.log, c.want) << c.what;
    }
}

TEST(ClientInput, NoPointerEventBeforeTheScreenHasASize) {
    Recorder r;
    bridge::ClientInput in(r);
    // With a size of 0 x 0 there is no range to clamp into, so nothing is sent, yet the mask is
    // remembered.
    in.PointerEvent(8, 1, 1, 0, 0);
    EXPECT_TRUE(r.log.empty());
    // The press was seen: holding the button on gives no second step.
    in.PointerEvent(8, 1, 1, 640, 480);
    EXPECT_EQ(r.log, (Log{"p1,1,0,0"}));
}

}  // namespace
