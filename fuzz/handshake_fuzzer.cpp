// Version, security type, login and the client and server initialisation,
// answered by an arbitrary controller. Input: the largest piece one socket
// read returns (u8, 0 for no limit), then the controller's bytes.
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include <memory>

#include "FakeSocket.h"
#include "common/ErrMsg.h"
#include "protocol/RFBProtocol.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1) return 0;
    RFBProtocol protocol;
    protocol.stream = new NtwStream(std::make_unique<FakeSocket>(data + 1, size - 1, data[0]));
    Userinfo_t user{};
    std::memcpy(user.userName, "admin", 5);
    std::memcpy(user.passwd, "secret", 6);
    try {
        if (protocol.ProcVersion() && protocol.ProcSecurity()) protocol.Authenticate(user);
    } catch (const ErrMsg& e) {
        if (e.code != errmsg::kNetwork) std::abort();
    }
    return 0;
}
