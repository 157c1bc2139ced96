// The library's connection: owns the protocol, opens it, logs the user in.
#pragma once
#include "protocol/RFBProtocol.h"

class RMConnection {
public:
    explicit RMConnection(int timeoutSeconds = kSocketTimeoutSeconds);
    virtual ~RMConnection();
    RMConnection(const RMConnection&) = delete;
    RMConnection& operator=(const RMConnection&) = delete;

    virtual bool ConnKeepActive(RMConnInfo_t info);
    virtual bool CheckVaildUser(Userinfo_t user);
    virtual bool QosControl(int a, int b, int c);
    virtual int ConnEvenetHandle();
    virtual RMProtocol* ConnGetProctocl();

    RFBProtocol* protocol;
};
