// Key events to the controller, and the controller's keyboard information.
#pragma once
#include <atomic>
#include <cstdint>
#include <map>

#include "input/RMKeyboard.h"

class RFBKeyboard : public RMKeyboard {
public:
    // `keyInfo` is written by the frame loop and by event threads.
    struct SharedKeyTypeInfo {
        std::atomic<uint8_t> updated{0};
        std::atomic<int32_t> type{0};
        std::atomic<int32_t> encrypt{0};
        KeyTypeInfo_t load() const { return {updated.load(), type.load(), encrypt.load()}; }
    };

    explicit RFBKeyboard(RMProtocol* p);
    ~RFBKeyboard() override;

    int KeyboardAction(KeyInfo_t info) override;
    int KeyboardSync() override;
    int KeyboardReset() override;
    int KeyboardUpdateInfo() override;
    KeyTypeInfo_t KeyboardGetType() override;
    int KeyboardSetType(KeyTypeInfo_t info) override;
    int ProcKeyboardInfo() override;

    virtual int Sendkey(int key, int down);
    virtual int processVK(KeyInfo_t info);

    SharedKeyTypeInfo keyInfo;
    std::map<int32_t, uint32_t> charMap;
    std::map<int32_t, uint32_t> keyMap;
    std::map<int32_t, uint32_t> scanMap;
};
