#include "decoder/pilot3/Pilot3VideoDecoder.h"

#include <algorithm>
#include <bit>
#include <cstring>

#include "common/ByteReader.h"
#include "decoder/SimdPaths.h"
#include "decoder/pilot3/BitPlanes.h"
#include "decoder/pilot3/Palette_avx512.h"
#include "decoder/pilot3/Palette_sse2.h"
#include "decoder/pilot3/RunLength.h"

static_assert(std::endian::native == std::endian::little, "pixels are stored as little-endian words");

namespace {
using namespace pilot3;

constexpr size_t kPlanes16 = 16;
constexpr size_t kPlanes32 = 32;
constexpr uint16_t kSide = kTileSide;
constexpr size_t kPlaneAlignment = 64;

inline void StorePixel(uint8_t* dst, uint32_t pixel) { std::memcpy(dst, &pixel, sizeof pixel); }

// The palette pixels of the n indices at s into d: the vector loop's share
// first, when there is one, the rest one by one.
inline void PalettePixels(const uint32_t* palette, const uint8_t* paletteBytes, const uint8_t* s, uint8_t* d, size_t n,
                          Pilot3VideoDecoder::PaletteLoop loop) {
    size_t i = loop != nullptr ? loop(palette, paletteBytes, s, d, n) : 0;
    for (; i < n; ++i) StorePixel(d + 4 * i, palette[s[i]]);
}
}  // namespace

Pilot3VideoDecoder::Pilot3VideoDecoder(Decodeinfo decodeInfo, unsigned char* payload, unsigned char* frame,
                                       size_t frameLength)
    : RMDecoder(decodeInfo),
      payload_(payload),
      frame_(frame, frameLength),
      planeStorage_(kBufferSize + kPlaneAlignment - 1) {
    const size_t skip = (kPlaneAlignment - reinterpret_cast<uintptr_t>(planeStorage_.data()) % kPlaneAlignment) % kPlaneAlignment;
    planes_ = std::span(planeStorage_).subspan(skip, kBufferSize);
    ChooseLoops();
}

void Pilot3VideoDecoder::ChooseLoops() {
    planeLoops_ = ChoosePlaneLoops();
    runLengthLoops_ = ChooseRunLengthLoops();
    paletteLoop_ = nullptr;
    nibbleLoop_ = nullptr;
    paletteTileLoop_ = nullptr;
#if defined(MOVANI_SIMD_SSE2)
    if (simd_paths::Current() != simd_paths::Level::kPortable) paletteLoop_ = pilot3_sse2::PalettePixels;
#endif
#if defined(MOVANI_SIMD_AVX2)
    if (simd_paths::Avx512Vbmi()) {
        paletteLoop_ = pilot3_avx512::PalettePixels;
        nibbleLoop_ = pilot3_avx512::NibblePixels;
        paletteTileLoop_ = pilot3_avx512::PaletteTile;
    }
#endif
}

int Pilot3VideoDecoder::MixedCursor(CursorInfo) { return 1; }

unsigned char* Pilot3VideoDecoder::GetDecodedFrame() { return frame_.data(); }

int Pilot3VideoDecoder::Decode(UpdateBlocks_t& updates) {
    if (payload_ == nullptr) return 1;
    ChooseLoops();
    ByteReader reader(payload_, std::min<size_t>(payloadLength, kPayloadBufferSize));
    uint8_t kind = 0;
    uint8_t depth = 0;
    uint8_t mode = 0;
    uint32_t length = 0;
    if (!reader.u8(kind) || !reader.u8(depth) || !reader.u8(mode) ||
        !reader.skip(kLengthOffset - kModeOffset - 1) || !reader.be32(length)) {
        return 1;
    }
    const bool hasPalette = (mode == kModeGraphics && depth == kDepthIndex8) || depth == kDepthIndex4WithPalette;
    size_t headerSize = kHeaderSize;
    if (hasPalette) {
        std::span<const uint8_t> entries = reader.take(kPaletteSize);
        if (entries.empty()) return 1;  // a cut palette replaces nothing
        SetPalette(entries);
        headerSize += kPaletteSize;
    }
    // A length field beyond what arrived ends the data where the payload ends.
    const size_t dataLength = length > headerSize ? length - headerSize : 0;
    std::span<const uint8_t> data = reader.rest();
    data = data.first(std::min(dataLength, data.size()));

    if (kind == kKindFullScreen) {
        if (DecodeFullScreen(depth, mode, data)) SetFullScreenUpdate(updates);
    } else if (!data.empty()) {
        DecodeTiles(depth, data, updates);
    }
    return 1;
}

