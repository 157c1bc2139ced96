/*
 * Turns an image of 16-bit pixels into a payload of 16 x 16 tiles. EncodeImage chooses the tiles,
 * EncodeTile codes each one, BuildTileList joins the records behind a short header, and
 * WrapPayload compresses the finished list when asked. The hextile path has two halves:
 * AnalyseTile finds a background and rectangles, and EncodeHextile writes them out. Pixel values
 * go out low byte first, while counts, sizes and the header value go high byte first, so the two
 * sets of Put helpers are not interchangeable.
 */
#include "encoders/yarkon/YarkonEncoder.h"

#include <algorithm>
#include <array>
#include <map>
#include <stdexcept>

#include "decoder/yarkon/YarkonFormat.h"
#include "decoder/yarkon/compression.h"

namespace yarkonenc {
namespace {

using namespace yarkon;

void PutLE16(std::vector<uint8_t>& out, uint16_t v) {
    out.push_back(static_cast<uint8_t>(v));
    out.push_back(static_cast<uint8_t>(v >> 8));
}
void PutBE16(std::vector<uint8_t>& out, uint16_t v) {
    out.push_back(static_cast<uint8_t>(v >> 8));
    out.push_back(static_cast<uint8_t>(v));
}
void PutBE32(std::vector<uint8_t>& out, uint32_t v) {
    for (int shift = 24; shift >= 0; shift -= 8) out.push_back(static_cast<uint8_t>(v >> shift));
}

// Reads through Image::at, so a tile that hangs over the right or bottom edge is filled up with
// zero pixels and still has its full size.
std::array<uint16_t, kTilePixels> TilePixels(const Image& image, unsigned column, unsigned row) {
    std::array<uint16_t, kTilePixels> pixels;
    for (unsigned y = 0; y < kTileSize; ++y)
        for (unsigned x = 0; x < kTileSize; ++x)
            pixels[y * kTileSize + x] = image.at(column * kTileSize + x, row * kTileSize + y);
    return pixels;
}

}  // namespace

// Writes the fields in a fixed order: flags, background, foreground, then the subrectangles. An
// absent field takes no bytes and only its flag tells of it, so a tile of background alone is 3
// bytes long.
std::vector<uint8_t> EncodeHextile(const HextileTile& tile) {
    uint8_t flags = 0;
    if (tile.background) flags |= kBackgroundSpecified;
    if (tile.foreground) flags |= kForegroundSpecified;
    if (tile.anySubrects) flags |= kAnySubrects;
    if (tile.coloured) flags |= kSubrectsColoured;
    std::vector<uint8_t> out{flags};
    if (tile.background) PutLE16(out, *tile.background);
    if (tile.foreground) PutLE16(out, *tile.foreground);
    if (tile.anySubrects) {
        // The count is a single byte. Tiles from AnalyseTile stay within it, since at least one of
        // their 256 pixels is background; the check matters for tiles made by hand.
        if (tile.subrects.size() > 255) throw std::invalid_argument("more than 255 subrectangles");
        out.push_back(static_cast<uint8_t>(tile.subrects.size()));
        for (const Subrect& s : tile.subrects) {
            if (tile.coloured) PutLE16(out, s.colour);
            // Position and size take one byte each, with x and width in the high four bits. Sizes
            // are stored less one so that 16 fits: x 5, y 2, width 16, height 3 gives 0x52 and
            // 0xF2.
            out.push_back(static_cast<uint8_t>(s.x << 4 | (s.y & 0x0F)));
            out.push_back(static_cast<uint8_t>((s.width - 1) << 4 | ((s.height - 1) & 0x0F)));
        }
    }
    return out;
}

std::vector<uint8_t> EncodeRawTile(std::span<const uint16_t> pixels) {
    std::vector<uint8_t> out{kRaw};
    for (uint16_t p : pixels) PutLE16(out, p);
    return out;
}

HextileTile AnalyseTile(const Image& image, unsigned column, unsigned row) {
    const auto pixels = TilePixels(image, column, row);
    std::map<uint16_t, unsigned> histogram;
    for (uint16_t p : pixels) ++histogram[p];
    // The commonest value becomes the background, as its pixels then need no rectangles. On a tie
    // the lowest value wins, because the map is in ascending order and max_element returns the
    // first maximum.
    const uint16_t background =
        std::max_element(histogram.begin(), histogram.end(), [](auto& a, auto& b) { return a.second < b.second; })
            ->first;

    // Greedy cover of the other pixels: grow right along equal pixels, then
    // down while the whole row segment matches.
    std::array<bool, kTilePixels> done{};
    HextileTile tile;
    tile.background = background;
    for (unsigned y = 0; y < kTileSize; ++y) {
        for (unsigned x = 0; x < kTileSize; ++x) {
            const uint16_t colour = pixels[y * kTileSize + x];
            // Pixels already covered are skipped here and stop the growth below, so the rectangles
            // never overlap.
            if (done[y * kTileSize + x] || colour == background) continue;
            unsigned w = 1;
            while (x + w < kTileSize && !done[y * kTileSize + x + w] && pixels[y * kTileSize + x + w] == colour) ++w;
            unsigned h = 1;
            for (; y + h < kTileSize; ++h) {
                bool same = true;
                for (unsigned k = 0; k < w && same; ++k) {
                    const unsigned i = (y + h) * kTileSize + x + k;
                    same = !done[i] && pixels[i] == colour;
                }
                if (!same) break;
            }
            for (unsigned dy = 0; dy < h; ++dy)
                for (unsigned dx = 0; dx < w; ++dx) done[(y + dy) * kTileSize + x + dx] = true;
            tile.subrects.push_back({static_cast<uint8_t>(x), static_cast<uint8_t>(y), static_cast<uint8_t>(w),
                                     static_cast<uint8_t>(h), colour});
        }
    }
    if (!tile.subrects.empty()) {
        tile.anySubrects = true;
        const uint16_t first = tile.subrects.front().colour;
        const bool oneColour = std::all_of(tile.subrects.begin(), tile.subrects.end(),
                                           [first](const Subrect& s) { return s.colour == first; });
        // A single colour is written once as the foreground and each rectangle then costs 2 bytes;
        // otherwise each carries its own colour and costs 4.
        if (oneColour) {
            tile.foreground = first;
        } else {
            tile.coloured = true;
        }
    }
    return tile;
}

std::vector<uint8_t> BuildTileList(uint8_t kind, uint32_t headerValue, std::span<const TileRecord> tiles) {
    // The count field has 16 bits. A grid of 256 x 256 tiles passes the limit in EncodeImage but
    // holds 65536 tiles, so it is refused here.
    if (tiles.size() > 0xFFFF) throw std::invalid_argument("more than 65535 tiles");
    std::vector<uint8_t> out{kind};
    PutBE16(out, static_cast<uint16_t>(tiles.size()));
    PutBE32(out, headerValue);
    for (const TileRecord& t : tiles) {
        if (t.data.size() > 0xFFFF) throw std::invalid_argument("tile data over 65535 bytes");
        out.push_back(t.column);
        out.push_back(t.row);
        PutBE16(out, static_cast<uint16_t>(t.data.size()));
        out.insert(out.end(), t.data.begin(), t.data.end());
    }
    return out;
}

std::vector<uint8_t> RleCompress(std::span<const uint8_t> data) {
    const auto size = static_cast<unsigned>(data.size());
    // The buffer starts at the size that RLE_CompressBound gives and is then cut to the length the
    // compressor returns.
    std::vector<uint8_t> out(RLE_CompressBound(size));
    out.resize(RLE_Compress(data.data(), out.data(), size, static_cast<unsigned>(out.size())));
    return out;
}

std::vector<uint8_t> HuffmanCompress(std::span<const uint8_t> data) {
    const auto size = static_cast<unsigned>(data.size());
    std::vector<uint8_t> out(Huffman_CompressBound(size));
    out.resize(Huffman_Compress(data.data(), out.data(), size, static_cast<unsigned>(out.size())));
    return out;
}

// A plain list is the payload as it stands. A compressed one gets 9 bytes ahead of it: a kind
// byte, the compressed size and the size of the list before compression.
std::vector<uint8_t> WrapPayload(std::span<const uint8_t> list, Compression compression) {
    if (compression == Compression::Plain) return {list.begin(), list.end()};
    const bool huffman = compression == Compression::Huffman;
    const std::vector<uint8_t> body = huffman ? HuffmanCompress(list) : RleCompress(list);
    std::vector<uint8_t> out{huffman ? kHuffmanPayload : kRlePayload};
    PutBE32(out, static_cast<uint32_t>(body.size()));
    PutBE32(out, static_cast<uint32_t>(list.size()));
    out.insert(out.end(), body.begin(), body.end());
    return out;
}

TileRecord EncodeTile(const Image& image, unsigned column, unsigned row, TileCoding coding) {
    TileRecord record{static_cast<uint8_t>(column), static_cast<uint8_t>(row), {}};
    if (coding == TileCoding::Hextile) {
        record.data = EncodeHextile(AnalyseTile(image, column, row));
        // A raw tile is 513 bytes, the flag and 256 pixels of 2 bytes. A coloured hextile tile
        // with n rectangles takes 4 + 4n, so 127 of them (512 bytes) stay hextile and 128 (516)
        // fall through to raw.
        if (record.data.size() <= kRawTileBytes + 1) return record;
    }
    record.data = EncodeRawTile(TilePixels(image, column, row));
    return record;
}

std::vector<uint8_t> EncodeImage(const Image& image, const EncodeOptions& options) {
    std::vector<TileRecord> records;
    if (options.tiles.empty()) {
        // Rounds up so that a partly filled last tile is sent too: a height of 1080 gives 68 rows,
        // the last of them half padding.
        const unsigned columns = (image.width + kTileSize - 1) / kTileSize;
        const unsigned rows = (image.height + kTileSize - 1) / kTileSize;
        // A record holds column and row in one byte each, so the highest index is 255; beyond that
        // the casts in EncodeTile would wrap.
        if (columns > 256 || rows > 256) throw std::invalid_argument("image over 256 tiles wide or high");
        for (unsigned r = 0; r < rows; ++r)
            for (unsigned c = 0; c < columns; ++c) records.push_back(EncodeTile(image, c, r, options.coding));
    } else {
        // Listed tiles are coded in the order given, duplicates included, without a check against
        // the image; one that lies wholly outside it is coded as zero pixels.
        for (auto [c, r] : options.tiles) records.push_back(EncodeTile(image, c, r, options.coding));
    }
    const uint8_t kind = options.fullScreen ? kFullScreenKind : kPartialKind;
    return WrapPayload(BuildTileList(kind, options.headerValue, records), options.compression);
}

}  // namespace yarkonenc
