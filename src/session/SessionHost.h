// What a session tells its host. Every call runs on the thread that is inside
// the session at the time: the frame thread (RunImage, GetDecodeImage,
// UpdateImage) for the frame and server-message callbacks, Init's thread for
// setViewerConfig, the capture thread for genKeyEvent. The defaults do nothing,
// so a host implements only what it uses.
#pragma once
#include <cstddef>
#include <cstdint>

#include "decoder/RMDecoder.h"

class SessionHost {
public:
    virtual ~SessionHost() = default;

    // The screen's size changed (its encoding is then GetPlatVer()).
    virtual void changeResolution(int, int) {}
    // One changed rectangle of the frame just decoded, in list order.
    virtual void addClipBounds(int, int, int, int) {}
    // The frame's whole list: addClipBounds for every entry in order, each
    // 16-bit value widened with its sign. A host whose calls are dear (a VM
    // thousands of times a frame) takes the list in one go.
    virtual void addClipBoundsList(const UpdateBlock* blocks, size_t count) {
        for (size_t i = 0; i < count; ++i)
            addClipBounds(static_cast<int16_t>(blocks[i].x), static_cast<int16_t>(blocks[i].y),
                          static_cast<int16_t>(blocks[i].width), static_cast<int16_t>(blocks[i].height));
    }
    // A frame-loop call caught a failure with this code (its line is printed).
    virtual void errorHandler(int) {}
    // Privilege information: the two values and 256 bytes of data.
    virtual void privilegeCtrl(int, int, const unsigned char*) {}
    virtual void setNormalStart(int) {}
    // The session identifier and the 4 configuration bytes of the login.
    virtual void setViewerConfig(int, const unsigned char*) {}
    // The controller answered the on-screen language query.
    virtual void getScreenUILangConf(int, int) {}
    // A cursor message arrived in quick-cursor mode.
    virtual void getQuickCursorUpdate() {}
    // A Windows logo key went down (1) or up (0) while filtering is on.
    virtual void genKeyEvent(int) {}

    // The frame monitor: held around the few statements on the full-update
    // flag, never across a host call, a send or a decode. A host without a
    // monitor of its own may leave both empty: the session serialises them.
    virtual void lockFrame() {}
    virtual void unlockFrame() {}
};