void Pilot3VideoDecoder::SetPalette(std::span<const uint8_t> entries) {
    // Entry: blue, green, red, fourth; frame pixel: fourth, blue, green, red.
    for (size_t i = 0; i < kPaletteEntries; ++i) {
        const uint8_t* e = entries.data() + 4 * i;
        palette_[i] = static_cast<uint32_t>(e[3]) | static_cast<uint32_t>(e[0]) << 8 |
                      static_cast<uint32_t>(e[1]) << 16 | static_cast<uint32_t>(e[2]) << 24;
    }
    for (size_t i = 0; i < kPaletteEntries; ++i) {
        for (size_t k = 0; k < 4; ++k) paletteBytes_[k * kPaletteEntries + i] = static_cast<uint8_t>(palette_[i] >> (8 * k));
    }
    for (size_t b = 0; b < palettePairs_.size(); ++b) {
        palettePairs_[b] = palette_[b & 0x0F] | static_cast<uint64_t>(palette_[b >> 4]) << 32;
    }
}

size_t Pilot3VideoDecoder::ScreenPixels() const {
    return static_cast<size_t>(std::max<int>(info.width, 0)) * static_cast<size_t>(std::max<int>(info.height, 0));
}

// The screen's pixels that fit in the host's frame buffer.
std::span<uint8_t> Pilot3VideoDecoder::ScreenArea() {
    const size_t pixels = std::min(ScreenPixels(), frame_.length() / kFramePixelBytes);
    return {frame_.data(), pixels * kFramePixelBytes};
}

bool Pilot3VideoDecoder::DecodeFullScreen(uint8_t depth, uint8_t mode, std::span<const uint8_t> data) {
    if (mode == kModeGraphics) {
        switch (depth) {
            case kDepthPlanes32:
                return DecodePlaneScreen(kPlanes32, data);
            case kDepthPlanes16:
                return DecodePlaneScreen(kPlanes16, data);
            case kDepthIndex8:
                ConvertVierwerPixelFormat(8, data, ScreenArea());
                return true;
            default:
                return false;
        }
    }
    if (mode == kModeIndex4) {
        ConvertVierwerPixelFormat(4, data, ScreenArea());
        return true;
    }
    return depth == kDepthIndex8 && DecodeTextScreen(data);
}

namespace {
// The bytes of the plane area that no pixel reads: planes 16 to 23 of 32,
// but for the first byte of plane 16, which the last pixels of plane 15 read
// when the pixel count is not a multiple of 8. Empty for 16 planes.
struct UnreadPlanes {
    size_t from = 0;
    size_t to = 0;
};
UnreadPlanes Unread(size_t pixels, size_t planeCount) {
    if (planeCount != kPlanes32) return {};
    const size_t planeSize = pixels / 8;
    const size_t from = 16 * planeSize + (pixels % 8 != 0 ? 1 : 0);
    const size_t to = 24 * planeSize;
    return from < to ? UnreadPlanes{from, to} : UnreadPlanes{};
}
}  // namespace

