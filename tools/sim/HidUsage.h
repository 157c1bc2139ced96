// USB HID keyboard usages (page 7) as the console types them.
#pragma once
#include <cstdint>

namespace sim::hid {

inline constexpr uint32_t kA = 0x04;
inline constexpr uint32_t kZ = 0x1D;
inline constexpr uint32_t k1 = 0x1E;
inline constexpr uint32_t k0 = 0x27;
inline constexpr uint32_t kEnter = 0x28;
inline constexpr uint32_t kEscape = 0x29;
inline constexpr uint32_t kBackspace = 0x2A;
inline constexpr uint32_t kTab = 0x2B;
inline constexpr uint32_t kSpace = 0x2C;
inline constexpr uint32_t kCapsLock = 0x39;
inline constexpr uint32_t kLeftShift = 0xE1;
inline constexpr uint32_t kRightShift = 0xE5;
// The viewer marks a lock key that is off on its side in bits 8 to 15.
inline constexpr uint32_t kUsageMask = 0xFF;

// The character of a printable usage (0x04 to 0x38), plain or with Shift;
// 0 for any other usage.
char UsageChar(uint32_t usage, bool shift);

}  // namespace sim::hid
