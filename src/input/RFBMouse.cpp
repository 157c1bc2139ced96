/*
 * Turns mouse input into pointer messages and keeps the pointer settings shared with the
 * controller. MouseAction expands wheel movement into clicks and hands each event to SendMouse,
 * which writes it plain or encrypted according to pointerInfo.encrypt. That setting changes
 * through MouseSetPT, which also tells the controller, or through ProcMouseInfo, which stores what
 * the controller reports. The remaining methods send short control messages through the same
 * stream.
 */
#include "input/RFBMouse.h"

#include <cstdlib>
#include <cstring>

#include "input/input_constants.h"
#include "net/NtwStream.h"
#include "protocol/MessageTypes.h"
#include "protocol/RMProtocol.h"

namespace {

constexpr int32_t kLowByte = 0xFF;

// Stores the low 16 bits, high byte first: 1920 becomes 07 80, and higher bits are dropped.
void put16(unsigned char* p, int32_t v) {
    p[0] = static_cast<unsigned char>(v >> 8);
    p[1] = static_cast<unsigned char>(v);
}

void sendBytes(NtwStream* s, const unsigned char* bytes, unsigned int n) { StreamWriter(*s).Put(bytes, n).Flush(); }

}  // namespace

RFBMouse::RFBMouse(RMProtocol* p) : RMMouse(p), cipher(std::make_unique<RFBKMCryto>()) {
    p->mouse = this;
    pointerInfo.mode = 1;
    pointerInfo.encrypt = 0;
}

RFBMouse::~RFBMouse() {
    // The dispatcher must not hand messages 53 and 55 to a mouse that is gone.
    if (protocol != nullptr && protocol->mouse == this) protocol->mouse = nullptr;
}

int RFBMouse::MouseAction(MouseInfo_t info) {
    if (info.wheel == 0) return SendMouse(info);
    // Only the low 16 bits count, read as signed: 0xFFFE means two steps down. Negating after
    // widening to int keeps -32768 from overflowing.
    const auto steps = static_cast<int16_t>(info.wheel & 0xFFFF);
    const int count = steps < 0 ? -static_cast<int>(steps) : steps;
    const int32_t wheelButton = steps > 0 ? input::kWheelUpButton : input::kWheelDownButton;
    const int32_t released = info.buttons;
    int result = 1;
    for (int i = 0; i < count; ++i) {
        info.buttons = released | wheelButton;
        // Each step is a press and a release, so three steps send six events. Using &= keeps the
        // remaining events going after a failure while the final result still becomes 0.
        result &= SendMouse(info);
        info.buttons = released;
        result &= SendMouse(info);
    }
    return result;
}

int RFBMouse::SendMouse(MouseInfo_t info) {
    unsigned char m[input::kPointerEventSize] = {};
    m[0] = msg::kPointerEvent;
    // Created before the form is chosen, since the stream lock must already be held when the
    // filler is drawn below.
    StreamWriter w(*protocol->stream);
    // The flag is read once, so a change from another thread cannot mix the two forms within one
    // message.
    if (pointerInfo.encrypt.load() == 0) {
        m[1] = input::kPlainForm;
        m[2] = static_cast<unsigned char>(info.buttons & kLowByte);
        put16(m + 3, info.x);
        put16(m + 5, info.y);
    } else {
        // The random filler (drawn under the stream lock, so rand() is never
        // called concurrently from here) makes equal events encrypt differently.
        unsigned char block[input::kPointerBlockSize];
        for (unsigned int i = 0; i < sizeof block; i += sizeof(int)) {
            int r = std::rand();
            std::memcpy(block + i, &r, sizeof r);
        }
        // The real fields must be written after the filler, which covers the whole block; they
        // take bytes 0 to 4 and leave 11 random ones.
        block[0] = static_cast<unsigned char>(info.buttons & kLowByte);
        put16(block + 1, info.x);
        put16(block + 3, info.y);
        if (cipher->EnCryto(reinterpret_cast<char*>(block), reinterpret_cast<char*>(m + 2), sizeof block) == 0) {
            // Never fall back to the plain form; nothing was written.
            return 0;
        }
        m[1] = input::kEncryptedForm;
    }
    w.Put(m, sizeof m).Flush();
    return 1;
}

int RFBMouse::MouseSync() {
    const unsigned char m[3] = {msg::kPointerSync, static_cast<unsigned char>(input::kPointerSyncValue >> 8),
                                static_cast<unsigned char>(input::kPointerSyncValue & 0xFF)};
    sendBytes(protocol->stream, m, sizeof m);
    return 1;
}

int RFBMouse::MouseReset() {
    const unsigned char m[2] = {msg::kPointerReset, static_cast<unsigned char>(pointerInfo.mode.load() & kLowByte)};
    sendBytes(protocol->stream, m, sizeof m);
    return 1;
}

int RFBMouse::MouseUpdateInfo() {
    // Cleared before asking, so that the mark set by ProcMouseInfo is not lost.
    pointerInfo.updated = 0;
    const unsigned char m[1] = {msg::kMouseInfoRequest};
    sendBytes(protocol->stream, m, sizeof m);
    return 1;
}

PTerInfo_t RFBMouse::MouseGetPT() { return pointerInfo.load(); }

int RFBMouse::MouseSetPT(PTerInfo_t info) {
    // Unchanged settings send no message, and then info.updated is not stored either.
    if (info.encrypt == pointerInfo.encrypt.load() && info.mode == pointerInfo.mode.load()) return 1;
    pointerInfo.updated = info.updated;
    pointerInfo.mode = info.mode;
    // Takes effect without waiting for an answer: the next SendMouse already uses the new form.
    pointerInfo.encrypt = info.encrypt;
    const unsigned char m[3] = {msg::kSetPointerMode, static_cast<unsigned char>(info.encrypt & kLowByte),
                                static_cast<unsigned char>(info.mode & kLowByte)};
    sendBytes(protocol->stream, m, sizeof m);
    return 1;
}

int RFBMouse::ProcMouseInfo() {
    NtwStream* s = protocol->stream;
    // The order of the reads is the wire order, encrypt before mode; updated follows last, so a
    // reader seeing 1 gets the new values.
    pointerInfo.encrypt = s->StreamRead8();
    pointerInfo.mode = s->StreamRead8();
    pointerInfo.updated = 1;
    return 1;
}

int RFBMouse::MouseHotPlug() {
    const unsigned char m[1] = {msg::kHotPlug};
    sendBytes(protocol->stream, m, sizeof m);
    return 1;
}
