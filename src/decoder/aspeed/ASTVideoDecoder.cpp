/*
 * Adapts the RMDecoder interface to the ASPEED bit-stream decoders and blends cursor images.
 * Decode hands the rectangle's geometry to a stream decoder, made on the first rectangle with a
 * known encoding, then copies the level and mode it found back into info. MixedCursor stands
 * apart: it works only on the buffers in its argument and touches no decoder state.
 */
#include "decoder/aspeed/ASTVideoDecoder.h"

#include <algorithm>

#include "decoder/aspeed/ast2100.h"
#include "decoder/aspeed/ast_jpeg_factory.h"

namespace {

// Cursor pixel fields: 4-bit blue, green, red, then alpha or mask bits.
constexpr uint16_t kCursorMask = 0x8000;
// Looked at only when kCursorMask is set too; alone it has no effect on a type 0 cursor.
constexpr uint16_t kCursorInvert = 0x4000;
constexpr int kAlphaMax = 15;
// A 4-bit level n is shown as n * 16.
constexpr int kNibbleScale = 16;

}  // namespace

ASTVideoDecoder::ASTVideoDecoder(Decodeinfo decodeInfo, unsigned char* payload, unsigned char* frame,
                                 size_t frameLength)
    : RMDecoder(decodeInfo), payload_(payload), frame_(frame, frameLength) {}

ASTVideoDecoder::~ASTVideoDecoder() = default;

int ASTVideoDecoder::Decode(UpdateBlocks_t& updates) {
    astInfo.decoderId = info.encoding;
    astInfo.x = info.x;
    astInfo.y = info.y;
    astInfo.width = info.width;
    astInfo.height = info.height;
    if (streamKind_ == 0) {
        // The kind made for the first rectangle stays for the adapter's life,
        // even when no decoder of that kind could be made.
        if (info.encoding == encoding::kAspeedJpeg) {
            streamKind_ = info.encoding;
            stream.reset(MakeAspeedJpegDecoder(payload_, frame_));
        } else if (info.encoding == encoding::kAst2100) {
            streamKind_ = info.encoding;
            stream = std::make_unique<ast2100>(payload_, frame_);
        }
    }
    // An unknown encoding leaves streamKind_ at 0, so a later rectangle can still create the
    // decoder.
    if (!stream) return 0;
    const uint32_t length = static_cast<uint32_t>(std::min<uint64_t>(payloadLength, kPayloadBufferSize));
    const int result = stream->decode(astInfo, updates, length);
    // Copied back even when decoding failed.
    info.level = astInfo.lumaLevel;
    info.mode = astInfo.mode;
    return result != 0 ? 1 : 0;
}

int ASTVideoDecoder::MixedCursor(CursorInfo cursor) {
    if (cursor.width <= 0 || cursor.height <= 0 || cursor.shape == nullptr || cursor.background == nullptr ||
        cursor.output == nullptr)
        return 1;
    // Widened before multiplying, since the product of two int32_t sizes can overflow; both are
    // positive here.
    const size_t count = static_cast<size_t>(cursor.width) * static_cast<size_t>(cursor.height);
    for (size_t i = 0; i < count; ++i) {
        const uint16_t v = cursor.shape[i];
        const uint8_t* bg = cursor.background + i * 4;
        uint8_t* out = cursor.output + i * 4;
        // Bytes 1, 2, 3: blue, green, red; byte 0 is left as it is.
        const int colour[3] = {(v & 0xF) * kNibbleScale, ((v >> 4) & 0xF) * kNibbleScale,
                               ((v >> 8) & 0xF) * kNibbleScale};
        for (int ch = 0; ch < 3; ++ch) {
            const uint8_t b = bg[ch + 1];
            int o;
            if (cursor.type == 0) {
                if (!(v & kCursorMask)) {
                    o = colour[ch];
                } else if (v & kCursorInvert) {
                    o = static_cast<uint8_t>(~b);
                } else {
                    o = b;
                }
            } else {
                // The top four bits weigh cursor against background: v = 0x800F over a blue of 100
                // gives (240 * 8 + 100 * 7) / 15 = 174.
                const int a = v >> 12;
                o = (colour[ch] * a + b * (kAlphaMax - a)) / kAlphaMax;
            }
            out[ch + 1] = static_cast<uint8_t>(o);
        }
    }
    return 1;
}
