// Stand-ins for the keyboard and mouse until their real implementations are
// merged: they register, keep the stream in step and send nothing.
#include "input/RFBKeyboard.h"
#include "input/RFBMouse.h"
#include "protocol/RMProtocol.h"

// The object registers itself with the protocol object, so p must not be null.
RFBKeyboard::RFBKeyboard(RMProtocol* p) : RMKeyboard(p) { p->keyboard = this; }
RFBKeyboard::~RFBKeyboard() = default;
int RFBKeyboard::KeyboardAction(KeyInfo_t) { return 1; }
int RFBKeyboard::KeyboardSync() { return 1; }
int RFBKeyboard::KeyboardReset() { return 1; }
int RFBKeyboard::KeyboardUpdateInfo() { return 1; }
KeyTypeInfo_t RFBKeyboard::KeyboardGetType() { return keyInfo; }
int RFBKeyboard::KeyboardSetType(KeyTypeInfo_t info) {
    // The stored value is only handed back by KeyboardGetType; nothing is sent.
    keyInfo = info;
    return 1;
}
int RFBKeyboard::ProcKeyboardInfo() {
    // The body of this message is two bytes, which RFBKeyboard.cpp reads as encrypt and type. They
    // must be consumed even though they are unused, or the next read would start in the middle of
    // this message.
    protocol->stream->StreamReadSkip(2);
    return 1;
}
int RFBKeyboard::Sendkey(int, int) { return 1; }
int RFBKeyboard::processVK(KeyInfo_t) { return 1; }

// The cipher can stay null because SendMouse below returns without using it.
RFBMouse::RFBMouse(RMProtocol* p) : RMMouse(p), pointerInfo{}, cipher(nullptr) { p->mouse = this; }
RFBMouse::~RFBMouse() = default;
int RFBMouse::MouseAction(MouseInfo_t) { return 1; }
int RFBMouse::MouseSync() { return 1; }
int RFBMouse::MouseReset() { return 1; }
int RFBMouse::MouseUpdateInfo() { return 1; }
PTerInfo_t RFBMouse::MouseGetPT() { return pointerInfo; }
int RFBMouse::MouseSetPT(PTerInfo_t info) {
    pointerInfo = info;
    return 1;
}
int RFBMouse::ProcMouseInfo() {
    // Skips the encrypt and mode bytes, for the same reason as in ProcKeyboardInfo.
    protocol->stream->StreamReadSkip(2);
    return 1;
}
int RFBMouse::MouseHotPlug() { return 1; }
int RFBMouse::SendMouse(MouseInfo_t) { return 1; }
