#include "sim/HidUsage.h"

#include <iterator>

namespace sim::hid {
namespace {

struct KeyChars {
    char plain;
    char shifted;
};

// Usages 0x04 to 0x38 of a US layout, in usage order.
constexpr KeyChars kPrintable[] = {
    {'a', 'A'}, {'b', 'B'}, {'c', 'C'}, {'d', 'D'}, {'e', 'E'}, {'f', 'F'}, {'g', 'G'}, {'h', 'H'},
    {'i', 'I'}, {'j', 'J'}, {'k', 'K'}, {'l', 'L'}, {'m', 'M'}, {'n', 'N'}, {'o', 'O'}, {'p', 'P'},
    {'q', 'Q'}, {'r', 'R'}, {'s', 'S'}, {'t', 'T'}, {'u', 'U'}, {'v', 'V'}, {'w', 'W'}, {'x', 'X'},
    {'y', 'Y'}, {'z', 'Z'},                                                   // 0x04 - 0x1D
    {'1', '!'}, {'2', '@'}, {'3', '#'}, {'4', '$'}, {'5', '%'}, {'6', '^'}, {'7', '&'}, {'8', '*'},
    {'9', '('}, {'0', ')'},                                                   // 0x1E - 0x27
    {0, 0},     {0, 0},     {0, 0},     {0, 0},                               // Enter, Escape, Backspace, Tab
    {' ', ' '}, {'-', '_'}, {'=', '+'}, {'[', '{'}, {']', '}'}, {'\\', '|'},  // 0x2C - 0x31
    {'#', '~'}, {';', ':'}, {'\'', '"'}, {'`', '~'}, {',', '<'}, {'.', '>'}, {'/', '?'},  // 0x32 - 0x38
};
constexpr uint32_t kFirst = kA;

}  // namespace

char UsageChar(uint32_t usage, bool shift) {
    if (usage < kFirst || usage - kFirst >= std::size(kPrintable)) return 0;
    const KeyChars& k = kPrintable[usage - kFirst];
    return shift ? k.shifted : k.plain;
}

}  // namespace sim::hid
