// Pointer events to the controller, plain or encrypted, and the pointer
// messages around them.
#pragma once
#include "input/RFBKMCryto.h"
#include "input/RMMouse.h"

class RFBMouse : public RMMouse {
public:
    explicit RFBMouse(RMProtocol* p);
    ~RFBMouse() override;

    int MouseAction(MouseInfo_t info) override;
    int MouseSync() override;
    int MouseReset() override;
    int MouseUpdateInfo() override;
    PTerInfo_t MouseGetPT() override;
    int MouseSetPT(PTerInfo_t info) override;
    int ProcMouseInfo() override;
    int MouseHotPlug() override;

    int SendMouse(MouseInfo_t info);

    PTerInfo_t pointerInfo;
    RFBKMCryto* cipher;
};
