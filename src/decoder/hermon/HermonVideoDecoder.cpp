/*
 * Turns a payload into frame pixels. Decode reads the ten-byte header, then either widens the
 * remaining bytes into the frame as one run or walks a list of tile records. Widening goes through
 * four function pointers that ChooseWidening sets, and every Decode that has a payload sets them
 * again before any pixel is converted. A tile wholly inside the frame is widened in place; one
 * that crosses an edge is widened into tile_ first, and SetRect copies the part that fits.
 */
#include "decoder/hermon/HermonVideoDecoder.h"

#include <algorithm>
#include <bit>
#include <cstring>

#include "common/ByteReader.h"
#include "common/ErrMsg.h"
#include "decoder/PixelWiden_avx2.h"
#include "decoder/PixelWiden_sse2.h"
#include "decoder/SimdPaths.h"

// The widened word has zero in its low byte and red in its top one, so only little-endian storage
// gives the frame's byte order.
static_assert(std::endian::native == std::endian::little, "pixels are stored as little-endian words");

namespace {
constexpr uint16_t kSide = hermon::kTileSide;
inline void StorePixel(uint8_t* dst, uint32_t pixel) { std::memcpy(dst, &pixel, sizeof pixel); }

// The portable widening loops, pixel by pixel. 8-bit: v = 00rrggbb, each
// 2-bit colour lands in the top bits of its byte.
void Widen222(const uint8_t* src, uint8_t* dst, size_t n) {
    for (size_t i = 0; i < n; ++i) {
        const uint32_t v = src[i];
        // Bits 0-1 move to 14-15, 2-3 to 22-23 and 4-5 to 30-31. The low bits of a colour stay
        // zero: v = 0x3F gives 0xC0C0C000, not full white.
        StorePixel(dst + 4 * i, (v << 14 & 0xC000) | (v << 20 & 0xC00000) | (v << 26 & 0xC0000000));
    }
}

// 16-bit: v = 0rrrrrgggggbbbbb, low byte first.
void Widen555(const uint8_t* src, uint8_t* dst, size_t n) {
    for (size_t i = 0; i < n; ++i) {
        uint16_t word;
        std::memcpy(&word, src + 2 * i, sizeof word);
        const uint32_t v = word;
        // 0x7C00, pure red, gives 0xF8000000 and 0x7FFF gives 0xF8F8F800; the masks drop bit 15 of
        // the source.
        StorePixel(dst + 4 * i, (v << 11 & 0xF800) | (v << 14 & 0xF80000) | (v << 17 & 0xF8000000));
    }
}

template <void (*kWiden)(const uint8_t*, uint8_t*, size_t)>
void WidenRowsOf(const uint8_t* src, size_t srcStride, uint8_t* dst, size_t dstStride, size_t rows, size_t n) {
    for (size_t r = 0; r < rows; ++r, src += srcStride, dst += dstStride) kWiden(src, dst, n);
}
}  // namespace

HermonVideoDecoder::HermonVideoDecoder(Decodeinfo decodeInfo, unsigned char* payload, unsigned char* frame,
                                       size_t frameLength)
    : RMDecoder(decodeInfo), payload_(payload), frame_(frame, frameLength) {
    ChooseWidening(simd_paths::Level::kPortable);
}

int HermonVideoDecoder::MixedCursor(CursorInfo) { return 1; }

unsigned char* HermonVideoDecoder::GetDecodedFrame() { return frame_.data(); }

