// The keysym table against the USB HID usage tables (Keyboard/Keypad page),
// key by key for a 104-key US keyboard.
#include "bridge/KeyMap.h"

#include <gtest/gtest.h>
#include <rfb/keysym.h>

#include <set>

namespace {

struct Case {
    uint32_t keysym;
    int usage;
    const char* key;
};

const Case kCases[] = {
    // Letters, both cases on the same key.
    {XK_a, 0x04, "a"}, {XK_A, 0x04, "A"}, {XK_m, 0x10, "m"}, {XK_z, 0x1D, "z"}, {XK_Z, 0x1D, "Z"},
    // Digits and the symbols Shift makes of them.
    {XK_1, 0x1E, "1"}, {XK_exclam, 0x1E, "!"}, {XK_2, 0x1F, "2"}, {XK_at, 0x1F, "@"}, {XK_3, 0x20, "3"},
    {XK_numbersign, 0x20, "#"}, {XK_4, 0x21, "4"}, {XK_dollar, 0x21, "$"}, {XK_5, 0x22, "5"},
    {XK_percent, 0x22, "%"}, {XK_6, 0x23, "6"}, {XK_asciicircum, 0x23, "^"}, {XK_7, 0x24, "7"},
    {XK_ampersand, 0x24, "&"}, {XK_8, 0x25, "8"}, {XK_asterisk, 0x25, "*"}, {XK_9, 0x26, "9"},
    {XK_parenleft, 0x26, "("}, {XK_0, 0x27, "0"}, {XK_parenright, 0x27, ")"},
    // The rest of the main block.
    {XK_Return, 0x28, "Enter"}, {XK_Escape, 0x29, "Escape"}, {XK_BackSpace, 0x2A, "Backspace"},
    {XK_Tab, 0x2B, "Tab"}, {XK_ISO_Left_Tab, 0x2B, "Shift+Tab"}, {XK_space, 0x2C, "Space"},
    {XK_minus, 0x2D, "-"}, {XK_underscore, 0x2D, "_"}, {XK_equal, 0x2E, "="}, {XK_plus, 0x2E, "+"},
    {XK_bracketleft, 0x2F, "["}, {XK_braceleft, 0x2F, "{"}, {XK_bracketright, 0x30, "]"},
    {XK_braceright, 0x30, "}"}, {XK_backslash, 0x31, "\\"}, {XK_bar, 0x31, "|"}, {XK_semicolon, 0x33, ";"},
    {XK_colon, 0x33, ":"}, {XK_apostrophe, 0x34, "'"}, {XK_quotedbl, 0x34, "\""}, {XK_grave, 0x35, "`"},
    {XK_asciitilde, 0x35, "~"}, {XK_comma, 0x36, ","}, {XK_less, 0x36, "<"}, {XK_period, 0x37, "."},
    {XK_greater, 0x37, ">"}, {XK_slash, 0x38, "/"}, {XK_question, 0x38, "?"},
    // Locks.
    {XK_Caps_Lock, 0x39, "Caps Lock"}, {XK_Scroll_Lock, 0x47, "Scroll Lock"}, {XK_Num_Lock, 0x53, "Num Lock"},
    // Function keys.
    {XK_F1, 0x3A, "F1"}, {XK_F2, 0x3B, "F2"}, {XK_F5, 0x3E, "F5"}, {XK_F10, 0x43, "F10"}, {XK_F11, 0x44, "F11"},
    {XK_F12, 0x45, "F12"}, {XK_F13, 0x68, "F13"}, {XK_F24, 0x73, "F24"},
    // System keys.
    {XK_Print, 0x46, "Print Screen"}, {XK_Sys_Req, 0x46, "Alt+Print Screen"}, {XK_Pause, 0x48, "Pause"},
    {XK_Break, 0x48, "Ctrl+Pause"}, {XK_Menu, 0x65, "Menu"},
    // Navigation block.
    {XK_Insert, 0x49, "Insert"}, {XK_Home, 0x4A, "Home"}, {XK_Page_Up, 0x4B, "Page Up"},
    {XK_Delete, 0x4C, "Delete"}, {XK_End, 0x4D, "End"}, {XK_Page_Down, 0x4E, "Page Down"},
    {XK_Right, 0x4F, "Right"}, {XK_Left, 0x50, "Left"}, {XK_Down, 0x51, "Down"}, {XK_Up, 0x52, "Up"},
    // Keypad, Num Lock on.
    {XK_KP_Divide, 0x54, "KP /"}, {XK_KP_Multiply, 0x55, "KP *"}, {XK_KP_Subtract, 0x56, "KP -"},
    {XK_KP_Add, 0x57, "KP +"}, {XK_KP_Enter, 0x58, "KP Enter"}, {XK_KP_1, 0x59, "KP 1"}, {XK_KP_2, 0x5A, "KP 2"},
    {XK_KP_3, 0x5B, "KP 3"}, {XK_KP_4, 0x5C, "KP 4"}, {XK_KP_5, 0x5D, "KP 5"}, {XK_KP_6, 0x5E, "KP 6"},
    {XK_KP_7, 0x5F, "KP 7"}, {XK_KP_8, 0x60, "KP 8"}, {XK_KP_9, 0x61, "KP 9"}, {XK_KP_0, 0x62, "KP 0"},
    {XK_KP_Decimal, 0x63, "KP ."}, {XK_KP_Equal, 0x67, "KP ="}, {XK_KP_Separator, 0x85, "KP ,"},
    // Keypad, Num Lock off: the same keys.
    {XK_KP_End, 0x59, "KP End"}, {XK_KP_Down, 0x5A, "KP Down"}, {XK_KP_Page_Down, 0x5B, "KP PgDn"},
    {XK_KP_Left, 0x5C, "KP Left"}, {XK_KP_Begin, 0x5D, "KP Begin"}, {XK_KP_Right, 0x5E, "KP Right"},
    {XK_KP_Home, 0x5F, "KP Home"}, {XK_KP_Up, 0x60, "KP Up"}, {XK_KP_Page_Up, 0x61, "KP PgUp"},
    {XK_KP_Insert, 0x62, "KP Ins"}, {XK_KP_Delete, 0x63, "KP Del"},
    // Modifiers, left and right.
    {XK_Control_L, 0xE0, "Left Ctrl"}, {XK_Shift_L, 0xE1, "Left Shift"}, {XK_Alt_L, 0xE2, "Left Alt"},
    {XK_Super_L, 0xE3, "Left Super"}, {XK_Meta_L, 0xE3, "Left Meta"}, {XK_Control_R, 0xE4, "Right Ctrl"},
    {XK_Shift_R, 0xE5, "Right Shift"}, {XK_Alt_R, 0xE6, "Right Alt"}, {XK_ISO_Level3_Shift, 0xE6, "AltGr"},
    {XK_Super_R, 0xE7, "Right Super"}, {XK_Meta_R, 0xE7, "Right Meta"},
    // Keys a US keyboard has not: nothing is sent.
    {XK_eacute, 0, "e acute"}, {XK_EuroSign, 0, "Euro"}, {XK_Hyper_L, 0, "Hyper"}, {0, 0, "NoSymbol"},
    {0x1000041, 0, "Unicode A"}, {0xFFFFFFFF, 0, "out of range"},
};

TEST(KeyMap, EveryKeyOfAUsKeyboardHasItsUsage) {
    for (const Case& c : kCases) EXPECT_EQ(bridge::UsageOfKeysym(c.keysym), c.usage) << c.key;
}

TEST(KeyMap, TheTableIsSortedWithoutDuplicatesAndCoversThe104Keys) {
    int n = 0;
    const bridge::KeysymUsage* t = bridge::KeysymTable(n);
    std::set<int> usages;
    for (int i = 0; i < n; ++i) {
        if (i > 0) {
            EXPECT_LT(t[i - 1].keysym, t[i].keysym) << i;
        }
        EXPECT_NE(t[i].usage, 0);
        usages.insert(t[i].usage);
    }
    // 104 keys: letters 26, digits 10, the main block's 11 symbols, Enter,
    // Escape, Backspace, Tab, Space, 3 locks, F1-F12, Print Screen, Pause, 6
    // navigation and 4 arrow keys, 17 keypad keys, 8 modifiers, Menu.
    std::set<int> want;
    for (int u = 0x04; u <= 0x27; ++u) want.insert(u);
    for (int u = 0x28; u <= 0x38; ++u) {
        if (u != 0x32) want.insert(u);  // 0x32 is the non-US # key
    }
    for (int u = 0x39; u <= 0x63; ++u) want.insert(u);
    want.insert(0x65);
    for (int u = 0xE0; u <= 0xE7; ++u) want.insert(u);
    EXPECT_EQ(want.size(), 104u);
    for (int u : want) EXPECT_TRUE(usages.count(u)) << std::hex << u;
}

}  // namespace
