// The message types of the wire protocol, on their own so that the objects
// that write and read messages need no concrete protocol.
#pragma once
#include <cstdint>

namespace msg {
// Server to client.
inline constexpr uint8_t kFramebufferUpdate = 0;
inline constexpr uint8_t kCursor = 4;
inline constexpr uint8_t kKeepAlive = 22;
inline constexpr uint8_t kKeyboardInfo = 53;
inline constexpr uint8_t kMouseInfo = 55;
inline constexpr uint8_t kPrivilegeInfo = 57;
inline constexpr uint8_t kScreenUILang = 60;
// Client to server.
inline constexpr uint8_t kUpdateRequest = 3;
inline constexpr uint8_t kKeyEvent = 4;
inline constexpr uint8_t kPointerEvent = 5;
inline constexpr uint8_t kPointerSync = 7;
inline constexpr uint8_t kPointerReset = 8;
inline constexpr uint8_t kSetPosition = 21;
inline constexpr uint8_t kKeepAliveAck = 22;
inline constexpr uint8_t kCalibration = 23;
inline constexpr uint8_t kCursorPosRequest = 25;
inline constexpr uint8_t kSetQuality = 50;
inline constexpr uint8_t kKeyboardInfoRequest = 53;
inline constexpr uint8_t kSetPointerMode = 54;
inline constexpr uint8_t kMouseInfoRequest = 55;
inline constexpr uint8_t kKickRequest = 56;
inline constexpr uint8_t kHotPlug = 58;
inline constexpr uint8_t kQos = 59;
inline constexpr uint8_t kGetScreenUILang = 60;
inline constexpr uint8_t kSetScreenUILang = 61;
}  // namespace msg
