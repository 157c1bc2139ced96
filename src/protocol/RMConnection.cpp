/*
 * Owns one protocol object and turns ErrMsg failures of handshake and login into false.
 * ConnKeepActive comes before CheckVaildUser, since the handshake sets the stream that login uses.
 */
#include "protocol/RMConnection.h"

#include "common/ErrMsg.h"
#include "common/SecureZero.h"

RMConnection::RMConnection(int timeoutSeconds) : protocol(new RFBProtocol(timeoutSeconds)) {}

RMConnection::~RMConnection() { delete protocol; }

bool RMConnection::ConnKeepActive(RMConnInfo_t info) {
    try {
        return protocol->InitHandShake(info);
    } catch (const ErrMsg&) {
        return false;
    }
}

bool RMConnection::CheckVaildUser(Userinfo_t user) {
    // Authenticate gets its own copy and wipes just that one; this guard clears the copy held
    // here, even after a throw.
    struct Wipe {
        Userinfo_t& u;
        ~Wipe() { SecureZero(u.passwd, sizeof u.passwd); }
    } wipe{user};
    try {
        return protocol->Authenticate(user);
    } catch (const ErrMsg&) {
        return false;
    }
}

bool RMConnection::QosControl(int a, int b, int c) { return protocol->ProcQos(a, b, c); }

int RMConnection::ConnEvenetHandle() { return 0; }

// The connection keeps ownership, so the pointer dies with it.
RMProtocol* RMConnection::ConnGetProctocl() { return protocol; }
