// The RFB-derived protocol: handshake and login, the server-message
// dispatcher and the connection-level client messages.
#pragma once
#include <atomic>

#include "protocol/MessageTypes.h"
#include "protocol/RMProtocol.h"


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

    // The socket of the next handshake; empty: a TCP connection.
    SocketFactory socketFactory;

private:
    int timeoutSeconds_;
};
