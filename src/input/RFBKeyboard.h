// Key events to the controller, and the controller's keyboard information.
#pragma once
#include <cstdint>
#include <map>

#include "input/RMKeyboard.h"

class RFBKeyboard : public RMKeyboard {
public:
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

    KeyTypeInfo_t keyInfo;
    std::map<int32_t, uint32_t> charMap;
    std::map<int32_t, uint32_t> keyMap;
    std::map<int32_t, uint32_t> scanMap;
};
