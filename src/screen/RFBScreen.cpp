#include "screen/RFBScreen.h"

#include <cstdio>
#include <cstring>
#include <vector>

#include "common/ByteReader.h"
#include "common/HostCalls.h"
#include "net/NtwStream.h"
#include "protocol/MessageTypes.h"
#include "protocol/RMProtocol.h"

namespace {

// Reads and drops `n` bytes in pieces: the count comes from the wire and may
// exceed what any buffer or a single skip can hold.
void DropBytes(NtwStream* s, uint64_t n) {
    constexpr uint64_t kPiece = 1u << 20;
    while (n > 0) {
        uint64_t part = n < kPiece ? n : kPiece;
        s->StreamReadSkip(static_cast<unsigned int>(part));
        n -= part;
    }
}

// The magnitude of a received extent; -32768 has none in 16 bits and is
// taken as the largest one.
int16_t Magnitude(int16_t v) {
    if (v >= 0) return v;
    if (v == INT16_MIN) return INT16_MAX;
    return static_cast<int16_t>(-v);
}

void ZeroCursorMode(unsigned char* cursorBuf, size_t length) {
    if (cursorBuf != nullptr && length >= 4) std::memset(cursorBuf, 0, 4);
}

}  // namespace

RFBScreen::RFBScreen(RMProtocol* p) : RMScreen(p), payload(new unsigned char[kPayloadBufferSize]) {
    p->screen = this;
}

RFBScreen::~RFBScreen() {
    // The library keeps one decoder: a screen that outlived it (another
    // screen freed it first) must not free it again.
    if (decoder != nullptr && decoder == RMDecoder::DecoderHandle) delete decoder;
}

NtwStream* RFBScreen::stream() const { return protocol->stream; }

bool RFBScreen::ScreenUpdate(ScreenReqInfo_t req) {
    StreamWriter(*stream())
        .Put8(msg::kUpdateRequest)
        .Put8(req.incremental)
        .Put16(static_cast<uint16_t>(req.x))
        .Put16(static_cast<uint16_t>(req.y))
        .Put16(static_cast<uint16_t>(req.width))
        .Put16(static_cast<uint16_t>(req.height))
        .Flush();
    if (cursorPosPending == 1) {
        GetCursorPos();
        cursorPosPending = 0;
    }
    return true;
}

bool RFBScreen::ScreenCalibration() {
    StreamWriter(*stream()).Put8(msg::kCalibration).Put8(screen::kCalibrationOn).Flush();
    return true;
}

bool RFBScreen::ScreenSetPosition(ScreenPos_t pos) {
    StreamWriter(*stream())
        .Put8(msg::kSetPosition)
        .Put32(static_cast<uint32_t>(pos.x))
        .Put32(static_cast<uint32_t>(pos.y))
        .Flush();
    return true;
}

bool RFBScreen::ScreenSetInfo(ScreenInfo_t newInfo) {
    {
        std::lock_guard<std::mutex> guard(qualityLock_);
        if (newInfo.level == info.level && newInfo.mode == info.mode) return true;
        // The block list stays the screen's own: a caller's record may carry
        // another array, and this one is freed by the screen.
        UpdateBlocks_t own = info.updates;
        info = newInfo;
        info.updates = own;
    }
    return sendQuality(newInfo.level, newInfo.mode);
}

void RFBScreen::ScreenGetQuality(int32_t& level, int32_t& mode) {
    std::lock_guard<std::mutex> guard(qualityLock_);
    level = info.level;
    mode = info.mode;
}

bool RFBScreen::ScreenSetQuality(int32_t level, int32_t mode) {
    {
        std::lock_guard<std::mutex> guard(qualityLock_);
        if (level == info.level && mode == info.mode) return true;
        info.level = level;
        info.mode = mode;
    }
    return sendQuality(level, mode);
}

bool RFBScreen::sendQuality(int32_t level, int32_t mode) {
    StreamWriter(*stream())
        .Put8(msg::kSetQuality)
        .Put16(static_cast<uint16_t>(level))
        .Put16(static_cast<uint16_t>(mode))
        .Flush();
    return true;
}

ScreenInfo_t RFBScreen::ScreenGetInfo() {
    if (cursorMode != 0 && decoder != nullptr && decoder->decodePending == 1) {
        decoder->Decode(info.updates);
        if (info.updates.count > kUpdateBlockCapacity) SetFullScreenUpdate(info.updates);
        std::lock_guard<std::mutex> guard(qualityLock_);
        info.level = decoder->info.level;
        info.mode = decoder->info.mode;
        decoder->decodePending = 0;
    }
    std::lock_guard<std::mutex> guard(qualityLock_);
    return info;
}

