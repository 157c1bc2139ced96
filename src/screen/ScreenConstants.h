// Sizes and values of the screen's messages and of the host's cursor buffer.
#pragma once
#include <cstddef>
#include <cstdint>

namespace screen {
// Bytes of the cursor shape as received: a 64 x 64 cursor, 16 bits a pixel, and one spare pixel.
inline constexpr size_t kCursorShapeSize = 8194;
// The big-endian header of the host's cursor buffer: mode, x, y, width, height.
inline constexpr size_t kCursorHeaderSize = 20;
inline constexpr size_t kCursorPixelSize = 4;
inline constexpr size_t kFramePixelSize = 4;
// Cursor-mode word of a framebuffer update: the cursor is composed here.
inline constexpr int32_t kQuickCursorMode = 1;
// Shape flag of a cursor message: a type word and the pixels follow.
inline constexpr uint32_t kShapeFollows = 1;
// Padding byte and rectangle count before the one rectangle of an update.
inline constexpr unsigned int kUpdateHeaderSkip = 3;
// The language reply: one or two big-endian 32-bit values.
inline constexpr unsigned int kLanguageReplyLong = 8;
inline constexpr unsigned int kLanguageValueSize = 4;
inline constexpr uint8_t kCalibrationOn = 1;
}  // namespace screen
