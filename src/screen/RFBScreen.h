// Framebuffer updates: the requests, the reading of each update into the
// payload buffer and its decode into the host's frame buffer; the cursor
// messages and the host's cursor buffer; the on-screen language reply.
#pragma once
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>

#include "screen/RMScreen.h"
#include "screen/ScreenConstants.h"

class NtwStream;

class RFBScreen : public RMScreen {
public:
    explicit RFBScreen(RMProtocol* p);
    ~RFBScreen() override;

    bool ScreenUpdate(ScreenReqInfo_t req) override;
    bool ScreenCalibration() override;
    bool ScreenSetPosition(ScreenPos_t pos) override;
    bool ScreenSetInfo(ScreenInfo_t newInfo) override;
    ScreenInfo_t ScreenGetInfo() override;
    // The first frame buffer stays (with its capacity); the cursor buffer is
    // replaced every time.
    void ScreenSetFrameBuff(unsigned char* frameBuf, size_t frameLength, unsigned char* cursorBuf,
                            size_t cursorLength) override;
    unsigned char* ScreenGetFreame() override;
    unsigned char* GeFrontGround() override;

    void GetScreenUILang() override;
    virtual bool GetCursorPos();

    bool ScreenDecode() override;
    bool ScreenCursorPosProc() override;
    // The quality setting, safe from any thread while the frame thread
    // decodes: no pending decode is run. SetQuality sends the quality message
    // only when either value changes.
    void ScreenGetQuality(int32_t& level, int32_t& mode);
    bool ScreenSetQuality(int32_t level, int32_t mode);
    bool ScreenGetRect(ScreenReqInfo_t req, unsigned char* dst);

    unsigned char* frame = nullptr;
    std::unique_ptr<unsigned char[]> payload;
    unsigned char* frontGround = nullptr;
    int32_t cursorMode = 0;
    uint8_t cursorPosPending = 0;
    uint8_t cursorShapeValid = 0;
    // 16-bit pixels, kept aligned for the decoder that reads them as such.
    uint16_t cursorShape[screen::kCursorShapeSize / 2] = {};
    int32_t cursorX = 0;
    int32_t cursorY = 0;
    int32_t cursorWidth = 0;
    int32_t cursorHeight = 0;
    int32_t cursorType = 0;
    RMDecoder* decoder = nullptr;

    size_t frameLength = 0;
    size_t frontGroundLength = 0;

private:
    NtwStream* stream() const;
    bool sendQuality(int32_t level, int32_t mode);

    // Guards `info.level` and `info.mode`, which host threads read and set.
    std::mutex qualityLock_;
    void ClearCursorMode();
};
