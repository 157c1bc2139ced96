// Sizes and fixed values of the key and pointer messages.
#pragma once
#include <cstdint>

namespace input {

inline constexpr unsigned int kKeyEventSize = 18;      // type, form, down, 2 pad, key, 9 pad
inline constexpr unsigned int kPointerEventSize = 18;  // type, form, then 16 bytes
inline constexpr unsigned int kPointerBlockSize = 16;  // the part that is encrypted
inline constexpr uint8_t kPlainForm = 0;
inline constexpr uint8_t kEncryptedForm = 1;

// The controller's fixed argument of the pointer synchronisation.
inline constexpr uint16_t kPointerSyncValue = 1920;

// Wheel steps become clicks of buttons 4 (up) and 5 (down).
inline constexpr int32_t kWheelUpButton = 1 << 3;
inline constexpr int32_t kWheelDownButton = 1 << 4;

// Virtual-key codes of the lock keys, and what processVK gives for their
// release: the keysym with 2 in bits 16 and 17.
inline constexpr int32_t kVkCapsLock = 20;
inline constexpr int32_t kVkNumLock = 144;
inline constexpr int32_t kVkScrollLock = 145;
inline constexpr int kCapsLockOn = 0x2FFE5;
inline constexpr int kCapsLockOff = 0x2FFE6;
inline constexpr int kNumLockOn = 0x2FF7F;
inline constexpr int kNumLockOff = 0x2FF80;
inline constexpr int kScrollLockOn = 0x2FF14;
inline constexpr int kScrollLockOff = 0x2FF15;

}  // namespace input
