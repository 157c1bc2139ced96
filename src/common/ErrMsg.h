// The one failure record of the library. Thrown by value below the natives,
// caught by reference in them; it never crosses into the host.
#pragma once
#include <cstdint>
#include <cstring>

struct ErrMsg {
    int32_t code;
    char reason[64];

    ErrMsg(int32_t c, const char* text) : code(c), reason{} {
        if (text != nullptr) {
            std::strncpy(reason, text, sizeof reason - 1);
        }
    }
};

// Codes and texts; every ErrMsg the library throws is one of these.
namespace errmsg {
inline constexpr int32_t kNetwork = -1;
inline constexpr int32_t kTimeout = -2;
inline constexpr int32_t kMultiSession = -3;
inline constexpr int32_t kFileClosed = -4;
inline constexpr int32_t kFileCorrupt = -5;

inline constexpr const char* kSocketReadFailed = "Socket Read Failed\n";
inline constexpr const char* kReadSocketClosed = "Read: Socket closed\n";
inline constexpr const char* kSocketWriteFailed = "Socket Write Failed\n";
inline constexpr const char* kWriteSocketClosed = "Write: Socket closed\n";
inline constexpr const char* kSocketReadTimeout = "Socket Read Timeout\n";
inline constexpr const char* kSocketWriteTimeout = "Socket Write Timeout\n";
inline constexpr const char* kNotSupportMultiSession = "Not Support Multi-Session!\n";
inline constexpr const char* kReadFileClosed = "Read: File closed\n";
inline constexpr const char* kReadFileCorrupt = "Read: File maybe curropted\n";
}  // namespace errmsg
