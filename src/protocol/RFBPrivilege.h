// Privilege information from the controller, kick requests to it, and the
// hand-over of the viewer configuration received at login.
#pragma once
#include <cstdint>

#include "protocol/RMPrivilege.h"

class RFBPrivilege : public RMPrivilege {
public:
    explicit RFBPrivilege(RMProtocol* p);

    bool ProcPrivilegeInfo() override;
    bool ExePrivilegeCtrl() override;
    bool SendKickRequest(int value, unsigned char* data) override;
    bool ViewerConfig(int id, unsigned char* config) override;

    uint32_t ctrlType = 0;
    uint32_t ctrlStatus = 0;
    unsigned char ctrlData[256] = {};
};
