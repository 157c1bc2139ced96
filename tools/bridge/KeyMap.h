// X11 keysyms, as RFB key events carry them, to the USB HID keyboard usages
// the controller takes: the keys of a 104-key US keyboard. A shifted symbol
// maps to the key that types it (the client sends Shift itself).
#pragma once
#include <cstdint>

namespace bridge {

struct KeysymUsage {
    uint32_t keysym;
    uint8_t usage;
};

// The usage of `keysym`, or 0 when the keyboard has no such key.
uint8_t UsageOfKeysym(uint32_t keysym);

// The table behind it, sorted by keysym, for tests.
const KeysymUsage* KeysymTable(int& count);

}  // namespace bridge
