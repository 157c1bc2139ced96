#include "decoder/yarkon/YarkonVideoDecoder.h"

#include <algorithm>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "common/ByteReader.h"
#include "common/ErrMsg.h"
#include "decoder/SimdPaths.h"
#include "decoder/yarkon/compression.h"

using namespace yarkon;

namespace {

unsigned Extent(int16_t v) { return v > 0 ? static_cast<unsigned>(v) : 0; }

}  // namespace

YarkonVideoDecoder::YarkonVideoDecoder(Decodeinfo decodeInfo, unsigned char* payload, unsigned char* frame,
                                       size_t frameLength)
    : RMDecoder(decodeInfo),
      payload_(payload),
      frame_(frame, frameLength),
      decompressBuffer_(std::make_unique_for_overwrite<uint8_t[]>(kBufferSize)) {}

int YarkonVideoDecoder::MixedCursor(CursorInfo) { return 1; }

unsigned char* YarkonVideoDecoder::GetDecodedFrame() { return frame_.data(); }

int YarkonVideoDecoder::Decode(UpdateBlocks_t& updates) {
    if (info.width == 1 && info.height == 1) {
        throw ErrMsg(errmsg::kMultiSession, errmsg::kNotSupportMultiSession);
    }
    const size_t available = payload_ == nullptr ? 0 : std::min<size_t>(payloadLength, kPayloadBufferSize);
    ByteReader payload(payload_, available);
    bool damaged = false;

    std::span<const uint8_t> list = payload.rest();
    uint8_t first = 0;
    if (!payload.u8(first)) return 0;
    if (first == kHuffmanPayload || first == kRlePayload) {
        uint32_t compressed = 0;
        uint32_t decompressed = 0;
        if (!payload.be32(compressed) || !payload.be32(decompressed)) return 0;
        if (compressed > payload.remaining()) {
            damaged = true;
            compressed = static_cast<uint32_t>(payload.remaining());
        }
        const uint8_t* in = payload.rest().data();
        unsigned int produced = 0;
        int result;
        if (first == kHuffmanPayload) {
            if (decompressed > kBufferSize) {
                damaged = true;
                decompressed = kBufferSize;
            }
            result = Huffman_Uncompress(in, decompressBuffer_.get(), compressed, decompressed, &produced);
        } else {
            result = RLE_Uncompress(in, decompressBuffer_.get(), compressed, kBufferSize, &produced);
        }
        // Without a trustworthy code tree none of the output means anything.
        if (result == compression::kTreeRejected) return 0;
        if (result != compression::kComplete) damaged = true;
        list = std::span<const uint8_t>(decompressBuffer_.get(), produced);
    }

    ByteReader tiles(list);
    uint8_t kind = 0;
    uint16_t count = 0;
    if (!tiles.u8(kind) || !tiles.be16(count) || !tiles.skip(4)) return 0;

    const unsigned width = Extent(info.width);
    const unsigned height = Extent(info.height);
    for (unsigned i = 0; i < count; ++i) {
        uint8_t column = 0;
        uint8_t row = 0;
        uint16_t length = 0;
        if (!tiles.u8(column) || !tiles.u8(row) || !tiles.be16(length)) {
            damaged = true;
            break;
        }
        if (length > tiles.remaining()) {
            damaged = true;
            length = static_cast<uint16_t>(tiles.remaining());
        }
        const std::span<const uint8_t> data = tiles.take(length);
        const unsigned x = kTileSize * column;
        const unsigned y = kTileSize * row;
        // A tile wholly outside the rectangle draws nothing and is not listed.
        if (x >= width || y >= height) continue;
        AppendUpdate(updates, {column, row, kTileSize, kTileSize});
        if (!HextileDecoder(x, y, kTileSize, kTileSize, data, 0)) damaged = true;
    }

    if (kind == kFullScreenKind) SetFullScreenUpdate(updates);
    return damaged ? 0 : 1;
}

bool YarkonVideoDecoder::HextileDecoder(unsigned int x, unsigned int y, unsigned char width, unsigned char height,
                                        std::span<const uint8_t> data, unsigned int) {
    ByteReader reader(data);
    uint8_t flags = 0;
    if (!reader.u8(flags)) return false;

    if (flags & kRaw) {
        const size_t bytes = std::min<size_t>(reader.remaining(), kRawTileBytes) & ~size_t{1};
        SetRawRect(x, y, width, height, reader.rest().data(), static_cast<unsigned>(bytes / kSourcePixelBytes));
        return bytes == kRawTileBytes;
    }

    // Unlike RFB hextile, colours a tile does not give are black, not the previous tile's.
    uint16_t background = 0;
    if ((flags & kBackgroundSpecified) && !reader.le16(background)) return false;
    // A tile wholly inside the frame is filled through one address, without
    // clipping each row of each subrectangle.
    uint8_t* const inside = TileInside(x, y, width, height);
    const size_t rowBytes = size_t{Extent(info.width)} * kFramePixelBytes;
    auto fill = [&](unsigned fx, unsigned fy, unsigned fw, unsigned fh, uint16_t colour) {
        if (inside == nullptr) {
            AssignRectColour(x + fx, y + fy, static_cast<unsigned char>(fw), static_cast<unsigned char>(fh), colour);
            return;
        }
        const uint32_t word = PixelWord(colour);
        uint8_t* row = inside + rowBytes * fy + size_t{fx} * kFramePixelBytes;
        for (unsigned r = 0; r < fh; ++r, row += rowBytes) {
            for (unsigned c = 0; c < fw; ++c) std::memcpy(row + c * kFramePixelBytes, &word, sizeof word);
        }
    };
    fill(0, 0, width, height, background);

    uint16_t foreground = 0;
    if ((flags & kForegroundSpecified) && !reader.le16(foreground)) return false;
    if (!(flags & kAnySubrects)) return true;

    uint8_t subrects = 0;
    if (!reader.u8(subrects)) return false;
    for (unsigned k = 0; k < subrects; ++k) {
        if ((flags & kSubrectsColoured) && !reader.le16(foreground)) return false;
        uint8_t position = 0;
        uint8_t size = 0;
        if (!reader.u8(position) || !reader.u8(size)) return false;
        const unsigned sx = position >> 4;
        const unsigned sy = position & 0x0F;
        if (sx >= width || sy >= height) continue;
        // A subrectangle reaching out of its tile is cut at the tile's edge.
        const unsigned sw = std::min((size >> 4) + 1u, width - sx);
        const unsigned sh = std::min((size & 0x0Fu) + 1u, height - sy);
        fill(sx, sy, sw, sh, foreground);
    }
    return true;
}

