/*
 * Defines the keyboard interface and the plain structs passed through it; the default methods do
 * nothing and report success.
 */
#pragma once
#include <cstdint>

class RMProtocol;

struct KeyInfo_t {
    int32_t vkCode = 0;
    int32_t keyCode = 0;
    int32_t extended = 0;
    int32_t keyDown = 0;
    /* In RFBKeyboard the three lock states matter only when processVK handles the release of that
       lock key. */
    int16_t numLock = 0;
    int16_t capsLock = 0;
    int16_t scrollLock = 0;
};

struct KeyTypeInfo_t {
    uint8_t updated = 0;
    int32_t type = 0;
    int32_t encrypt = 0;
};

class RMKeyboard {
public:
    explicit RMKeyboard(RMProtocol* p) : protocol(p) {}
    virtual ~RMKeyboard() = default;
    RMKeyboard(const RMKeyboard&) = delete;
    RMKeyboard& operator=(const RMKeyboard&) = delete;

    virtual int KeyboardAction(KeyInfo_t) { return 1; }
    virtual int KeyboardSync() { return 1; }
    virtual int KeyboardReset() { return 1; }
    virtual int KeyboardUpdateInfo() { return 1; }
    virtual KeyTypeInfo_t KeyboardGetType() { return {}; }
    virtual int KeyboardSetType(KeyTypeInfo_t) { return 1; }
    virtual int ProcKeyboardInfo() { return 1; }

    /* Not owned; RFBKeyboard's destructor still uses it to deregister. */
    RMProtocol* protocol;
};
