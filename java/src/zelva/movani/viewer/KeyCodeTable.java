package zelva.movani.viewer;

import java.awt.event.KeyEvent;

/**
 * Java key codes to USB HID keyboard usages: the controller takes every key in
 * HID numbering. A row with a location matches only a key of that location
 * (left or right modifier, keypad); a row with location 0 matches any.
 */
public final class KeyCodeTable {
    private KeyCodeTable() {}

    static final int ANY = KeyEvent.KEY_LOCATION_UNKNOWN;
    static final int LEFT = KeyEvent.KEY_LOCATION_LEFT;
    static final int RIGHT = KeyEvent.KEY_LOCATION_RIGHT;
    static final int PAD = KeyEvent.KEY_LOCATION_NUMPAD;

    /** Rows of {Java key code, key location, HID usage}. */
    static final int[][] ROWS = {
        // letters and digits
        {KeyEvent.VK_A, ANY, 0x04}, {KeyEvent.VK_B, ANY, 0x05}, {KeyEvent.VK_C, ANY, 0x06}, {KeyEvent.VK_D, ANY, 0x07},
        {KeyEvent.VK_E, ANY, 0x08}, {KeyEvent.VK_F, ANY, 0x09}, {KeyEvent.VK_G, ANY, 0x0A}, {KeyEvent.VK_H, ANY, 0x0B},
        {KeyEvent.VK_I, ANY, 0x0C}, {KeyEvent.VK_J, ANY, 0x0D}, {KeyEvent.VK_K, ANY, 0x0E}, {KeyEvent.VK_L, ANY, 0x0F},
        {KeyEvent.VK_M, ANY, 0x10}, {KeyEvent.VK_N, ANY, 0x11}, {KeyEvent.VK_O, ANY, 0x12}, {KeyEvent.VK_P, ANY, 0x13},
        {KeyEvent.VK_Q, ANY, 0x14}, {KeyEvent.VK_R, ANY, 0x15}, {KeyEvent.VK_S, ANY, 0x16}, {KeyEvent.VK_T, ANY, 0x17},
        {KeyEvent.VK_U, ANY, 0x18}, {KeyEvent.VK_V, ANY, 0x19}, {KeyEvent.VK_W, ANY, 0x1A}, {KeyEvent.VK_X, ANY, 0x1B},
        {KeyEvent.VK_Y, ANY, 0x1C}, {KeyEvent.VK_Z, ANY, 0x1D},
        {KeyEvent.VK_1, ANY, 0x1E}, {KeyEvent.VK_2, ANY, 0x1F}, {KeyEvent.VK_3, ANY, 0x20}, {KeyEvent.VK_4, ANY, 0x21},
        {KeyEvent.VK_5, ANY, 0x22}, {KeyEvent.VK_6, ANY, 0x23}, {KeyEvent.VK_7, ANY, 0x24}, {KeyEvent.VK_8, ANY, 0x25},
        {KeyEvent.VK_9, ANY, 0x26}, {KeyEvent.VK_0, ANY, 0x27},
        // keypad Enter before the main one: the first matching row wins
        {KeyEvent.VK_ENTER, PAD, 0x58},
        {KeyEvent.VK_ENTER, ANY, 0x28}, {KeyEvent.VK_ESCAPE, ANY, 0x29}, {KeyEvent.VK_BACK_SPACE, ANY, 0x2A},
        {KeyEvent.VK_TAB, ANY, 0x2B}, {KeyEvent.VK_SPACE, ANY, 0x2C}, {KeyEvent.VK_MINUS, ANY, 0x2D},
        {KeyEvent.VK_EQUALS, ANY, 0x2E}, {KeyEvent.VK_OPEN_BRACKET, ANY, 0x2F}, {KeyEvent.VK_CLOSE_BRACKET, ANY, 0x30},
        {KeyEvent.VK_BACK_SLASH, ANY, 0x31}, {KeyEvent.VK_SEMICOLON, ANY, 0x33}, {KeyEvent.VK_QUOTE, ANY, 0x34},
        {KeyEvent.VK_BACK_QUOTE, ANY, 0x35}, {KeyEvent.VK_DEAD_GRAVE, ANY, 0x35}, {KeyEvent.VK_COMMA, ANY, 0x36},
        {KeyEvent.VK_PERIOD, ANY, 0x37}, {KeyEvent.VK_SLASH, ANY, 0x38},
        // lock keys
        {KeyEvent.VK_CAPS_LOCK, ANY, 0x39}, {KeyEvent.VK_SCROLL_LOCK, ANY, 0x47}, {KeyEvent.VK_NUM_LOCK, ANY, 0x53},
        // function keys
        {KeyEvent.VK_F1, ANY, 0x3A}, {KeyEvent.VK_F2, ANY, 0x3B}, {KeyEvent.VK_F3, ANY, 0x3C}, {KeyEvent.VK_F4, ANY, 0x3D},
        {KeyEvent.VK_F5, ANY, 0x3E}, {KeyEvent.VK_F6, ANY, 0x3F}, {KeyEvent.VK_F7, ANY, 0x40}, {KeyEvent.VK_F8, ANY, 0x41},
        {KeyEvent.VK_F9, ANY, 0x42}, {KeyEvent.VK_F10, ANY, 0x43}, {KeyEvent.VK_F11, ANY, 0x44}, {KeyEvent.VK_F12, ANY, 0x45},
        {KeyEvent.VK_F13, ANY, 0x68}, {KeyEvent.VK_F14, ANY, 0x69}, {KeyEvent.VK_F15, ANY, 0x6A}, {KeyEvent.VK_F16, ANY, 0x6B},
        {KeyEvent.VK_F17, ANY, 0x6C}, {KeyEvent.VK_F18, ANY, 0x6D}, {KeyEvent.VK_F19, ANY, 0x6E}, {KeyEvent.VK_F20, ANY, 0x6F},
        {KeyEvent.VK_F21, ANY, 0x70}, {KeyEvent.VK_F22, ANY, 0x71}, {KeyEvent.VK_F23, ANY, 0x72}, {KeyEvent.VK_F24, ANY, 0x73},
        {KeyEvent.VK_PRINTSCREEN, ANY, 0x46}, {KeyEvent.VK_PAUSE, ANY, 0x48},
        // the keypad with Num Lock off reports navigation codes at the keypad location
        {KeyEvent.VK_INSERT, PAD, 0x62}, {KeyEvent.VK_DELETE, PAD, 0x63}, {KeyEvent.VK_HOME, PAD, 0x5F},
        {KeyEvent.VK_END, PAD, 0x59}, {KeyEvent.VK_PAGE_UP, PAD, 0x61}, {KeyEvent.VK_PAGE_DOWN, PAD, 0x5B},
        {KeyEvent.VK_UP, PAD, 0x60}, {KeyEvent.VK_DOWN, PAD, 0x5A}, {KeyEvent.VK_LEFT, PAD, 0x5C},
        {KeyEvent.VK_RIGHT, PAD, 0x5E}, {KeyEvent.VK_CLEAR, PAD, 0x5D}, {KeyEvent.VK_BEGIN, PAD, 0x5D},
        // navigation block
        {KeyEvent.VK_INSERT, ANY, 0x49}, {KeyEvent.VK_HOME, ANY, 0x4A}, {KeyEvent.VK_PAGE_UP, ANY, 0x4B},
        {KeyEvent.VK_DELETE, ANY, 0x4C}, {KeyEvent.VK_END, ANY, 0x4D}, {KeyEvent.VK_PAGE_DOWN, ANY, 0x4E},
        {KeyEvent.VK_RIGHT, ANY, 0x4F}, {KeyEvent.VK_LEFT, ANY, 0x50}, {KeyEvent.VK_DOWN, ANY, 0x51},
        {KeyEvent.VK_UP, ANY, 0x52},
        // keypad
        {KeyEvent.VK_DIVIDE, ANY, 0x54}, {KeyEvent.VK_MULTIPLY, ANY, 0x55}, {KeyEvent.VK_SUBTRACT, ANY, 0x56},
        {KeyEvent.VK_ADD, ANY, 0x57}, {KeyEvent.VK_NUMPAD1, ANY, 0x59}, {KeyEvent.VK_NUMPAD2, ANY, 0x5A},
        {KeyEvent.VK_NUMPAD3, ANY, 0x5B}, {KeyEvent.VK_NUMPAD4, ANY, 0x5C}, {KeyEvent.VK_NUMPAD5, ANY, 0x5D},
        {KeyEvent.VK_NUMPAD6, ANY, 0x5E}, {KeyEvent.VK_NUMPAD7, ANY, 0x5F}, {KeyEvent.VK_NUMPAD8, ANY, 0x60},
        {KeyEvent.VK_NUMPAD9, ANY, 0x61}, {KeyEvent.VK_NUMPAD0, ANY, 0x62}, {KeyEvent.VK_DECIMAL, ANY, 0x63},
        {KeyEvent.VK_SEPARATOR, ANY, 0x85}, {KeyEvent.VK_KP_UP, ANY, 0x60}, {KeyEvent.VK_KP_DOWN, ANY, 0x5A},
        {KeyEvent.VK_KP_LEFT, ANY, 0x5C}, {KeyEvent.VK_KP_RIGHT, ANY, 0x5E},
        // the key between left Shift and Z on non-US keyboards, and the menu key
        {KeyEvent.VK_LESS, ANY, 0x64}, {KeyEvent.VK_CONTEXT_MENU, ANY, 0x65},
        // modifiers: the right-hand ones by location, left-hand otherwise
        {KeyEvent.VK_CONTROL, RIGHT, 0xE4}, {KeyEvent.VK_SHIFT, RIGHT, 0xE5}, {KeyEvent.VK_ALT, RIGHT, 0xE6},
        {KeyEvent.VK_META, RIGHT, 0xE7}, {KeyEvent.VK_WINDOWS, RIGHT, 0xE7},
        {KeyEvent.VK_CONTROL, ANY, 0xE0}, {KeyEvent.VK_SHIFT, ANY, 0xE1}, {KeyEvent.VK_ALT, ANY, 0xE2},
        {KeyEvent.VK_META, ANY, 0xE3}, {KeyEvent.VK_WINDOWS, ANY, 0xE3}, {KeyEvent.VK_ALT_GRAPH, ANY, 0xE6},
    };

    /** The usage of a key, or -1 when the controller has no such key. */
    public static int usage(int keyCode, int location) {
        for (int[] row : ROWS) {
            if (row[0] == keyCode && (row[1] == ANY || row[1] == location)) return row[2];
        }
        return -1;
    }
}
