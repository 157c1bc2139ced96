// The abstract video decoder and the factory that keeps the library's one decoder.
#pragma once
#include <cstddef>
#include <cstdint>
#include <span>

// Encoding numbers of a framebuffer-update rectangle.
namespace encoding {
inline constexpr int32_t kAst2100 = 87;
inline constexpr int32_t kAspeedJpeg = 88;
inline constexpr int32_t kHermon = 89;
inline constexpr int32_t kYarkon = 96;
inline constexpr int32_t kPilot3 = 97;
}  // namespace encoding

// The screen's payload buffer: one rectangle's payload from its first byte.
inline constexpr size_t kPayloadBufferSize = 6291456;
// Room of the changed-block list.
inline constexpr size_t kUpdateBlockCapacity = 32768;
// Both position fields with all bits set mark a full-screen update.
inline constexpr uint16_t kFullScreenMark = 65535;

struct Decodeinfo {
    int16_t x = 0;
    int16_t y = 0;
    int16_t width = 0;
    int16_t height = 0;
    int32_t encoding = 0;
    int32_t level = 0;
    int32_t mode = 0;
};

struct UpdateBlock {
    uint16_t x;
    uint16_t y;
    uint16_t width;
    uint16_t height;
};

struct UpdateBlocks_t {
    uint64_t count = 0;
    UpdateBlock* blocks = nullptr;
};

// Appends one changed block. A frame that changes more blocks than the list
// holds is reported as one full-screen update instead, the mark the
// full-screen decoders already use, so the host still repaints everything.
// Real block positions are at most 255, so the mark in the first entry can
// only mean that the list has collapsed; it then stays collapsed.
inline bool IsFullScreenMark(const UpdateBlock& b) {
    return b.x == kFullScreenMark && b.y == kFullScreenMark;
}
inline void AppendUpdate(UpdateBlocks_t& updates, UpdateBlock block) {
    if (updates.blocks == nullptr) return;
    if (updates.count > 0 && IsFullScreenMark(updates.blocks[0])) return;
    if (updates.count >= kUpdateBlockCapacity) {
        updates.count = 1;
        updates.blocks[0] = {kFullScreenMark, kFullScreenMark, 16, 16};
        return;
    }
    updates.blocks[updates.count++] = block;
}

// Replaces the whole list by the full-screen mark.
inline void SetFullScreenUpdate(UpdateBlocks_t& updates) {
    if (updates.blocks == nullptr) return;
    updates.count = 1;
    updates.blocks[0] = {kFullScreenMark, kFullScreenMark, 16, 16};
}

struct CursorInfo {
    int32_t x = 0;
    int32_t y = 0;
    int32_t width = 0;
    int32_t height = 0;
    int32_t type = 0;
    const uint16_t* shape = nullptr;
    const uint8_t* background = nullptr;
    uint8_t* output = nullptr;
};

class RMDecoder {
public:
    explicit RMDecoder(Decodeinfo decodeInfo);
    virtual ~RMDecoder();
    RMDecoder(const RMDecoder&) = delete;
    RMDecoder& operator=(const RMDecoder&) = delete;

    virtual int Decode(UpdateBlocks_t& updates);
    virtual int MixedCursor(CursorInfo cursor);
    virtual unsigned char* GetDecodedFrame();

    // The library's decoder, made for the first known encoding. `frameLength`
    // is the capacity of the host's frame buffer: no decoder writes past it.
    static RMDecoder* GetDecoder(Decodeinfo decodeInfo, unsigned char* payload, unsigned char* frame,
                                 size_t frameLength);
    static RMDecoder* DecoderHandle;

    Decodeinfo info;
    int32_t decodePending = 0;
    // Bytes of the current payload that really arrived; the screen sets it
    // before every decode and no decoder reads beyond it.
    uint32_t payloadLength = 0;
};
