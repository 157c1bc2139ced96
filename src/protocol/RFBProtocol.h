// The RFB-derived protocol: handshake and login, the server-message
// dispatcher and the connection-level client messages.
#pragma once
#include <atomic>

#include "protocol/RMProtocol.h"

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

class RFBProtocol : public RMProtocol {
public:
    // `timeoutSeconds` bounds every socket wait; tests shorten it.
    explicit RFBProtocol(int timeoutSeconds = kSocketTimeoutSeconds);
    ~RFBProtocol() override;

    bool InitHandShake(RMConnInfo_t info) override;
    bool Authenticate(Userinfo_t user) override;
    int ProtocolHandler() override;
    bool ProcAlive(bool flag) override;
    bool ProcSetScreenUI(int a, int b) override;
    int ProcGetScreenUI() override;
    bool ProcQos(int a, int b, int c) override;
    void SetFWProtocol(unsigned char v) override;

    bool ProcVersion();
    bool ProcSecurity();
    bool ProcClientInit();
    bool ProcServerInit();

private:
    int timeoutSeconds_;
};
