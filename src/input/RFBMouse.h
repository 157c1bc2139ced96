// Pointer events to the controller, plain or encrypted, and the pointer
// messages around them.
#pragma once
#include <atomic>
#include <cstdint>
#include <memory>

#include "input/RFBKMCryto.h"
#include "input/RMMouse.h"

class RFBMouse : public RMMouse {
public:
    // `pointerInfo` is read and written by the frame loop and host threads.
    struct SharedPTerInfo {
        std::atomic<uint8_t> updated{0};
        std::atomic<int32_t> mode{1};
        std::atomic<int32_t> encrypt{0};
        PTerInfo_t load() const { return {updated.load(), mode.load(), encrypt.load()}; }
    };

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

    // 0 when the event had to be encrypted and could not be: nothing was sent.
    int SendMouse(MouseInfo_t info);

    SharedPTerInfo pointerInfo;
    std::unique_ptr<RFBKMCryto> cipher;
};