// Returns 1 on every path that returns, so a null payload or a short header shows only in
// `updates` being left untouched.
int HermonVideoDecoder::Decode(UpdateBlocks_t& updates) {
    if (info.width == 1 && info.height == 1) {
        throw ErrMsg(errmsg::kMultiSession, errmsg::kNotSupportMultiSession);
    }
    if (payload_ == nullptr) return 1;
    ChooseWidening(simd_paths::Current());
    ByteReader reader(payload_, std::min<size_t>(payloadLength, kPayloadBufferSize));
    uint8_t kind = 0;
    uint8_t depth = 0;
    uint32_t tileCount = 0;
    uint32_t length = 0;
    if (!reader.u8(kind) || !reader.u8(depth) || !reader.be32(tileCount) || !reader.be32(length)) return 1;

    // A length field beyond what arrived ends the data where the payload ends.
    const size_t dataLength = length > hermon::kHeaderSize ? length - hermon::kHeaderSize : 0;
    // `length` counts the header, so a length of 10 or less gives no data instead of wrapping
    // below zero. With a length of 100 and 60 bytes left, dataLength is 90 and the data is those
    // 60.
    std::span<const uint8_t> data = reader.rest();
    data = data.first(std::min(dataLength, data.size()));

    // The tile count is ignored for a full screen, and the update is reported even with no pixel
    // data. Any other kind is read as tiles.
    if (kind == hermon::kKindFullScreen) {
        DecodeFullScreen(depth != 0, data);
        SetFullScreenUpdate(updates);
    } else if (!data.empty()) {
        DecodeTiles(depth != 0, tileCount, data, updates);
    }
    return 1;
}

// The portable loops go in first, so a level that this build has no loops for keeps them and no
// pointer stays null.
void HermonVideoDecoder::ChooseWidening(simd_paths::Level level) {
    widen16_ = Widen555;
    widen8_ = Widen222;
    rows16_ = WidenRowsOf<Widen555>;
    rows8_ = WidenRowsOf<Widen222>;
#if defined(MOVANI_SIMD_AVX2)
    if (level == simd_paths::Level::kAvx2) {
        widen16_ = pixel_avx2::Rgb555;
        widen8_ = pixel_avx2::Rgb222;
        rows16_ = pixel_avx2::Rgb555Rows;
        rows8_ = pixel_avx2::Rgb222Rows;
        return;
    }
#endif
#if defined(MOVANI_SIMD_SSE2)
    if (level == simd_paths::Level::kSse2) {
        widen16_ = pixel_sse2::Rgb555;
        widen8_ = pixel_sse2::Rgb222;
        rows16_ = pixel_sse2::Rgb555Rows;
        rows8_ = pixel_sse2::Rgb222Rows;
    }
#endif
    (void)level;
}

// The screen's rows lie back to back, so the pixels go to the frame as one run,
// converted in place of a copy.
void HermonVideoDecoder::DecodeFullScreen(bool eightBit, std::span<const uint8_t> data) {
    // The shorter side sets the run: surplus pixels are dropped, and a short payload leaves the
    // rest of the frame as it was.
    Convert(eightBit, data, std::span<uint8_t>(frame_.data(), frame_.length()));
}

void HermonVideoDecoder::DecodeTiles(bool eightBit, uint32_t tileCount, std::span<const uint8_t> data,
                                     UpdateBlocks_t& updates) {
    const size_t pixelBytes = hermon::kTilePixels * (eightBit ? 1 : 2);
    ByteReader reader(data);
    // The count comes straight from the payload, so an empty record is what ends the loop when the
    // data runs out first.
    for (uint32_t i = 0; i < tileCount; ++i) {
        std::span<const uint8_t> record = reader.take(hermon::kTileRecordHeader + pixelBytes);
        if (record.empty()) break;
        const uint8_t row = record[hermon::kTileRowOffset];
        const uint8_t column = record[hermon::kTileColumnOffset];
        const std::span<const uint8_t> pixels = record.subspan(hermon::kTileRecordHeader);
        // A tile wholly inside the frame is converted straight into it.
        if (uint8_t* inside = TileInside(row, column)) {
            const size_t lineBytes = pixelBytes / hermon::kTileSide;
            (eightBit ? rows8_ : rows16_)(pixels.data(), lineBytes, inside, RowBytes(), hermon::kTileSide,
                                          hermon::kTileSide);
            // Column comes before row here, both in tiles, while the size is in pixels.
            AppendUpdate(updates, {column, row, kSide, kSide});
            continue;
        }
        // 256 pixels of 4 bytes fill tile_ exactly, so nothing of an earlier tile remains in it.
        Convert(eightBit, pixels, tile_);
        if (SetRect(row, column, tile_)) {
            AppendUpdate(updates, {column, row, kSide, kSide});
        }
    }
}

