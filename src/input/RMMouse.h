/*
 * Defines the mouse interface and its plain structs; the default methods do nothing and report
 * success.
 */
#pragma once
#include <cstdint>

class RMProtocol;

struct MouseInfo_t {
    int32_t x = 0;
    int32_t y = 0;
    /* RFBMouse sends only the low byte, one bit per button. */
    int32_t buttons = 0;
    /* Signed step count in the low 16 bits, positive for up; 0 means an ordinary pointer event. */
    int32_t wheel = 0;
};

struct PTerInfo_t {
    uint8_t updated = 0;
    int32_t mode = 0;
    int32_t encrypt = 0;
};

class RMMouse {
public:
    explicit RMMouse(RMProtocol* p) : protocol(p) {}
    virtual ~RMMouse() = default;
    RMMouse(const RMMouse&) = delete;
    RMMouse& operator=(const RMMouse&) = delete;

    virtual int MouseAction(MouseInfo_t) { return 1; }
    virtual int MouseSync() { return 1; }
    virtual int MouseReset() { return 1; }
    virtual int MouseUpdateInfo() { return 1; }
    virtual PTerInfo_t MouseGetPT() { return {}; }
    virtual int MouseSetPT(PTerInfo_t) { return 1; }
    virtual int ProcMouseInfo() { return 1; }
    virtual int MouseHotPlug() { return 1; }

    RMProtocol* protocol;
};
