// The steps of the session target's input, shared with the seed generator.
#pragma once
#include <cstdint>

namespace fuzz {

enum SessionStep : uint8_t {
    kFeedNext, kFeedCurrent, kCloseCurrent, kKeepActive, kCheckValidUser, kInit, kRunImage, kGetDecodeImage,
    kUpdateImage, kRefresh, kChangeScreenInfo, kKeyboardAction, kMouseAction, kSetMouseMode, kSyncMouse, kHotPlug,
    kUpdateInfo, kSendPrivilegeCtrl, kSendKeepAliveAck, kSetQosParameter, kSetScreenUILang, kGetScreenUILang,
    kStartCapture, kStopCapture, kLoad, kUnload, kStop, kSetReplayRecord, kDestory, kGetters, kLeds, kOps
};

}  // namespace fuzz
