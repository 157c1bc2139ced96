/*
 * Sends key events to the controller and keeps the keyboard state it reports. KeyboardAction
 * passes a key code straight to Sendkey, while processVK separately translates a host key through
 * the three maps filled by the constructor. KeyboardUpdateInfo asks for the keyboard state and
 * ProcKeyboardInfo later stores the answer in the shared keyInfo. The object registers itself in
 * the protocol object and withdraws on destruction.
 */
#include "input/RFBKeyboard.h"

#include "input/input_constants.h"
#include "input/keymap_table.h"
#include "net/NtwStream.h"
#include "protocol/MessageTypes.h"
#include "protocol/RMProtocol.h"

namespace {

constexpr int32_t kLowByte = 0xFF;
constexpr int32_t kLow16 = 0xFFFF;

// Returns the low 16 bits of the entry, or 0 when there is none; processVK takes 0 as the signal
// to try the next map.
int lookUp(const std::map<int32_t, uint32_t>& m, int32_t key) {
    auto it = m.find(key);
    return it == m.end() ? 0 : static_cast<int>(it->second & kLow16);
}

}  // namespace

RFBKeyboard::RFBKeyboard(RMProtocol* p) : RMKeyboard(p) {
    // The maps are filled before the object is registered, so whoever reaches it through the
    // protocol finds them complete.
    FillKeymaps(kKeymapTable, charMap, keyMap, scanMap);
    p->keyboard = this;
}

RFBKeyboard::~RFBKeyboard() {
    // The dispatcher must not hand message 53 to a keyboard that is gone.
    if (protocol != nullptr && protocol->keyboard == this) protocol->keyboard = nullptr;
    charMap.clear();
    keyMap.clear();
    scanMap.clear();
}

int RFBKeyboard::KeyboardAction(KeyInfo_t info) {
    Sendkey(info.keyCode, info.keyDown);
    return 1;
}

int RFBKeyboard::KeyboardSync() { return 1; }

int RFBKeyboard::KeyboardReset() { return 1; }

int RFBKeyboard::KeyboardUpdateInfo() {
    // Cleared before the request goes out; clearing it afterwards could erase the mark set by a
    // quick answer.
    keyInfo.updated = 0;
    StreamWriter(*protocol->stream).Put8(msg::kKeyboardInfoRequest).Flush();
    return 1;
}

KeyTypeInfo_t RFBKeyboard::KeyboardGetType() { return keyInfo.load(); }

int RFBKeyboard::KeyboardSetType(KeyTypeInfo_t) { return 1; }

int RFBKeyboard::ProcKeyboardInfo() {
    NtwStream* s = protocol->stream;
    keyInfo.encrypt = s->StreamRead8();
    keyInfo.type = s->StreamRead8();
    // Set last, so a thread that sees 1 also sees the values just read.
    keyInfo.updated = 1;
    return 1;
}

int RFBKeyboard::Sendkey(int key, int down) {
    const auto k = static_cast<uint32_t>(key);
    unsigned char m[input::kKeyEventSize] = {};
    m[0] = msg::kKeyEvent;
    m[1] = input::kPlainForm;
    m[2] = static_cast<unsigned char>(down & kLowByte);
    // The key code goes out big-endian: 0xFF0D becomes 00 00 FF 0D. Bytes not assigned here stay
    // zero.
    m[5] = static_cast<unsigned char>(k >> 24);
    m[6] = static_cast<unsigned char>(k >> 16);
    m[7] = static_cast<unsigned char>(k >> 8);
    m[8] = static_cast<unsigned char>(k);
    StreamWriter w(*protocol->stream);
    keyInfo.encrypt = 0;  // key events always go out plain
    w.Put(m, sizeof m).Flush();
    return 1;
}

int RFBKeyboard::processVK(KeyInfo_t info) {
    int32_t vk = info.vkCode;
    int32_t scan = info.keyCode;
    if ((info.extended & kLowByte) != 0) {
        // Wrapping, not overflowing: the codes come unchecked from the host.
        vk = static_cast<int32_t>(static_cast<uint32_t>(vk) + kExtendedKeyOffset);
        scan = static_cast<int32_t>(static_cast<uint32_t>(scan) + kExtendedKeyOffset);
    }
    if (info.keyDown == 0) {
        // Tests the untouched vkCode, so the extended offset cannot hide a lock key. The lock
        // state picks the result: releasing Caps Lock with capsLock set gives 0x2FFE5.
        switch (info.vkCode) {
            case input::kVkCapsLock: return info.capsLock != 0 ? input::kCapsLockOn : input::kCapsLockOff;
            case input::kVkNumLock: return info.numLock != 0 ? input::kNumLockOn : input::kNumLockOff;
            case input::kVkScrollLock:
                return info.scrollLock != 0 ? input::kScrollLockOn : input::kScrollLockOff;
            default: break;
        }
    }
    if (int c = lookUp(charMap, vk); c != 0) return c;
    // A key known only in the other extended state still finds its keysym.
    int32_t keyMapKey = keyMap.count(vk) != 0 ? vk : vk ^ kExtendedKeyOffset;
    if (int k = lookUp(keyMap, keyMapKey); k != 0) return k;
    // The last resort is the scan code, looked up with the same extended offset; 0 means that no
    // map knows the key.
    return lookUp(scanMap, scan);
}
