#include "decoder/yarkon/YarkonVideoDecoder.h"

#include <algorithm>
#include <cstring>

#include "common/ByteReader.h"
#include "common/ErrMsg.h"
#include "decoder/PixelWiden_avx2.h"
#include "decoder/PixelWiden_sse2.h"
#include "decoder/SimdPaths.h"
#include "decoder/yarkon/TileFill_avx2.h"
#include "decoder/yarkon/TileFill_avx512.h"
#include "decoder/yarkon/TileFill_sse2.h"
#include "decoder/yarkon/compression.h"

using namespace yarkon;

namespace {

unsigned Extent(int16_t v) { return v > 0 ? static_cast<unsigned>(v) : 0; }

// The fills below cover `width` x `height` pixels (both 1 to 16) from `at`,
// rows `rowBytes` apart, with stores that overlap where the width needs it:
// writing the same colour twice changes nothing.
//
// Widths 1 to 4, the rectangles text is made of: four pixel stores per row
// whatever the width, and for one or two rows two rows of them, without a
// branch on either.
inline void FillNarrow(uint8_t* at, size_t rowBytes, unsigned width, unsigned height, uint32_t word) {
    const size_t o1 = ((width - 1) >> 1) * kFramePixelBytes;
    const size_t o2 = (width >> 1) * kFramePixelBytes;
    const size_t o3 = (width - 1) * kFramePixelBytes;
    if (height <= 2) {
        // The first and the last row, the same row when there is one.
        uint8_t* const rows[2] = {at, at + rowBytes * (height - 1)};
        for (uint8_t* row : rows) {
            std::memcpy(row, &word, sizeof word);
            std::memcpy(row + o1, &word, sizeof word);
            std::memcpy(row + o2, &word, sizeof word);
            std::memcpy(row + o3, &word, sizeof word);
        }
        return;
    }
    for (unsigned r = 0; r < height; ++r, at += rowBytes) {
        std::memcpy(at, &word, sizeof word);
        std::memcpy(at + o1, &word, sizeof word);
        std::memcpy(at + o2, &word, sizeof word);
        std::memcpy(at + o3, &word, sizeof word);
    }
}

// Widths 5 to 16 (TileFill_sse2.cpp has the 16-byte form).
void FillWide(uint8_t* at, size_t rowBytes, unsigned width, unsigned height, uint32_t word) {
    const uint64_t pair = uint64_t{word} << 32 | word;
    const unsigned last = (width - 2) * kFramePixelBytes;
    for (unsigned r = 0; r < height; ++r, at += rowBytes) {
        for (unsigned o = 0; o < last; o += 8) std::memcpy(at + o, &pair, sizeof pair);
        std::memcpy(at + last, &pair, sizeof pair);
    }
}

// A whole tile, 16 pixels (one cache line) per row.
void FillTile(uint8_t* at, size_t rowBytes, uint32_t word) { FillWide(at, rowBytes, kTileSize, kTileSize, word); }

// Whether a subrectangle record's position and size reach out of its tile:
// either end past column or row 15 carries into bit 4. (The vector forms
// see it in kSpanBits; here the sums are cheaper than two look-ups.)
inline bool ReachesOut(unsigned position, unsigned size) {
    return ((((position >> 4) + (size >> 4)) | ((position & 0x0F) + (size & 0x0F))) & 0x10) != 0;
}

// One record lying inside a tile in the frame, with the level's wide fill.
template <void (*kFillWide)(uint8_t*, size_t, unsigned, unsigned, uint32_t)>
inline void FillRecord(uint8_t* tile, size_t rowBytes, unsigned position, unsigned size, uint32_t word) {
    const Subrect r = Unpack(position, size);
    uint8_t* const at = tile + rowBytes * r.y + r.x * kFramePixelBytes;
    if (r.width <= 4) {
        FillNarrow(at, rowBytes, r.width, r.height, word);
    } else {
        kFillWide(at, rowBytes, r.width, r.height, word);
    }
}

// A tile wholly in the frame: the background, then the two-byte records in
// the foreground but those reaching out of the tile (true when there are
// any), with the level's fills called directly. (A form may also draw the
// part inside the tile of those reaching out.)
template <void (*kFillTile)(uint8_t*, size_t, uint32_t),
          void (*kFillWide)(uint8_t*, size_t, unsigned, unsigned, uint32_t)>
bool DrawTwoColourTile(uint8_t* tile, size_t rowBytes, uint32_t background, uint32_t foreground,
                       const uint8_t* records, unsigned count) {
    kFillTile(tile, rowBytes, background);
    bool out = false;
    for (unsigned k = 0; k < count; ++k, records += 2) {
        if (ReachesOut(records[0], records[1])) {
            out = true;
            continue;
        }
        FillRecord<kFillWide>(tile, rowBytes, records[0], records[1], foreground);
    }
    return out;
}

// The four-byte coloured records of a tile wholly in the frame, in order, up
// to one reaching out of the tile (its index is returned), with the level's
// wide fill called directly.
template <void (*kFillWide)(uint8_t*, size_t, unsigned, unsigned, uint32_t)>
unsigned DrawColouredSubrects(uint8_t* tile, size_t rowBytes, const uint8_t* records, unsigned count) {
    for (unsigned k = 0; k < count; ++k, records += 4) {
        if (ReachesOut(records[2], records[3])) return k;
        FillRecord<kFillWide>(tile, rowBytes, records[2], records[3],
                              PixelWord(static_cast<uint16_t>(records[0] | records[1] << 8)));
    }
    return count;
}

// n pixels by the pixel rule, one at a time.
void Widen(const uint8_t* src, uint8_t* dst, size_t n) {
    for (size_t p = 0; p < n; ++p) {
        ConvertPixel(static_cast<uint16_t>(src[2 * p] | src[2 * p + 1] << 8), dst + kFramePixelBytes * p);
    }
}

void WidenRows(const uint8_t* src, size_t srcStride, uint8_t* dst, size_t dstStride, size_t rows, size_t n) {
    for (size_t r = 0; r < rows; ++r, src += srcStride, dst += dstStride) Widen(src, dst, n);
}

}  // namespace