size_t HermonVideoDecoder::Convert(bool eightBit, std::span<const uint8_t> src, std::span<uint8_t> dst) const {
    // Counts whole pixels only: 5 source bytes at 16 bits make 2 pixels, and the odd byte is
    // ignored.
    const size_t n = std::min(src.size() / (eightBit ? 1 : 2), dst.size() / hermon::kFramePixelBytes);
    (eightBit ? widen8_ : widen16_)(src.data(), dst.data(), n);
    return n;
}

// Being static, it has no chosen loops to use and takes the portable ones.
size_t HermonVideoDecoder::ConvertVierwerPixelFormat(unsigned char depth, std::span<const uint8_t> src,
                                                     std::span<uint8_t> dst) {
    const size_t n = std::min(src.size() / (depth != 0 ? 1 : 2), dst.size() / hermon::kFramePixelBytes);
    (depth != 0 ? Widen222 : Widen555)(src.data(), dst.data(), n);
    return n;
}

size_t HermonVideoDecoder::RowBytes() const {
    // A negative width counts as 0 and a width of 1920 as 1280, giving 5120 bytes.
    return std::min<size_t>(std::max<int>(info.width, 0), hermon::kMaxRowPixels) * hermon::kFramePixelBytes;
}

uint8_t* HermonVideoDecoder::TileInside(unsigned char row, unsigned char column) const {
    constexpr size_t kLineBytes = hermon::kTileSide * hermon::kFramePixelBytes;
    const size_t rowBytes = RowBytes();
    const size_t left = size_t{hermon::kTileSide} * column * hermon::kFramePixelBytes;
    // With 5120-byte rows, column 79 ends exactly at 5120 and passes; column 80 would run into the
    // next row.
    if (left + kLineBytes > rowBytes) return nullptr;
    const size_t top = rowBytes * hermon::kTileSide * row + left;
    // The range runs from the tile's first byte to the end of its last line, not over 16 full
    // rows, so a tile in the frame's last rows still fits.
    return frame_.at(top, rowBytes * (hermon::kTileSide - 1) + kLineBytes);
}

bool HermonVideoDecoder::SetRect(unsigned char row, unsigned char column, std::span<const uint8_t> tile) {
    const size_t stride = std::min<size_t>(std::max<int>(info.width, 0), hermon::kMaxRowPixels);
    constexpr size_t kLineBytes = hermon::kTileSide * hermon::kFramePixelBytes;
    const size_t left = hermon::kTileSide * column;
    // Rejecting left >= stride also keeps stride - left below from wrapping.
    if (left >= stride || tile.size() < hermon::kTileSide * kLineBytes) return false;
    // At width 1000, column 62 starts at pixel 992, so 8 pixels or 32 bytes of each line are kept.
    const size_t lineBytes = std::min(hermon::kTileSide, stride - left) * hermon::kFramePixelBytes;
    const size_t rowBytes = stride * hermon::kFramePixelBytes;
    const size_t top = rowBytes * hermon::kTileSide * row + left * hermon::kFramePixelBytes;
    // A tile wholly inside takes fixed-size row copies, which the compiler inlines.
    if (uint8_t* inside = lineBytes == kLineBytes ? frame_.at(top, rowBytes * (hermon::kTileSide - 1) + kLineBytes) : nullptr) {
        for (size_t k = 0; k < hermon::kTileSide; ++k) std::memcpy(inside + rowBytes * k, tile.data() + k * kLineBytes, kLineBytes);
        return true;
    }
    size_t written = 0;
    // The source still advances by a full 64-byte line when lineBytes is clipped. One line with
    // bytes written is enough to report the tile.
    for (size_t k = 0; k < hermon::kTileSide; ++k) written += frame_.write(top + rowBytes * k, tile.data() + k * kLineBytes, lineBytes);
    return written > 0;
}