void RFBScreen::ScreenSetFrameBuff(unsigned char* frameBuf, size_t frameLen, unsigned char* cursorBuf,
                                   size_t cursorLen) {
    if (frame == nullptr) {
        frame = frameBuf;
        frameLength = frameBuf == nullptr ? 0 : frameLen;
    }
    frontGround = cursorBuf;
    frontGroundLength = cursorBuf == nullptr ? 0 : cursorLen;
}

unsigned char* RFBScreen::ScreenGetFreame() { return frame; }

bool RFBScreen::ScreenDecode() {
    NtwStream* s = stream();
    s->StreamReadSkip(screen::kUpdateHeaderSkip);
    Decodeinfo rect;
    rect.x = static_cast<int16_t>(s->StreamRead16());
    rect.y = static_cast<int16_t>(s->StreamRead16());
    rect.width = static_cast<int16_t>(s->StreamRead16());
    rect.height = static_cast<int16_t>(s->StreamRead16());
    info.width = rect.width;
    info.height = rect.height;
    rect.encoding = static_cast<int32_t>(s->StreamRead32());
    info.encoding = rect.encoding;

    decoder = RMDecoder::GetDecoder(rect, payload.get(), frame, frameLength);
    if (decoder != nullptr) decoder->info = rect;

    int32_t word = static_cast<int32_t>(s->StreamRead32());
    if (word == screen::kQuickCursorMode && cursorMode == 0) {
        // Entering quick-cursor mode: the old shape belongs to the other
        // mode, and the controller must be asked where the cursor is.
        cursorPosPending = 1;
        cursorShapeValid = 0;
    }
    cursorMode = word;

    int32_t length = static_cast<int32_t>(s->StreamRead32());
    if (length <= 0) return false;
    if (decoder == nullptr || static_cast<uint64_t>(length) > kPayloadBufferSize) {
        // Nothing can use these bytes; they are consumed so that the next
        // read is the next message's type.
        DropBytes(s, static_cast<uint64_t>(length));
        return false;
    }
    decoder->info.width = Magnitude(decoder->info.width);
    decoder->info.height = Magnitude(decoder->info.height);

    s->StreamRead(payload.get(), static_cast<unsigned int>(length));
    decoder->payloadLength = static_cast<uint32_t>(length);
    info.updates.count = 0;
    if (cursorMode != 0) {
        decoder->decodePending = 1;
        return false;
    }
    int rc = decoder->Decode(info.updates);
    if (info.updates.count > kUpdateBlockCapacity) SetFullScreenUpdate(info.updates);
    std::lock_guard<std::mutex> guard(qualityLock_);
    info.level = decoder->info.level;
    info.mode = decoder->info.mode;
    return rc != 0;
}

bool RFBScreen::ScreenCursorPosProc() {
    NtwStream* s = stream();
    cursorX = static_cast<int32_t>(s->StreamRead32());
    cursorY = static_cast<int32_t>(s->StreamRead32());
    cursorWidth = static_cast<int32_t>(s->StreamRead32());
    cursorHeight = static_cast<int32_t>(s->StreamRead32());
    uint32_t shapeFlag = s->StreamRead32();
    if (shapeFlag == screen::kShapeFollows) {
        cursorType = static_cast<int32_t>(s->StreamRead32());
        // The count is width x height x 2 as received: positive (and sent)
        // when both sizes are negative too, negative (nothing to read) when
        // one is. A shape of negative sizes is never drawn.
        const auto magnitude = [](int32_t v) { return static_cast<uint64_t>(v < 0 ? -int64_t{v} : int64_t{v}); };
        uint64_t bytes = 0;
        if ((cursorWidth > 0 && cursorHeight > 0) || (cursorWidth < 0 && cursorHeight < 0))
            bytes = magnitude(cursorWidth) * magnitude(cursorHeight) * 2;
        if (bytes > sizeof cursorShape) {
            // A shape that does not fit is not drawn, and the one kept
            // before no longer matches the size just received.
            DropBytes(s, bytes);
            cursorShapeValid = 0;
        } else {
            s->StreamRead(reinterpret_cast<unsigned char*>(cursorShape), static_cast<unsigned int>(bytes));
            cursorShapeValid = 1;
        }
    }
    if (cursorMode == screen::kQuickCursorMode) {
        GetCursorPos();
        getQuickCursor();
    }
    return true;
}