YarkonVideoDecoder::YarkonVideoDecoder(Decodeinfo decodeInfo, unsigned char* payload, unsigned char* frame,
                                       size_t frameLength)
    : RMDecoder(decodeInfo),
      payload_(payload),
      frame_(frame, frameLength),
      decompressBuffer_(std::make_unique_for_overwrite<uint8_t[]>(kBufferSize)) {
    ChooseLoops(simd_paths::Level::kPortable);
}

int YarkonVideoDecoder::MixedCursor(CursorInfo) { return 1; }

unsigned char* YarkonVideoDecoder::GetDecodedFrame() { return frame_.data(); }

int YarkonVideoDecoder::Decode(UpdateBlocks_t& updates) {
    if (info.width == 1 && info.height == 1) {
        throw ErrMsg(errmsg::kMultiSession, errmsg::kNotSupportMultiSession);
    }
    ChooseLoops(simd_paths::Current());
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
    width_ = width;
    height_ = height;
    rowBytes_ = size_t{width} * kFramePixelBytes;
    holdsRectangle_ = frame_.at(0, rowBytes_ * height) != nullptr;
    for (unsigned i = 0; i < count; ++i) {
        const std::span<const uint8_t> head = tiles.take(kTileRecordHeaderSize);
        if (head.empty()) {
            damaged = true;
            break;
        }
        const uint8_t column = head[0];
        const uint8_t row = head[1];
        uint16_t length = static_cast<uint16_t>(head[2] << 8 | head[3]);
        if (length > tiles.remaining()) {
            damaged = true;
            length = static_cast<uint16_t>(tiles.remaining());
        }
        const std::span<const uint8_t> data = tiles.take(length);
        const unsigned x = kTileSize * column;
        const unsigned y = kTileSize * row;
        // A tile wholly outside the rectangle draws nothing and is not listed;
        // a full-screen list is replaced by the full-screen mark at the end.
        if (x >= width || y >= height) continue;
        if (kind != kFullScreenKind) AppendUpdate(updates, {column, row, kTileSize, kTileSize});
        if (!HextileDecoder(x, y, kTileSize, kTileSize, data, 0)) damaged = true;
    }

    if (kind == kFullScreenKind) SetFullScreenUpdate(updates);
    return damaged ? 0 : 1;
}

