/*
 * Reads privilege messages from the controller and writes kick requests to it. Constructing the
 * object registers it with the protocol, whose dispatcher calls ProcPrivilegeInfo after reading
 * the type byte. That method fills the ctrl fields, and ExePrivilegeCtrl hands them on.
 */
#include "protocol/RFBPrivilege.h"

#include "common/HostCalls.h"
#include "net/NtwStream.h"
#include "protocol/MessageTypes.h"
#include "protocol/RMProtocol.h"

namespace {
constexpr unsigned int kPrivilegeDataSize = 256;
constexpr unsigned int kKickDataSize = 64;
// The pair that tells the host the session is not to start normally.
constexpr uint32_t kHoldType = 1;
constexpr uint32_t kHoldStatus = 4;
}  // namespace

RFBPrivilege::RFBPrivilege(RMProtocol* p) : RMPrivilege(p) { p->privilege = this; }

bool RFBPrivilege::ProcPrivilegeInfo() {
    NtwStream* s = protocol->stream;
    ctrlType = s->StreamRead32();
    ctrlStatus = s->StreamRead32();
    // Type 1 with status 4 passes 0; any other pair, such as 1 and 3, passes 1.
    SetThreadNormaleStart(ctrlType == kHoldType && ctrlStatus == kHoldStatus ? 0 : 1);
    s->StreamRead(ctrlData, kPrivilegeDataSize);
    ExePrivilegeCtrl();
    return true;
}

bool RFBPrivilege::ExePrivilegeCtrl() {
    privilegeControl(static_cast<int>(ctrlType), static_cast<int>(ctrlStatus), ctrlData);
    return true;
}

// The message is 1 + 4 + 4 + 64 = 73 bytes with or without data; non-null data must supply 64
// readable bytes.
bool RFBPrivilege::SendKickRequest(int value, unsigned char* data) {
    StreamWriter w(*protocol->stream);
    w.Put8(msg::kKickRequest).Put32(static_cast<uint32_t>(value)).Put32(0);
    if (data != nullptr) {
        w.Put(data, kKickDataSize);
    } else {
        w.Zeros(kKickDataSize);  // no host bytes: send zeros, never read through null
    }
    w.Flush();
    return true;
}

bool RFBPrivilege::ViewerConfig(int id, unsigned char* config) {
    storeViewerConfig(id, config);
    return true;
}
