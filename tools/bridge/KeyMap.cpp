/*
 * Builds, while compiling, a table that pairs each supported keysym with a HID usage, and finds
 * keysyms in it by binary search. The table is filled group by group, then sorted by keysym,
 * because the search depends on that order. Several keysyms may share one usage, as 'a' and 'A'
 * do, but a keysym must be added only once. Nothing changes at run time, so lookups from several
 * client threads need no lock.
 */
#include "bridge/KeyMap.h"

#include <algorithm>
#include <array>
#include <iterator>

namespace bridge {

namespace {

// HID usages (Keyboard/Keypad page) that the table names.
enum Usage : uint8_t {
    // kA, k1, kF1 and kF13 each start a run that the loops below count through. Zero comes after
    // nine in HID order, so k0 is k1 + 9.
    kA = 0x04, k1 = 0x1E, k0 = 0x27, kEnter = 0x28, kEscape = 0x29, kBackspace = 0x2A, kTab = 0x2B, kSpace = 0x2C,
    kMinus = 0x2D, kEqual = 0x2E, kLeftBracket = 0x2F, kRightBracket = 0x30, kBackslash = 0x31, kSemicolon = 0x33,
    kQuote = 0x34, kGrave = 0x35, kComma = 0x36, kPeriod = 0x37, kSlash = 0x38, kCapsLock = 0x39, kF1 = 0x3A,
    kF13 = 0x68, kPrintScreen = 0x46, kScrollLock = 0x47, kPause = 0x48, kInsert = 0x49, kHome = 0x4A,
    kPageUp = 0x4B, kDelete = 0x4C, kEnd = 0x4D, kPageDown = 0x4E, kRight = 0x4F, kLeft = 0x50, kDown = 0x51,
    kUp = 0x52, kNumLock = 0x53, kPadSlash = 0x54, kPadStar = 0x55, kPadMinus = 0x56, kPadPlus = 0x57,
    kPadEnter = 0x58, kPad1 = 0x59, kPad2 = 0x5A, kPad3 = 0x5B, kPad4 = 0x5C, kPad5 = 0x5D, kPad6 = 0x5E,
    kPad7 = 0x5F, kPad8 = 0x60, kPad9 = 0x61, kPad0 = 0x62, kPadDot = 0x63, kMenu = 0x65, kPadEqual = 0x67,
    kPadComma = 0x85, kLeftCtrl = 0xE0, kLeftShift = 0xE1, kLeftAlt = 0xE2, kLeftGui = 0xE3, kRightCtrl = 0xE4,
    kRightShift = 0xE5, kRightAlt = 0xE6, kRightGui = 0xE7,
};

constexpr auto MakeTable() {
    std::array<KeysymUsage, 256> t{};
    size_t n = 0;
    auto add = [&](uint32_t keysym, uint8_t usage) { t[n++] = {keysym, usage}; };
    // Printable ASCII: a keysym equals its character.
    add(' ', kSpace);
    // Indexed by digit: each character is what Shift types on that digit's key. For d = 2 the
    // usage is 0x1E + 2 - 1 = 0x1F, added for both '2' and '@'; zero needs its own case because
    // its usage follows nine's.
    const char* shiftedDigits = ")!@#$%^&*(";
    for (int d = 0; d < 10; ++d) {
        const uint8_t usage = d == 0 ? uint8_t{k0} : static_cast<uint8_t>(k1 + d - 1);
        add(static_cast<uint32_t>('0' + d), usage);
        add(static_cast<uint32_t>(shiftedDigits[d]), usage);
    }
    for (int c = 0; c < 26; ++c) {
        add(static_cast<uint32_t>('a' + c), static_cast<uint8_t>(kA + c));
        add(static_cast<uint32_t>('A' + c), static_cast<uint8_t>(kA + c));
    }
    // First the plain character, then the one typed with Shift; both get the key's usage.
    const std::pair<const char*, uint8_t> symbols[] = {
        {"-_", kMinus}, {"=+", kEqual}, {"[{", kLeftBracket}, {"]}", kRightBracket}, {"\\|", kBackslash},
        {";:", kSemicolon}, {"'\"", kQuote}, {"`~", kGrave}, {",<", kComma}, {".>", kPeriod}, {"/?", kSlash},
    };
    for (const auto& [pair, usage] : symbols) {
        add(static_cast<uint8_t>(pair[0]), usage);
        add(static_cast<uint8_t>(pair[1]), usage);
    }
    // Editing, navigation and system keys.
    add(0xFF08, kBackspace); add(0xFF09, kTab); add(0xFE20, kTab); /* ISO_Left_Tab: Shift+Tab */
    add(0xFF0D, kEnter); add(0xFF1B, kEscape); add(0xFFFF, kDelete);
    add(0xFF13, kPause); add(0xFF6B, kPause); /* Break: Ctrl+Pause */
    add(0xFF14, kScrollLock); add(0xFF15, kPrintScreen); /* Sys_Req: Alt+Print */ add(0xFF61, kPrintScreen);
    add(0xFF50, kHome); add(0xFF51, kLeft); add(0xFF52, kUp); add(0xFF53, kRight); add(0xFF54, kDown);
    add(0xFF55, kPageUp); add(0xFF56, kPageDown); add(0xFF57, kEnd); add(0xFF63, kInsert); add(0xFF67, kMenu);
    add(0xFF7F, kNumLock); add(0xFFE5, kCapsLock);
    // The keypad, with Num Lock on (digits) and off (navigation), on the same keys.
    add(0xFF8D, kPadEnter);
    add(0xFF95, kPad7); add(0xFF96, kPad4); add(0xFF97, kPad8); add(0xFF98, kPad6); add(0xFF99, kPad2);
    add(0xFF9A, kPad9); add(0xFF9B, kPad3); add(0xFF9C, kPad1); add(0xFF9D, kPad5); add(0xFF9E, kPad0);
    add(0xFF9F, kPadDot);
    add(0xFFAA, kPadStar); add(0xFFAB, kPadPlus); add(0xFFAC, kPadComma); add(0xFFAD, kPadMinus);
    add(0xFFAE, kPadDot); add(0xFFAF, kPadSlash);
    add(0xFFB0, kPad0);
    // 0xFFB5, keypad 5, gets 0x59 + 5 - 1 = 0x5D. Keypad 0 is added apart because its usage comes
    // after that of 9.
    for (int d = 1; d <= 9; ++d) add(static_cast<uint32_t>(0xFFB0 + d), static_cast<uint8_t>(kPad1 + d - 1));
    add(0xFFBD, kPadEqual);
    // F1..F24.
    for (int f = 0; f < 24; ++f) add(static_cast<uint32_t>(0xFFBE + f), static_cast<uint8_t>(f < 12 ? int{kF1} + f : int{kF13} + f - 12));
    // Modifiers, left and right; Meta as Super, AltGr as the right Alt.
    add(0xFE03, kRightAlt); /* ISO_Level3_Shift */
    add(0xFFE1, kLeftShift); add(0xFFE2, kRightShift); add(0xFFE3, kLeftCtrl); add(0xFFE4, kRightCtrl);
    add(0xFFE7, kLeftGui); add(0xFFE8, kRightGui); add(0xFFE9, kLeftAlt); add(0xFFEA, kRightAlt);
    add(0xFFEB, kLeftGui); add(0xFFEC, kRightGui);
    // Only the n filled entries are sorted: the unused ones hold keysym 0 and would move to the
    // front.
    std::sort(t.begin(), t.begin() + static_cast<std::ptrdiff_t>(n),
              [](const KeysymUsage& a, const KeysymUsage& b) { return a.keysym < b.keysym; });
    return std::pair{t, n};
}

// Being constexpr, a table that outgrows its 256 entries stops the build instead of writing past
// the array.
constexpr auto kTable = MakeTable();

}  // namespace

uint8_t UsageOfKeysym(uint32_t keysym) {
    const KeysymUsage* begin = kTable.first.data();
    const KeysymUsage* end = begin + kTable.second;
    const KeysymUsage* it =
        std::lower_bound(begin, end, keysym, [](const KeysymUsage& e, uint32_t k) { return e.keysym < k; });
    // lower_bound gives the first entry not below the keysym, which may be a different key: 0x7F
    // lands on 0xFE03 and so yields 0.
    return it != end && it->keysym == keysym ? it->usage : 0;
}

const KeysymUsage* KeysymTable(int& count) {
    count = static_cast<int>(kTable.second);
    return kTable.first.data();
}

}  // namespace bridge
