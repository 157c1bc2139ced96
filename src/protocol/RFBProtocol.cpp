// Handshake and login. The dispatcher and the session messages are in
// RFBProtocolMessages.cpp.
#include "protocol/RFBProtocol.h"

#include <cstdio>
#include <cstring>

#include "common/SecureZero.h"
#include "protocol/RFBPrivilege.h"

namespace {
constexpr unsigned int kVersionLength = 12;
constexpr unsigned int kChallengeLength = 24;
constexpr unsigned int kCredentialLength = 24;
constexpr uint8_t kSharedFlag = 0;
// Pixel format (16 bytes) and the 3 padding bytes that end the RFB part.
constexpr unsigned int kServerInitFixedPart = 2 + 2 + 16;
constexpr unsigned int kVendorFieldLength = 4;
constexpr unsigned int kViewerConfigLength = 4;
}  // namespace

RFBProtocol::RFBProtocol(int timeoutSeconds) : timeoutSeconds_(timeoutSeconds) {
    versionMajor = 3;
    versionMinor = 8;
}

RFBProtocol::~RFBProtocol() { delete stream; }

bool RFBProtocol::InitHandShake(RMConnInfo_t info) {
    info.ip[sizeof info.ip - 1] = '\0';
    SetStream(socketFactory ? new NtwStream(socketFactory(info.ip, info.port, timeoutSeconds_))
                            : new NtwStream(info.ip, info.port, timeoutSeconds_));
    if (!stream->Connect()) return false;
    if (!ProcVersion()) return false;
    return ProcSecurity();
}

bool RFBProtocol::ProcVersion() {
    unsigned char text[kVersionLength + 1] = {};
    stream->StreamRead(text, kVersionLength);
    int major = 0;
    int minor = 0;
    if (std::sscanf(reinterpret_cast<char*>(text), "RFB %03d.%03d\n", &major, &minor) != 2) return false;
    if (major != versionMajor || minor != versionMinor) return false;
    StreamWriter(*stream).Put(text, kVersionLength).Flush();
    return true;
}

bool RFBProtocol::ProcSecurity() {
    unsigned int count = stream->StreamRead8();
    unsigned char types[256] = {};
    stream->StreamRead(types, count);
    // A count of 0 offers nothing; the answer is then 0 ("invalid" in RFB),
    // so a controller that meant a refusal is not sent a type it never offered.
    unsigned char answer = count > 0 ? types[count - 1] : 0;
    StreamWriter(*stream).Put8(answer).Flush();
    return true;
}

namespace {
// The password of a record passed by value goes with the record, whichever
// way the login ends.
class WipedOnExit {
public:
    explicit WipedOnExit(Userinfo_t& user) : user_(user) {}
    ~WipedOnExit() { SecureZero(user_.passwd, sizeof user_.passwd); }
    WipedOnExit(const WipedOnExit&) = delete;
    WipedOnExit& operator=(const WipedOnExit&) = delete;

private:
    Userinfo_t& user_;
};
}  // namespace

bool RFBProtocol::Authenticate(Userinfo_t user) {
    WipedOnExit wipe(user);
    if (stream == nullptr) return false;
    stream->StreamReadSkip(kChallengeLength);
    StreamWriter(*stream).Put(user.userName, kCredentialLength).Put(user.passwd, kCredentialLength).Flush();
    SecureZero(user.passwd, sizeof user.passwd);
    uint32_t result = stream->StreamRead32();
    if (result != 0) {
        uint32_t length = stream->StreamRead32();
        unsigned int keep = length < sizeof user.reason ? length : static_cast<unsigned int>(sizeof user.reason);
        stream->StreamRead(reinterpret_cast<unsigned char*>(user.reason), keep);
        stream->StreamReadSkip(length - keep);
        return false;
    }
    ProcClientInit();
    ProcServerInit();
    return true;
}

bool RFBProtocol::ProcClientInit() {
    StreamWriter(*stream).Put8(kSharedFlag).Flush();
    return true;
}

bool RFBProtocol::ProcServerInit() {
    stream->StreamReadSkip(kServerInitFixedPart);
    uint32_t nameLength = stream->StreamRead32();
    stream->StreamReadSkip(nameLength);
    stream->StreamReadSkip(kVendorFieldLength);
    uint32_t sessionId = stream->StreamRead32();
    unsigned char config[kViewerConfigLength];
    stream->StreamRead(config, kViewerConfigLength);
    RFBPrivilege handOver(this);
    handOver.ViewerConfig(static_cast<int>(sessionId), config);
    // The short-lived object must not stay registered once it is gone.
    if (privilege == &handOver) privilege = nullptr;
    return true;
}
