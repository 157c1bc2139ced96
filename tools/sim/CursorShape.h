// The simulator's pointer: a 16 x 16 arrow in the colour-with-mask cursor
// type, white with a black outline, the rest transparent.
#pragma once
#include <array>
#include <cstdint>

namespace sim {

inline constexpr int kCursorWidth = 16;
inline constexpr int kCursorHeight = 16;
inline constexpr int kCursorType = 0;
// Pixel values of that type: bit 15 set and bit 14 clear is transparent,
// otherwise the low 12 bits are red, green and blue nibbles.
inline constexpr uint16_t kCursorTransparent = 0x8000;
inline constexpr uint16_t kCursorBlack = 0x0000;
inline constexpr uint16_t kCursorWhite = 0x0FFF;

const std::array<uint16_t, kCursorWidth * kCursorHeight>& CursorShape();

}  // namespace sim
