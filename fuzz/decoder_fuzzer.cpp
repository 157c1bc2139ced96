// One video decoder (MOVANI_FUZZ_ENCODING) over several frames of one input,
// so that what a decoder carries from frame to frame is exercised too. The
// payload sits at the start of the screen's 6 MiB buffer with everything past
// its real length poisoned, and the frame buffer is exactly as large as the
// input says: a read past the payload or a write past the frame is a fault.
#include <sanitizer/asan_interface.h>

#include <cstdint>
#include <cstdlib>
#include <algorithm>
#include <cstring>
#include <memory>
#include <vector>

#include "DecoderInput.h"
#include "TailBuffer.h"
#include "common/ByteReader.h"
#include "common/ErrMsg.h"
#include "decoder/RMDecoder.h"
#if MOVANI_FUZZ_ENCODING == 88
#include "decoder/aspeed/ast_jpeg_factory.h"
#endif

namespace {

struct Buffers {
    std::unique_ptr<uint8_t[]> payload{new uint8_t[kPayloadBufferSize]};
    std::unique_ptr<UpdateBlock[]> blocks{new UpdateBlock[kUpdateBlockCapacity]};
    // Bytes at the start of `payload` that are not poisoned.
    size_t valid = kPayloadBufferSize;
    std::unique_ptr<fuzz::TailBuffer> frames{new fuzz::TailBuffer(fuzz::kMaxFrameBytes)};
};

Buffers& Shared() {
    static Buffers b = [] {
        Buffers fresh;
        ASAN_POISON_MEMORY_REGION(fresh.payload.get(), kPayloadBufferSize);
        fresh.valid = 0;
        return fresh;
    }();
    return b;
}

// The screen takes the magnitude of a negative extent.
int16_t Magnitude(int16_t v) {
    if (v >= 0) return v;
    if (v == INT16_MIN) return INT16_MAX;
    return static_cast<int16_t>(-v);
}

void Cursor(RMDecoder& decoder, ByteReader& in) {
    uint32_t x = 0, y = 0;
    uint8_t w = 0, h = 0, type = 0;
    if (!in.be32(x) || !in.be32(y) || !in.u8(w) || !in.u8(h) || !in.u8(type)) return;
    const size_t width = 1 + w % fuzz::kMaxCursorSide;
    const size_t height = 1 + h % fuzz::kMaxCursorSide;
    const size_t pixels = width * height;
    std::vector<uint16_t> shape(pixels, 0);
    size_t shapeBytes = std::min(pixels * 2, in.remaining());
    std::memcpy(shape.data(), in.rest().data(), shapeBytes);
    in.skip(shapeBytes);
    std::vector<uint8_t> background(pixels * 4, 0x5A);
    std::vector<uint8_t> output(pixels * 4, 0);
    CursorInfo ci;
    ci.x = static_cast<int32_t>(x);
    ci.y = static_cast<int32_t>(y);
    ci.width = static_cast<int32_t>(width);
    ci.height = static_cast<int32_t>(height);
    ci.type = type;
    ci.shape = shape.data();
    ci.background = background.data();
    ci.output = output.data();
    decoder.MixedCursor(ci);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    Buffers& shared = Shared();
    ByteReader in(data, size);
    uint32_t capacity = 0;
    if (!in.be32(capacity)) return 0;
    const size_t frameLength = capacity % (fuzz::kMaxFrameBytes + 1);
    // Exactly the announced capacity, not rounded up: a byte more is a fault.
    uint8_t* frame = shared.frames->take(frameLength);
    uint8_t* payload = shared.payload.get();
    UpdateBlocks_t updates{0, shared.blocks.get()};

    RMDecoder* decoder = nullptr;
#if MOVANI_FUZZ_ENCODING == 88
    // The bit-stream decoder itself, beside the adapter that will own one.
    std::unique_ptr<ASTDecode> bitstream(MakeAspeedJpegDecoder(payload, FrameBuffer(frame, frameLength)));
#endif
    for (int n = 0; n < fuzz::kMaxFrames && !in.atEnd(); ++n) {
        uint16_t x = 0, y = 0, w = 0, h = 0;
        uint8_t level = 0, mode = 0, flags = 0;
        uint32_t announced = 0;
        if (!in.be16(x) || !in.be16(y) || !in.be16(w) || !in.be16(h) || !in.u8(level) || !in.u8(mode) ||
            !in.u8(flags) || !in.be32(announced))
            break;
        const size_t length = std::min<size_t>({size_t{announced}, in.remaining(), kPayloadBufferSize});
        // Only the bytes whose state changes are (un)poisoned: the whole
        // buffer each frame would cost more than most decodes.
        ASAN_UNPOISON_MEMORY_REGION(payload, length);
        std::memcpy(payload, in.rest().data(), length);
        in.skip(length);
        if (length < shared.valid) ASAN_POISON_MEMORY_REGION(payload + length, shared.valid - length);
        shared.valid = length;

        Decodeinfo rect;
        rect.x = static_cast<int16_t>(x);
        rect.y = static_cast<int16_t>(y);
        rect.width = static_cast<int16_t>(w);
        rect.height = static_cast<int16_t>(h);
        rect.encoding = MOVANI_FUZZ_ENCODING;
        rect.level = level;
        rect.mode = mode;
        decoder = RMDecoder::GetDecoder(rect, payload, frame, frameLength);
        if (decoder == nullptr) break;
        decoder->info = rect;
        decoder->info.width = Magnitude(rect.width);
        decoder->info.height = Magnitude(rect.height);
        decoder->payloadLength = static_cast<uint32_t>(length);
        updates.count = 0;
        try {
            decoder->Decode(updates);
        } catch (const ErrMsg& e) {
            // Only the multi-session refusal may leave a decoder.
            if (e.code != errmsg::kMultiSession) std::abort();
        }
        if (updates.count > kUpdateBlockCapacity) std::abort();
#if MOVANI_FUZZ_ENCODING == 88
        ASTDecodeInfo astInfo;
        astInfo.decoderId = MOVANI_FUZZ_ENCODING;
        astInfo.x = rect.x;
        astInfo.y = rect.y;
        astInfo.width = decoder->info.width;
        astInfo.height = decoder->info.height;
        astInfo.mode = mode;
        updates.count = 0;
        bitstream->decode(astInfo, updates, static_cast<uint32_t>(length));
        if (updates.count > kUpdateBlockCapacity) std::abort();
#endif
        if (flags & fuzz::kFlagCursor) Cursor(*decoder, in);
    }
    delete RMDecoder::DecoderHandle;
    return 0;
}
