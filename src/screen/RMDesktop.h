// The per-connection objects built once the user is logged in. Each one
// registers itself in the protocol when it is made, so the dispatcher can
// hand it its server messages.
#pragma once
#include <memory>

#include "input/RFBKeyboard.h"
#include "input/RFBMouse.h"
#include "protocol/RFBPrivilege.h"
#include "screen/RFBScreen.h"

class RMProtocol;

class RMDesktop {
public:
    explicit RMDesktop(RMProtocol* p);
    ~RMDesktop();
    RMDesktop(const RMDesktop&) = delete;
    RMDesktop& operator=(const RMDesktop&) = delete;

    std::unique_ptr<RFBKeyboard> keyboard;
    std::unique_ptr<RFBMouse> mouse;
    std::unique_ptr<RFBScreen> screen;
    std::unique_ptr<RFBPrivilege> privilege;
};
