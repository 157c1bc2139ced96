/*
 * Creates the decoder that matches a frame's encoding and keeps it in DecoderHandle, one slot
 * shared by the whole process. GetDecoder fills the slot, and the base destructor empties it. The
 * other methods are defaults that decode nothing.
 */
#include "decoder/RMDecoder.h"

#include "decoder/aspeed/ASTVideoDecoder.h"
#include "decoder/hermon/HermonVideoDecoder.h"
#include "decoder/pilot3/Pilot3VideoDecoder.h"
#include "decoder/yarkon/YarkonVideoDecoder.h"

RMDecoder* RMDecoder::DecoderHandle = nullptr;

RMDecoder::RMDecoder(Decodeinfo decodeInfo) : info(decodeInfo) {}

RMDecoder::~RMDecoder() {
    // The check keeps the slot intact when a decoder other than the current one is destroyed.
    if (DecoderHandle == this) DecoderHandle = nullptr;
}

int RMDecoder::Decode(UpdateBlocks_t&) { return 1; }

int RMDecoder::MixedCursor(CursorInfo) { return 0; }

unsigned char* RMDecoder::GetDecodedFrame() { return nullptr; }

RMDecoder* RMDecoder::GetDecoder(Decodeinfo decodeInfo, unsigned char* payload, unsigned char* frame,
                                 size_t frameLength) {
    // The arguments are ignored while a decoder exists, so another encoding gets its own decoder
    // only once the slot is empty.
    if (DecoderHandle != nullptr) return DecoderHandle;
    switch (decodeInfo.encoding) {
        case encoding::kAst2100:
        case encoding::kAspeedJpeg:
            DecoderHandle = new ASTVideoDecoder(decodeInfo, payload, frame, frameLength);
            break;
        case encoding::kHermon:
            DecoderHandle = new HermonVideoDecoder(decodeInfo, payload, frame, frameLength);
            break;
        case encoding::kYarkon:
            DecoderHandle = new YarkonVideoDecoder(decodeInfo, payload, frame, frameLength);
            break;
        case encoding::kPilot3:
            DecoderHandle = new Pilot3VideoDecoder(decodeInfo, payload, frame, frameLength);
            break;
        default:
            return nullptr;
    }
    return DecoderHandle;
}