unsigned char* RFBScreen::GeFrontGround() {
    if (frontGround == nullptr) {
        std::puts("FrontGround == 0");
        if (frame == nullptr) std::puts("FrameBuffer == 0");
        std::fflush(stdout);
        return nullptr;
    }
    if (frame == nullptr) {
        std::puts("FrameBuffer == 0");
        std::fflush(stdout);
        ZeroCursorMode(frontGround, frontGroundLength);
        return nullptr;
    }
    if (cursorShapeValid == 0 || cursorWidth < 1 || cursorHeight < 1 ||
        frontGroundLength < screen::kCursorHeaderSize) {
        ZeroCursorMode(frontGround, frontGroundLength);
        return nullptr;
    }
    StoreBE32(frontGround, static_cast<uint32_t>(cursorMode));
    StoreBE32(frontGround + 4, static_cast<uint32_t>(cursorX));
    StoreBE32(frontGround + 8, static_cast<uint32_t>(cursorY));
    StoreBE32(frontGround + 12, static_cast<uint32_t>(cursorWidth));
    StoreBE32(frontGround + 16, static_cast<uint32_t>(cursorHeight));
    if (cursorMode == 0) return frontGround;

    // Composed only when the shape held and the host's buffer both cover the
    // announced size; otherwise the host gets the header alone.
    uint64_t pixels = static_cast<uint64_t>(cursorWidth) * static_cast<uint64_t>(cursorHeight);
    if (pixels * 2 > sizeof cursorShape) return frontGround;
    if (pixels * screen::kCursorPixelSize > frontGroundLength - screen::kCursorHeaderSize) return frontGround;
    std::vector<unsigned char> background(pixels * screen::kCursorPixelSize, 0);
    ScreenReqInfo_t area{cursorX, cursorY, cursorWidth, cursorHeight, 0};
    ScreenGetRect(area, background.data());
    if (decoder != nullptr) {
        CursorInfo ci;
        ci.x = cursorX;
        ci.y = cursorY;
        ci.width = cursorWidth;
        ci.height = cursorHeight;
        ci.type = cursorType;
        ci.shape = cursorShape;
        ci.background = background.data();
        ci.output = frontGround + screen::kCursorHeaderSize;
        decoder->MixedCursor(ci);
    }
    return frontGround;
}

bool RFBScreen::ScreenGetRect(ScreenReqInfo_t req, unsigned char* dst) {
    if (frame == nullptr || dst == nullptr) return false;
    if (req.x < 0 || req.y < 0 || req.width < 0 || req.height < 0) return false;
    int64_t right = static_cast<int64_t>(req.x) + req.width;
    int64_t bottom = static_cast<int64_t>(req.y) + req.height;
    if (right > info.width || bottom > info.height) return false;
    const size_t row = static_cast<size_t>(info.width) * screen::kFramePixelSize;
    const size_t copy = static_cast<size_t>(req.width) * screen::kFramePixelSize;
    if (req.height == 0 || copy == 0) return true;
    // The last byte read must lie in the host's buffer too.
    size_t end = (static_cast<size_t>(bottom) - 1) * row + static_cast<size_t>(right) * screen::kFramePixelSize;
    if (end > frameLength) return false;
    for (int32_t r = 0; r < req.height; ++r) {
        const unsigned char* src =
            frame + (static_cast<size_t>(req.y) + r) * row + static_cast<size_t>(req.x) * screen::kFramePixelSize;
        std::memcpy(dst + static_cast<size_t>(r) * copy, src, copy);
    }
    return true;
}

void RFBScreen::GetScreenUILang() {
    unsigned char reply[screen::kLanguageReplyLong] = {};
    unsigned int got = stream()->StreamRecv(reply, screen::kLanguageReplyLong);
    if (got < screen::kLanguageValueSize) {
        // A value split across reads: the rest of it is still on its way and
        // would otherwise be taken for the next message.
        stream()->StreamRead(reply + got, screen::kLanguageValueSize - got);
        got = screen::kLanguageValueSize;
    }
    int first = static_cast<int>(LoadBE32(reply));
    if (got == screen::kLanguageReplyLong) {
        int second = static_cast<int>(LoadBE32(reply + screen::kLanguageValueSize));
        protocol->SetFWProtocol(1);
        getScreenUILangConfig(first, second);
    } else {
        protocol->SetFWProtocol(0);
        getScreenUILangConfig(first, 0);
    }
}

bool RFBScreen::GetCursorPos() {
    // A cursor message played back before (or after) a login asks nothing.
    if (!protocol->online) return false;
    StreamWriter(*stream()).Put8(msg::kCursorPosRequest).Flush();
    return true;
}