std::span<uint8_t> YarkonVideoDecoder::FrameRow(unsigned int x, unsigned int y, unsigned int count) const {
    const unsigned width = Extent(info.width);
    if (x >= width || y >= Extent(info.height)) return {};
    count = std::min(count, width - x);
    const size_t offset = (static_cast<size_t>(width) * y + x) * kFramePixelBytes;
    if (offset >= frame_.length()) return {};
    const size_t room = (frame_.length() - offset) / kFramePixelBytes;
    const size_t pixels = std::min<size_t>(count, room);
    return {frame_.data() + offset, pixels * kFramePixelBytes};
}

uint8_t* YarkonVideoDecoder::TileInside(unsigned int x, unsigned int y, unsigned int width, unsigned int height) const {
    const size_t frameWidth = Extent(info.width);
    if (x + width > frameWidth || y + height > Extent(info.height)) return nullptr;
    const size_t rowBytes = frameWidth * kFramePixelBytes;
    return frame_.at(rowBytes * y + size_t{x} * kFramePixelBytes, rowBytes * (height - 1) + size_t{width} * kFramePixelBytes);
}

void YarkonVideoDecoder::AssignRectColour(unsigned int x, unsigned int y, unsigned char width,
                                          unsigned char height, unsigned int colour) {
    const uint32_t word = PixelWord(static_cast<uint16_t>(colour));
    for (unsigned r = 0; r < height; ++r) {
        const std::span<uint8_t> dst = FrameRow(x, y + r, width);
        if (dst.empty()) break;  // later rows are further out still
        for (size_t o = 0; o < dst.size(); o += kFramePixelBytes) std::memcpy(dst.data() + o, &word, sizeof word);
    }
}

// Converted straight into the frame row by row, with no tile buffer between.
void YarkonVideoDecoder::SetRawRect(unsigned int x, unsigned int y, unsigned char width, unsigned char height,
                                    const uint8_t* src, unsigned int pixels) {
    constexpr size_t kRowStride = kTileSize * kSourcePixelBytes;
    if (pixels == kTilePixels && width == kTileSize && height == kTileSize) {
        if (uint8_t* inside = TileInside(x, y, width, height)) {
            const size_t rowBytes = size_t{Extent(info.width)} * kFramePixelBytes;
            for (unsigned r = 0; r < kTileSize; ++r, inside += rowBytes) {
                ConvertVierwerPixelFormat(0, src + r * kRowStride, inside, static_cast<unsigned>(kRowStride));
            }
            return;
        }
    }
    for (unsigned r = 0; r < height && r * kTileSize < pixels; ++r) {
        const unsigned rowPixels = std::min<unsigned>(width, pixels - r * kTileSize);
        const std::span<uint8_t> dst = FrameRow(x, y + r, rowPixels);
        if (dst.empty()) break;
        ConvertVierwerPixelFormat(0, src + r * kRowStride, dst.data(),
                                  static_cast<unsigned>(dst.size() / kFramePixelBytes * kSourcePixelBytes));
    }
}

void YarkonVideoDecoder::ConvertVierwerPixelFormat(unsigned char, const uint8_t* src, uint8_t* dst,
                                                   unsigned int len) {
    const unsigned pixels = len / kSourcePixelBytes;
    unsigned p = 0;
#if defined(__SSE2__)
    // Eight pixels at a time: the low half of each word is blue << 8, the
    // high half green | red << 8, taken from v by shifts and masks.
    if (simd_paths::Enabled()) {
        const __m128i blueMask = _mm_set1_epi16(static_cast<short>(0xF800));
        const __m128i greenMask = _mm_set1_epi16(0x00F8);
        for (; p + 8 <= pixels; p += 8) {
            const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(src + 2 * p));
            const __m128i low = _mm_slli_epi16(v, 11);
            const __m128i high = _mm_or_si128(_mm_and_si128(_mm_srli_epi16(v, 2), greenMask),
                                              _mm_and_si128(_mm_slli_epi16(v, 1), blueMask));
            _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + 4 * p), _mm_unpacklo_epi16(low, high));
            _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + 4 * p + 16), _mm_unpackhi_epi16(low, high));
        }
    }
#endif
    for (; p < pixels; ++p) {
        const uint32_t word = PixelWord(static_cast<uint16_t>(src[2 * p] | src[2 * p + 1] << 8));
        std::memcpy(dst + kFramePixelBytes * p, &word, sizeof word);
    }
}
