// Character, key and scan-code translations for processVK, as one table of
// (map, value, code, extended flag) entries.
#include "input/keymap_table.h"

const std::array<KeymapEntry, kKeymapTableSize> kKeymapTable = {{
    // Character map: virtual-key code -> character.
    {KeymapKind::Char, 0x20, 0x20, false},  // space, digits and letters: their own ASCII code
    {KeymapKind::Char, 0x30, 0x30, false},
    {KeymapKind::Char, 0x31, 0x31, false},
    {KeymapKind::Char, 0x32, 0x32, false},
    {KeymapKind::Char, 0x33, 0x33, false},
    {KeymapKind::Char, 0x34, 0x34, false},
    {KeymapKind::Char, 0x35, 0x35, false},
    {KeymapKind::Char, 0x36, 0x36, false},
    {KeymapKind::Char, 0x37, 0x37, false},
    {KeymapKind::Char, 0x38, 0x38, false},
    {KeymapKind::Char, 0x39, 0x39, false},
    {KeymapKind::Char, 0x41, 0x41, false},
    {KeymapKind::Char, 0x42, 0x42, false},
    {KeymapKind::Char, 0x43, 0x43, false},
    {KeymapKind::Char, 0x44, 0x44, false},
    {KeymapKind::Char, 0x45, 0x45, false},
    {KeymapKind::Char, 0x46, 0x46, false},
    {KeymapKind::Char, 0x47, 0x47, false},
    {KeymapKind::Char, 0x48, 0x48, false},
    {KeymapKind::Char, 0x49, 0x49, false},
    {KeymapKind::Char, 0x4A, 0x4A, false},
    {KeymapKind::Char, 0x4B, 0x4B, false},
    {KeymapKind::Char, 0x4C, 0x4C, false},
    {KeymapKind::Char, 0x4D, 0x4D, false},
    {KeymapKind::Char, 0x4E, 0x4E, false},
    {KeymapKind::Char, 0x4F, 0x4F, false},
    {KeymapKind::Char, 0x50, 0x50, false},
    {KeymapKind::Char, 0x51, 0x51, false},
    {KeymapKind::Char, 0x52, 0x52, false},
    {KeymapKind::Char, 0x53, 0x53, false},
    {KeymapKind::Char, 0x54, 0x54, false},
    {KeymapKind::Char, 0x55, 0x55, false},
    {KeymapKind::Char, 0x56, 0x56, false},
    {KeymapKind::Char, 0x57, 0x57, false},
    {KeymapKind::Char, 0x58, 0x58, false},
    {KeymapKind::Char, 0x59, 0x59, false},
    {KeymapKind::Char, 0x5A, 0x5A, false},
    {KeymapKind::Char, 0x3A, 0xBA, false},  // ":"
    {KeymapKind::Char, 0x2B, 0xBB, false},  // "+"
    {KeymapKind::Char, 0x2C, 0xBC, false},  // ","
    {KeymapKind::Char, 0x5F, 0xBD, false},  // "_"
    {KeymapKind::Char, 0x2E, 0xBE, false},  // "."
    {KeymapKind::Char, 0x2F, 0xBF, false},  // "/"
    {KeymapKind::Char, 0x60, 0xC0, false},  // "`"
    {KeymapKind::Char, 0x5B, 0xDB, false},  // "["
    {KeymapKind::Char, 0x5C, 0xDC, false},  // backslash
    {KeymapKind::Char, 0x5D, 0xDD, false},  // "]"
    {KeymapKind::Char, 0x22, 0xDE, false},  // double quote
    // Key map: virtual-key code -> X keysym.
    {KeymapKind::Key, 0xFF08, 0x08, false},  // BackSpace
    {KeymapKind::Key, 0xFF09, 0x09, false},  // Tab
    {KeymapKind::Key, 0xFF0B, 0x0C, false},  // Clear
    {KeymapKind::Key, 0xFF0D, 0x0D, false},  // Return
    {KeymapKind::Key, 0xFF8D, 0x0D, true},  // KP_Enter
    {KeymapKind::Key, 0xFF13, 0x13, false},  // Pause
    {KeymapKind::Key, 0xFF1B, 0x1B, false},  // Escape
    {KeymapKind::Key, 0xFF6B, 0x03, true},  // Break
    {KeymapKind::Key, 0xFF60, 0x29, false},  // Select
    {KeymapKind::Key, 0xFF62, 0x2B, false},  // Execute
    {KeymapKind::Key, 0xFF61, 0x2C, false},  // Print
    {KeymapKind::Key, 0xFF6A, 0x2F, false},  // Help
    {KeymapKind::Key, 0xFF55, 0x21, true},  // Prior
    {KeymapKind::Key, 0xFF56, 0x22, true},  // Next
    {KeymapKind::Key, 0xFF57, 0x23, true},  // End
    {KeymapKind::Key, 0xFF50, 0x24, true},  // Home
    {KeymapKind::Key, 0xFF51, 0x25, true},  // Left
    {KeymapKind::Key, 0xFF52, 0x26, true},  // Up
    {KeymapKind::Key, 0xFF53, 0x27, true},  // Right
    {KeymapKind::Key, 0xFF54, 0x28, true},  // Down
    {KeymapKind::Key, 0xFF63, 0x2D, true},  // Insert
    {KeymapKind::Key, 0xFFFF, 0x2E, true},  // Delete
    {KeymapKind::Key, 0xFF9A, 0x21, false},  // KP_Prior
    {KeymapKind::Key, 0xFF9B, 0x22, false},  // KP_Next
    {KeymapKind::Key, 0xFF9C, 0x23, false},  // KP_End
    {KeymapKind::Key, 0xFF95, 0x24, false},  // KP_Home
    {KeymapKind::Key, 0xFF96, 0x25, false},  // KP_Left
    {KeymapKind::Key, 0xFF97, 0x26, false},  // KP_Up
    {KeymapKind::Key, 0xFF98, 0x27, false},  // KP_Right
    {KeymapKind::Key, 0xFF99, 0x28, false},  // KP_Down
    {KeymapKind::Key, 0xFF9E, 0x2D, false},  // KP_Insert
    {KeymapKind::Key, 0xFF9F, 0x2E, false},  // KP_Delete
    {KeymapKind::Key, 0xFFB0, 0x60, false},  // KP_0
    {KeymapKind::Key, 0xFFB1, 0x61, false},  // KP_1
    {KeymapKind::Key, 0xFFB2, 0x62, false},  // KP_2
    {KeymapKind::Key, 0xFFB3, 0x63, false},  // KP_3
    {KeymapKind::Key, 0xFFB4, 0x64, false},  // KP_4
    {KeymapKind::Key, 0xFFB5, 0x65, false},  // KP_5
    {KeymapKind::Key, 0xFFB6, 0x66, false},  // KP_6
    {KeymapKind::Key, 0xFFB7, 0x67, false},  // KP_7
    {KeymapKind::Key, 0xFFB8, 0x68, false},  // KP_8
    {KeymapKind::Key, 0xFFB9, 0x69, false},  // KP_9
    {KeymapKind::Key, 0xFFAA, 0x6A, false},  // KP_Multiply
    {KeymapKind::Key, 0xFFAB, 0x6B, false},  // KP_Add
    {KeymapKind::Key, 0xFFAC, 0x6C, false},  // KP_Separator
    {KeymapKind::Key, 0xFFAD, 0x6D, false},  // KP_Subtract
    {KeymapKind::Key, 0xFFAE, 0x6E, false},  // KP_Decimal
    {KeymapKind::Key, 0xFFAF, 0x6F, true},  // KP_Divide
    {KeymapKind::Key, 0xFFBE, 0x70, false},  // F1
    {KeymapKind::Key, 0xFFBF, 0x71, false},  // F2
    {KeymapKind::Key, 0xFFC0, 0x72, false},  // F3
    {KeymapKind::Key, 0xFFC1, 0x73, false},  // F4
    {KeymapKind::Key, 0xFFC2, 0x74, false},  // F5
    {KeymapKind::Key, 0xFFC3, 0x75, false},  // F6
    {KeymapKind::Key, 0xFFC4, 0x76, false},  // F7
    {KeymapKind::Key, 0xFFC5, 0x77, false},  // F8
    {KeymapKind::Key, 0xFFC6, 0x78, false},  // F9
    {KeymapKind::Key, 0xFFC7, 0x79, false},  // F10
    {KeymapKind::Key, 0xFFC8, 0x7A, false},  // F11
    {KeymapKind::Key, 0xFFC9, 0x7B, false},  // F12
    {KeymapKind::Key, 0xFFCA, 0x7C, false},  // F13
    {KeymapKind::Key, 0xFFCB, 0x7D, false},  // F14
    {KeymapKind::Key, 0xFFCC, 0x7E, false},  // F15
    {KeymapKind::Key, 0xFFCD, 0x7F, false},  // F16
    {KeymapKind::Key, 0xFFCE, 0x80, false},  // F17
    {KeymapKind::Key, 0xFFCF, 0x81, false},  // F18
    {KeymapKind::Key, 0xFFD0, 0x82, false},  // F19
    {KeymapKind::Key, 0xFFD1, 0x83, false},  // F20
    {KeymapKind::Key, 0xFFD2, 0x84, false},  // F21
    {KeymapKind::Key, 0xFFD3, 0x85, false},  // F22
    {KeymapKind::Key, 0xFFD4, 0x86, false},  // F23
    {KeymapKind::Key, 0xFFD5, 0x87, false},  // F24
    {KeymapKind::Key, 0xFFE1, 0x10, false},  // Shift_L
    {KeymapKind::Key, 0xFFE3, 0x11, false},  // Control_L
    {KeymapKind::Key, 0xFFE4, 0x11, true},  // Control_R
    {KeymapKind::Key, 0xFFE9, 0x12, false},  // Alt_L
    {KeymapKind::Key, 0xFFEA, 0x12, true},  // Alt_R
    {KeymapKind::Key, 0xFFEB, 0x5B, false},  // Super_L
    {KeymapKind::Key, 0xFFEC, 0x5C, false},  // Super_R
    {KeymapKind::Key, 0xFF67, 0x5D, false},  // Menu
    {KeymapKind::Key, 0xFF21, 0x19, false},  // Kanji
    {KeymapKind::Key, 0xFF2E, 0x15, false},  // Kana_Shift
    // Scan-code map: scan code -> keyboard usage in both bytes (0x8181-0x9494) or a consumer-page usage.
    {KeymapKind::Scan, 0x8181, 0x5E, true},  // System Power Down
    {KeymapKind::Scan, 0x8282, 0x5F, true},  // System Sleep
    {KeymapKind::Scan, 0x8383, 0x63, true},  // System Wake Up
    {KeymapKind::Scan, 0x8787, 0x73, false},  // International1
    {KeymapKind::Scan, 0x8888, 0x70, false},  // International2
    {KeymapKind::Scan, 0x8989, 0x7D, false},  // International3
    {KeymapKind::Scan, 0x8A8A, 0x79, false},  // International4
    {KeymapKind::Scan, 0x8B8B, 0x7B, false},  // International5
    {KeymapKind::Scan, 0x8C8C, 0x5C, false},  // International6
    {KeymapKind::Scan, 0x9090, 0xF2, false},  // LANG1
    {KeymapKind::Scan, 0x9191, 0xF1, false},  // LANG2
    {KeymapKind::Scan, 0x9292, 0x78, false},  // LANG3
    {KeymapKind::Scan, 0x9393, 0x77, false},  // LANG4
    {KeymapKind::Scan, 0x9494, 0x76, false},  // LANG5
    {KeymapKind::Scan, 0xB5, 0x19, true},  // Scan Next Track
    {KeymapKind::Scan, 0xB6, 0x10, true},  // Scan Previous Track
    {KeymapKind::Scan, 0xB7, 0x24, true},  // Stop
    {KeymapKind::Scan, 0xCD, 0x22, true},  // Play/Pause
    {KeymapKind::Scan, 0xE2, 0x20, true},  // Mute
    {KeymapKind::Scan, 0xE9, 0x30, true},  // Volume Increment
    {KeymapKind::Scan, 0xEA, 0x2E, true},  // Volume Decrement
    {KeymapKind::Scan, 0x183, 0x6D, true},  // AL Consumer Control Configuration
    {KeymapKind::Scan, 0x18A, 0x6C, true},  // AL Email Reader
    {KeymapKind::Scan, 0x192, 0x21, true},  // AL Calculator
    {KeymapKind::Scan, 0x194, 0x6B, true},  // AL Local Machine Browser
    {KeymapKind::Scan, 0x221, 0x65, true},  // AC Search
    {KeymapKind::Scan, 0x223, 0x32, true},  // AC Home
    {KeymapKind::Scan, 0x224, 0x6A, true},  // AC Back
    {KeymapKind::Scan, 0x225, 0x69, true},  // AC Forward
    {KeymapKind::Scan, 0x226, 0x68, true},  // AC Stop
    {KeymapKind::Scan, 0x227, 0x67, true},  // AC Refresh
    {KeymapKind::Scan, 0x22A, 0x66, true},  // AC Bookmarks
}};

void FillKeymaps(std::span<const KeymapEntry> table, KeyTranslationMap& charMap, KeyTranslationMap& keyMap,
                 KeyTranslationMap& scanMap) {
    for (const KeymapEntry& e : table) {
        int32_t key = e.code;
        KeyTranslationMap* target = &charMap;
        if (e.map != KeymapKind::Char) {
            if (e.extended) key += kExtendedKeyOffset;
            target = e.map == KeymapKind::Key ? &keyMap : &scanMap;
        }
        target->try_emplace(key, e.value);  // an earlier entry for the key wins
    }
}
