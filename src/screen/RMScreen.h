#pragma once
#include <cstddef>
#include <cstdint>

#include "decoder/RMDecoder.h"

class RMProtocol;

struct ScreenInfo_t {
    int32_t width = 0;
    int32_t height = 0;
    int32_t level = 0;
    int32_t mode = 0;
    int32_t encoding = 0;
    UpdateBlocks_t updates;
};

struct ScreenReqInfo_t {
    int32_t x = 0;
    int32_t y = 0;
    int32_t width = 0;
    int32_t height = 0;
    uint8_t incremental = 0;
};

struct ScreenPos_t {
    int32_t x = 0;
    int32_t y = 0;
};

class RMScreen {
public:
    explicit RMScreen(RMProtocol* p);
    virtual ~RMScreen();
    RMScreen(const RMScreen&) = delete;
    RMScreen& operator=(const RMScreen&) = delete;

    virtual bool ScreenUpdate(ScreenReqInfo_t) { return true; }
    virtual bool ScreenCalibration() { return true; }
    virtual bool ScreenSetPosition(ScreenPos_t) { return true; }
    virtual bool ScreenSetInfo(ScreenInfo_t) { return true; }
    virtual ScreenInfo_t ScreenGetInfo() { return info; }
    // The host's buffers with their capacities in bytes: nothing is written
    // past them.
    virtual void ScreenSetFrameBuff(unsigned char*, size_t, unsigned char*, size_t) {}
    virtual unsigned char* ScreenGetFreame() { return nullptr; }
    virtual unsigned char* GeFrontGround() { return nullptr; }

    // The server messages the dispatcher hands the screen: a framebuffer
    // update (true when decoded), a cursor message, the language reply.
    virtual bool ScreenDecode() { return true; }
    virtual bool ScreenCursorPosProc() { return true; }
    virtual void GetScreenUILang() {}

    RMProtocol* protocol;
    ScreenInfo_t info;
};