// The planes are decompressed whole (but for those never read), then
// assembled straight into the frame.
// Planes that the data does not reach are 0.
bool Pilot3VideoDecoder::DecodePlaneScreen(size_t planeCount, std::span<const uint8_t> data) {
    const size_t pixels = ScreenPixels();
    if (static_cast<uint64_t>(pixels) * kFramePixelBytes > kBufferSize) return false;
    const size_t planeArea = std::min(PlaneAreaSize(pixels, planeCount), planes_.size());
    std::span<uint8_t> planes = std::span(planes_).first(planeArea);
    size_t pos = 0;
    const UnreadPlanes hole = Unread(pixels, planeCount);
    const size_t produced = RunLengthDecodeSkipping(data, pos, planes, hole.from, hole.to, runLengthLoops_);
    const auto zero = [&](size_t from, size_t to) {
        if (from < to) std::fill(planes.begin() + static_cast<std::ptrdiff_t>(from), planes.begin() + static_cast<std::ptrdiff_t>(to), uint8_t{0});
    };
    const size_t holeTo = std::max(hole.from, std::min(hole.to, planes.size()));
    zero(produced, std::min(hole.from, planes.size()));
    zero(std::max(produced, holeTo), planes.size());
    std::span<uint8_t> area = ScreenArea();
    AssemblePlanes(planes, pixels, planeCount, 0, area.size() / kFramePixelBytes, area, planeLoops_);
    return true;
}

namespace {
// The four pixels of a nibble of font bits, bit 3 the leftmost.
constexpr std::array<std::array<uint32_t, 4>, 16> FontNibbles() {
    std::array<std::array<uint32_t, 4>, 16> table{};
    for (size_t v = 0; v < 16; ++v) {
        for (size_t b = 0; b < 4; ++b) table[v][b] = (v >> (3 - b) & 1) != 0 ? kTextWhite : 0;
    }
    return table;
}
constexpr std::array<std::array<uint32_t, 4>, 16> kFontNibbles = FontNibbles();
}  // namespace

// Cells of 8 x 16 pixels, 80 to a text row, white on black; the rest of the
// screen is black. Cells beyond the screen's edges are clipped. The screen is
// drawn row by row in one pass, cells and the black around them.
bool Pilot3VideoDecoder::DecodeTextScreen(std::span<const uint8_t> data) {
    if (data.size() < kFontSize) return false;
    const size_t cells = (data.size() - kFontSize) / kCellBytes;
    std::span<const uint8_t> font = data.subspan(cells * kCellBytes, kFontSize);
    std::span<uint8_t> area = ScreenArea();
    const size_t drawable = area.size() / kFramePixelBytes;
    const size_t width = static_cast<size_t>(std::max<int>(info.width, 0));
    const size_t height = static_cast<size_t>(std::max<int>(info.height, 0));
    for (size_t y = 0; y < height && y * width < drawable; ++y) {
        const size_t rowPixels = std::min(width, drawable - y * width);
        uint8_t* line = area.data() + y * width * kFramePixelBytes;
        const size_t firstCell = kTextColumns * (y / kCellHeight);
        const size_t rowCells = firstCell < cells ? std::min(kTextColumns, cells - firstCell) : 0;
        size_t x = 0;
        for (size_t c = 0; c < rowCells && x < rowPixels; ++c) {
            const uint8_t bits = font[kGlyphBytes * data[kCellBytes * (firstCell + c)] + y % kCellHeight];
            if (rowPixels - x >= kCellWidth) {
                // Four pixels a copy, from the high nibble (bit 7 is the leftmost pixel) then the low one.
                std::memcpy(line + x * kFramePixelBytes, kFontNibbles[bits >> 4].data(), sizeof kFontNibbles[0]);
                std::memcpy(line + (x + 4) * kFramePixelBytes, kFontNibbles[bits & 0x0F].data(), sizeof kFontNibbles[0]);
                x += kCellWidth;
            } else {
                for (size_t b = 0; x < rowPixels; ++b, ++x) {
                    StorePixel(line + x * kFramePixelBytes, (bits & (0x80 >> b)) != 0 ? kTextWhite : 0);
                }
            }
        }
        std::memset(line + x * kFramePixelBytes, 0, (rowPixels - x) * kFramePixelBytes);
    }
    return true;
}