void YarkonVideoDecoder::ChooseLoops(simd_paths::Level level) {
    widen_ = Widen;
    widenRows_ = WidenRows;
    fillTile_ = FillTile;
    drawTwoColourTile_ = DrawTwoColourTile<FillTile, FillWide>;
    drawColouredSubrects_ = DrawColouredSubrects<FillWide>;
#if defined(MOVANI_SIMD_SSE2)
    if (level != simd_paths::Level::kPortable) {
        widen_ = pixel_sse2::Rgb555;
        widenRows_ = pixel_sse2::Rgb555Rows;
        fillTile_ = yarkon_sse2::FillTile;
        drawTwoColourTile_ = DrawTwoColourTile<yarkon_sse2::FillTile, yarkon_sse2::FillWide>;
        drawColouredSubrects_ = DrawColouredSubrects<yarkon_sse2::FillWide>;
    }
#endif
#if defined(MOVANI_SIMD_AVX2)
    if (level == simd_paths::Level::kAvx2) {
        widen_ = pixel_avx2::Rgb555;
        widenRows_ = pixel_avx2::Rgb555Rows;
        fillTile_ = yarkon_avx2::FillTile;
        drawTwoColourTile_ = yarkon_avx2::DrawTwoColourTile;
        if (simd_paths::Avx512Vbmi()) {
            fillTile_ = yarkon_avx512::FillTile;
            drawTwoColourTile_ = yarkon_avx512::DrawTwoColourTile;
            drawColouredSubrects_ = yarkon_avx512::DrawColouredSubrects;
        }
    }
#endif
    (void)level;
}

bool YarkonVideoDecoder::HextileDecoder(unsigned int x, unsigned int y, unsigned char width, unsigned char height,
                                        std::span<const uint8_t> data, unsigned int) {
    ByteReader reader(data);
    uint8_t flags = 0;
    if (!reader.u8(flags)) return false;

    // A tile wholly inside the frame is drawn through one address, without
    // clipping each row of each subrectangle.
    uint8_t* const inside = TileInside(x, y, width, height);
    const bool wholeTile = inside != nullptr && width == kTileSize && height == kTileSize;

    if (flags & kRaw) {
        const size_t bytes = std::min<size_t>(reader.remaining(), kRawTileBytes) & ~size_t{1};
        // The commonest raw tile, whole and in the frame, straight to the rows' widening.
        if (wholeTile && bytes == kRawTileBytes) {
            widenRows_(reader.rest().data(), kTileSize * kSourcePixelBytes, inside, rowBytes_, kTileSize, kTileSize);
            return true;
        }
        SetRawRect(x, y, width, height, reader.rest().data(), static_cast<unsigned>(bytes / kSourcePixelBytes));
        return bytes == kRawTileBytes;
    }

    // Unlike RFB hextile, colours a tile does not give are black, not the previous tile's.
    uint16_t background = 0;
    if ((flags & kBackgroundSpecified) && !reader.le16(background)) return false;
    // The commonest tile of all, one colour.
    if (wholeTile && !(flags & (kForegroundSpecified | kAnySubrects))) {
        fillTile_(inside, rowBytes_, PixelWord(background));
        return true;
    }
    uint16_t foreground = 0;
    const bool foregroundRead = !(flags & kForegroundSpecified) || reader.le16(foreground);
    uint8_t subrects = 0;
    const bool listed = foregroundRead && (flags & kAnySubrects) && reader.u8(subrects);
    // The whole records are drawn; a record cut short draws nothing.
    const bool coloured = flags & kSubrectsColoured;
    const size_t recordBytes = coloured ? 4 : 2;
    const std::span<const uint8_t> records = reader.rest();
    const unsigned whole = static_cast<unsigned>(std::min<size_t>(subrects, records.size() / recordBytes));
    const uint8_t* p = records.data();

    // A subrectangle reaching out of its tile is drawn where it falls, like
    // any other pixels of the frame: only what lies outside the frame is cut.
    if (wholeTile && listed && !coloured) {
        const uint32_t word = PixelWord(foreground);
        // Every record has the one colour, so drawing those that reach out
        // after the others gives the same pixels.
        if (drawTwoColourTile_(inside, rowBytes_, PixelWord(background), word, p, whole)) {
            for (unsigned k = 0; k < whole; ++k, p += 2) {
                if (ReachesOut(p[0], p[1])) DrawRecord(x, y, p[0], p[1], word);
            }
        }
        return whole == subrects;
    }
    if (wholeTile) {
        fillTile_(inside, rowBytes_, PixelWord(background));
    } else {
        AssignRectColour(x, y, width, height, background);
    }
    if (!foregroundRead) return false;
    if (!(flags & kAnySubrects)) return true;
    if (!listed) return false;

    if (wholeTile) {
        // Coloured records (the one-colour ones were drawn above), in order:
        // the level's loop up to one reaching out of the tile, drawn here.
        unsigned k = 0;
        while ((k += drawColouredSubrects_(inside, rowBytes_, p + 4 * k, whole - k)) < whole) {
            const uint8_t* const r = p + 4 * k;
            DrawRecord(x, y, r[2], r[3], PixelWord(static_cast<uint16_t>(r[0] | r[1] << 8)));
            ++k;
        }
        return whole == subrects;
    }
    uint32_t word = PixelWord(foreground);
    for (unsigned k = 0; k < whole; ++k, p += recordBytes) {
        if (coloured) word = PixelWord(static_cast<uint16_t>(p[0] | p[1] << 8));
        DrawRecord(x, y, p[recordBytes - 2], p[recordBytes - 1], word);
    }
    return whole == subrects;
}