// The list ends at the first tile whose header or pixels are not all there,
// and at the first tile of a size other than 32 x 32: the positions of the
// tiles after it could not be trusted.
//
// Tiles that lie wholly inside the frame and follow each other along a tile
// row are gathered into a run and drawn straight into the frame; plane tiles
// band by band across the run, two tiles at a time where the vectors are wide
// enough. The tiles of a run do not overlap, so the order within it does not
// matter. A tile that is cut by the frame's edge goes through the tile buffer
// and is clipped.
void Pilot3VideoDecoder::DecodeTiles(uint8_t depth, std::span<const uint8_t> data, UpdateBlocks_t& updates) {
    ByteReader reader(data);
    uint16_t tileCount = 0;
    if (!reader.le16(tileCount)) return;
    const bool compressed = depth == kDepthPlanes32 || depth == kDepthPlanes16;
    if (!compressed && depth != kDepthIndex8) return;
    const size_t planeCount = depth == kDepthPlanes32 ? kPlanes32 : kPlanes16;
    const size_t planeArea = PlaneAreaSize(kTilePixels, planeCount);
    const UnreadPlanes tileHole = Unread(kTilePixels, planeCount);
    const size_t pixelStart = kTileCountSize + kTileHeaderSize * tileCount + kTileListGap;
    size_t pos = pixelStart;
    size_t runLength = 0;
    uint8_t runRow = 0;
    for (size_t i = 0; i < tileCount; ++i) {
        uint8_t row = 0;
        uint8_t column = 0;
        uint8_t width = 0;
        uint8_t height = 0;
        if (!reader.u8(row) || !reader.u8(column) || !reader.u8(width) || !reader.u8(height)) break;
        if (width != kTileSide || height != kTileSide) break;
        const std::span<uint8_t> inside = TileInside(row, column);
        const bool joins = !inside.empty() && runLength > 0 && runLength < kRunCapacity && row == runRow &&
                           column == run_[runLength - 1].column + 1;
        if (!joins) {
            DrawRun(compressed, planeCount, runLength, updates);
            runLength = 0;
        }
        // The tile's source: its decompressed planes or its indices.
        std::span<const uint8_t> source;
        if (compressed) {
            std::span<uint8_t> planes = inside.empty() ? std::span(tilePlanes_).first(planeArea)
                                                       : std::span(planes_).subspan(runLength * planeArea, planeArea);
            if (RunLengthDecodeSkipping(data, pos, planes, tileHole.from, tileHole.to, runLengthLoops_) < planes.size()) break;
            source = planes;
        } else {
            const size_t offset = pixelStart + i * kTilePixels;
            if (offset > data.size() || data.size() - offset < kTilePixels) break;
            source = data.subspan(offset, kTilePixels);
        }
        if (!inside.empty()) {
            run_[runLength++] = {row, column, source, inside};
            runRow = row;
            continue;
        }
        if (compressed) {
            AssemblePlanes(source, kTilePixels, planeCount, 0, kTilePixels, tile_, planeLoops_);
        } else {
            ConvertVierwerPixelFormat(8, source, tile_);
        }
        if (SetRect(row, column, tile_)) AppendUpdate(updates, {column, row, kSide, kSide});
    }
    DrawRun(compressed, planeCount, runLength, updates);
}

void Pilot3VideoDecoder::DrawRun(bool compressed, size_t planeCount, size_t length, UpdateBlocks_t& updates) {
    const std::span<const RunTile> run = std::span(run_).first(length);
    const size_t rowBytes = RowBytes();
    constexpr size_t kLineBytes = kTileSide * kFramePixelBytes;
    if (compressed) {
        // Bands of 16 lines a tile at a time with the 512-bit loops, else of
        // 4 lines two tiles at a time where there is a loop for it.
        const size_t band = TileBandLines(planeLoops_);
        const bool pairs = band == kTileBandLines && planeLoops_.block2 != nullptr;
        for (size_t y = 0; y < kTileSide; y += band) {
            size_t t = 0;
            for (; pairs && t + 1 < run.size(); t += 2) {
                AssembleTileLinesPair(run[t].source, run[t + 1].source, planeCount, y, run[t].frame.subspan(y * rowBytes),
                                      run[t + 1].frame.subspan(y * rowBytes), rowBytes, planeLoops_);
            }
            for (; t < run.size(); ++t) {
                AssembleTileLines(run[t].source, planeCount, y, run[t].frame.subspan(y * rowBytes), rowBytes, planeLoops_);
            }
        }
    } else {
        // A tile at a time: its indices are read in order.
        for (const RunTile& t : run) {
            if (paletteTileLoop_ != nullptr) {
                paletteTileLoop_(paletteBytes_.data(), t.source.data(), t.frame.data(), rowBytes);
                continue;
            }
            for (size_t y = 0; y < kTileSide; ++y) {
                PalettePixels(palette_.data(), paletteBytes_.data(), t.source.subspan(y * kTileSide, kTileSide).data(),
                              t.frame.subspan(y * rowBytes, kLineBytes).data(), kTileSide, paletteLoop_);
            }
        }
    }
    // The row of the run is that of the tile list entries it came from.
    for (const RunTile& t : run) AppendUpdate(updates, {t.column, t.row, kSide, kSide});
}

size_t Pilot3VideoDecoder::ConvertVierwerPixelFormat(unsigned char bits, std::span<const uint8_t> src,
                                                     std::span<uint8_t> dst) const {
    const uint8_t* s = src.data();
    uint8_t* d = dst.data();
    const size_t room = dst.size() / kFramePixelBytes;
    size_t n = 0;
    switch (bits) {
        case 4:
            n = std::min(src.size() * 2, room);
            for (size_t k = nibbleLoop_ != nullptr ? nibbleLoop_(palette_.data(), s, d, n) : 0; k + 1 < n; k += 2) {
                std::memcpy(d + 4 * k, &palettePairs_[s[k / 2]], 8);
            }
            if (n % 2 != 0) StorePixel(d + 4 * (n - 1), palette_[s[n / 2] & 0x0F]);
            break;
        case 8:
            n = std::min(src.size(), room);
            PalettePixels(palette_.data(), paletteBytes_.data(), s, d, n, paletteLoop_);
            break;
        default:
            break;
    }
    return n;
}

size_t Pilot3VideoDecoder::RowBytes() const { return static_cast<size_t>(std::max<int>(info.width, 0)) * kFramePixelBytes; }

std::span<uint8_t> Pilot3VideoDecoder::TileInside(unsigned char row, unsigned char column) const {
    constexpr size_t kLineBytes = kTileSide * kFramePixelBytes;
    const size_t rowBytes = RowBytes();
    const size_t left = kTileSide * column * kFramePixelBytes;
    if (left + kLineBytes > rowBytes) return {};
    const size_t extent = rowBytes * (kTileSide - 1) + kLineBytes;
    uint8_t* at = frame_.at(rowBytes * kTileSide * row + left, extent);
    return at == nullptr ? std::span<uint8_t>{} : std::span<uint8_t>(at, extent);
}

bool Pilot3VideoDecoder::SetRect(unsigned char row, unsigned char column, std::span<const uint8_t> tile) {
    const size_t stride = static_cast<size_t>(std::max<int>(info.width, 0));
    constexpr size_t kLineBytes = kTileSide * kFramePixelBytes;
    const size_t left = kTileSide * column;
    if (left >= stride || tile.size() < kTileSide * kLineBytes) return false;
    const size_t lineBytes = std::min(kTileSide, stride - left) * kFramePixelBytes;
    const size_t rowBytes = stride * kFramePixelBytes;
    const size_t top = rowBytes * kTileSide * row + left * kFramePixelBytes;
    // A tile wholly inside takes fixed-size row copies, which the compiler inlines.
    if (uint8_t* inside = lineBytes == kLineBytes ? frame_.at(top, rowBytes * (kTileSide - 1) + kLineBytes) : nullptr) {
        for (size_t k = 0; k < kTileSide; ++k) std::memcpy(inside + rowBytes * k, tile.data() + k * kLineBytes, kLineBytes);
        return true;
    }
    size_t written = 0;
    for (size_t k = 0; k < kTileSide; ++k) written += frame_.write(top + rowBytes * k, tile.data() + k * kLineBytes, lineBytes);
    return written > 0;
}