std::span<uint8_t> YarkonVideoDecoder::FrameRow(unsigned int x, unsigned int y, unsigned int count) const {
    if (x >= width_ || y >= height_) return {};
    count = std::min(count, width_ - x);
    const size_t offset = rowBytes_ * y + size_t{x} * kFramePixelBytes;
    if (offset >= frame_.length()) return {};
    const size_t room = (frame_.length() - offset) / kFramePixelBytes;
    const size_t pixels = std::min<size_t>(count, room);
    return {frame_.data() + offset, pixels * kFramePixelBytes};
}

uint8_t* YarkonVideoDecoder::TileInside(unsigned int x, unsigned int y, unsigned int width, unsigned int height) const {
    if (x + width > width_ || y + height > height_) return nullptr;
    const size_t offset = rowBytes_ * y + size_t{x} * kFramePixelBytes;
    if (holdsRectangle_) return frame_.data() + offset;
    return frame_.at(offset, rowBytes_ * (height - 1) + size_t{width} * kFramePixelBytes);
}

void YarkonVideoDecoder::AssignRectColour(unsigned int x, unsigned int y, unsigned char width,
                                          unsigned char height, unsigned int colour) {
    AssignRectFrameColour(x, y, width, height, PixelWord(static_cast<uint16_t>(colour)));
}

void YarkonVideoDecoder::AssignRectFrameColour(unsigned int x, unsigned int y, unsigned int width,
                                               unsigned int height, uint32_t word) {
    for (unsigned r = 0; r < height; ++r) {
        const std::span<uint8_t> dst = FrameRow(x, y + r, width);
        if (dst.empty()) break;  // later rows are further out still
        for (size_t o = 0; o < dst.size(); o += kFramePixelBytes) std::memcpy(dst.data() + o, &word, sizeof word);
    }
}

void YarkonVideoDecoder::DrawRecord(unsigned int x, unsigned int y, unsigned position, unsigned size, uint32_t word) {
    const Subrect r = Unpack(position, size);
    AssignRectFrameColour(x + r.x, y + r.y, r.width, r.height, word);
}

// Converted straight into the frame row by row, with no tile buffer between.
void YarkonVideoDecoder::SetRawRect(unsigned int x, unsigned int y, unsigned char width, unsigned char height,
                                    const uint8_t* src, unsigned int pixels) {
    constexpr size_t kRowStride = kTileSize * kSourcePixelBytes;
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
    widen_(src, dst, len / kSourcePixelBytes);
}
