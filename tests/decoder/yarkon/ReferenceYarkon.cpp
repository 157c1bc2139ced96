/*
 * Decodes a payload in two stages: the outer Huffman or run-length layer is unpacked, if there is
 * one, and the resulting tile list is walked record by record and painted. Reads fail at the end
 * of their data and the painter drops pixels that fall outside. Damage is remembered while
 * decoding goes on with what is left, so a damaged payload can still yield part of the frame and
 * some update entries, with result 0. An unreadable header or a rejected tree ends the work before
 * any tile is drawn.
 */
#include "ReferenceYarkon.h"

#include <algorithm>

#include "decoder/yarkon/YarkonFormat.h"
#include "decoder/yarkon/compression.h"

namespace yarkon_ref {

ReferenceResult ReferenceHuffman(const Bytes& in, unsigned outsize) {
    size_t pos = 0;  // in bits
    // Most significant bit first: pos 0 reads bit 0x80 of byte 0, pos 9 reads bit 0x40 of byte 1.
    auto bit = [&](unsigned& b) {
        if (pos >= in.size() * 8) return false;
        b = (in[pos / 8] >> (7 - pos % 8)) & 1;
        ++pos;
        return true;
    };
    if (in.empty()) return {outsize == 0 ? compression::kComplete : compression::kInputEnded, {}};
    struct Node {
        int symbol = -1;
        int child[2] = {-1, -1};
    };
    std::vector<Node> nodes;
    // Stands in for recursion: each new node goes to the innermost open one, child 0 first. The
    // bits 0, 1 + symbol, 1 + symbol give a root with nodes 1 and 2 as children; the second leaf
    // closes the root, the stack is empty and the tree ends.
    std::vector<std::pair<int, int>> open;  // inner node, children so far
    do {
        // Checked before a node is added, so a tree of exactly kMaxHuffmanNodes passes and one
        // node more is rejected.
        if (nodes.size() >= compression::kMaxHuffmanNodes) return {compression::kTreeRejected, {}};
        unsigned leaf;
        if (!bit(leaf)) return {compression::kTreeRejected, {}};
        Node n;
        if (leaf) {
            unsigned symbol = 0;
            for (int k = 0; k < 8; ++k) {
                unsigned b;
                if (!bit(b)) return {compression::kTreeRejected, {}};
                symbol = symbol << 1 | b;
            }
            n.symbol = static_cast<int>(symbol);
        }
        const int index = static_cast<int>(nodes.size());
        nodes.push_back(n);
        // Linked to its parent before it is pushed itself; the other way round an inner node would
        // become its own child.
        if (!open.empty()) {
            nodes[size_t(open.back().first)].child[open.back().second++] = index;
            if (open.back().second == 2) open.pop_back();
        }
        if (!leaf) open.push_back({index, 0});
    } while (!open.empty());
    // A lone leaf has a code of zero bits, so the output is filled without reading on and cannot
    // run out of input.
    if (nodes[0].symbol >= 0) return {compression::kComplete, Bytes(outsize, uint8_t(nodes[0].symbol))};
    Bytes out;
    while (out.size() < outsize) {
        int node = 0;
        while (nodes[size_t(node)].symbol < 0) {
            unsigned b;
            if (!bit(b)) return {compression::kInputEnded, out};
            node = nodes[size_t(node)].child[b];
        }
        out.push_back(uint8_t(nodes[size_t(node)].symbol));
    }
    return {compression::kComplete, out};
}

// The first byte names the marker; other bytes stand for themselves. With marker AA, AA 02 is
// three AA bytes, AA 03 00 is four zeros, and AA 81 00 07 has the long count 256, so it is 257
// sevens. Input of fewer than two bytes holds no token and is complete.
ReferenceResult ReferenceRle(const Bytes& in, unsigned outsize) {
    Bytes out;
    if (in.size() < 2) return {compression::kComplete, out};
    const uint8_t marker = in[0];
    size_t i = 1;
    // Writes what fits before it fails, so a run cut at outsize keeps its first part. Output that
    // ends exactly at outsize is not a failure.
    auto put = [&](uint8_t v, unsigned copies) {
        for (unsigned k = 0; k < copies; ++k) {
            if (out.size() >= outsize) return false;
            out.push_back(v);
        }
        return true;
    };
    while (i < in.size()) {
        const uint8_t b = in[i++];
        if (b != marker) {
            if (!put(b, 1)) return {compression::kOutputFull, out};
            continue;
        }
        if (i >= in.size()) return {compression::kInputEnded, out};
        const unsigned n = in[i++];
        if (n <= 2) {
            if (!put(marker, n + 1)) return {compression::kOutputFull, out};
            continue;
        }
        unsigned count = n;
        if (n & 0x80) {
            if (i >= in.size()) return {compression::kInputEnded, out};
            count = ((n & 0x7F) << 8) + in[i++];
        }
        if (i >= in.size()) return {compression::kInputEnded, out};
        if (!put(in[i++], count + 1)) return {compression::kOutputFull, out};
    }
    return {compression::kComplete, out};
}

namespace {

using namespace yarkon;

// Reads of the tile list that fail, rather than go on, at its end.
class Reader {
public:
    Reader(const uint8_t* data, size_t size) : data_(data), size_(size) {}
    bool u8(uint8_t& v) {
        if (pos_ >= size_) return false;
        v = data_[pos_++];
        return true;
    }
    bool le16(uint16_t& v) {
        uint8_t a, b;
        if (!u8(a) || !u8(b)) return false;
        v = static_cast<uint16_t>(a | b << 8);
        return true;
    }
    bool be16(uint16_t& v) {
        uint8_t a, b;
        if (!u8(a) || !u8(b)) return false;
        v = static_cast<uint16_t>(a << 8 | b);
        return true;
    }
    bool be32(uint32_t& v) {
        uint16_t a, b;
        if (!be16(a) || !be16(b)) return false;
        v = uint32_t{a} << 16 | b;
        return true;
    }
    size_t remaining() const { return size_ - pos_; }
    const uint8_t* here() const { return data_ + pos_; }
    // Unchecked: n must not exceed remaining(), which would wrap around afterwards.
    void skip(size_t n) { pos_ += n; }

private:
    const uint8_t* data_;
    size_t size_;
    size_t pos_ = 0;
};

class Painter {
public:
    Painter(Bytes& frame, int16_t width, int16_t height)
        : frame_(frame), width_(width > 0 ? unsigned(width) : 0), height_(height > 0 ? unsigned(height) : 0) {}
    // One pixel, dropped outside the rectangle or the frame's capacity.
    void Set(unsigned x, unsigned y, uint16_t v) {
        if (x >= width_ || y >= height_) return;
        // Rows lie width_ pixels apart: at width 64, pixel (2, 1) starts at byte (64 + 2) * 4 =
        // 264. A pixel that fits only in part is dropped whole.
        const size_t offset = (size_t{y} * width_ + x) * 4;
        if (offset + 4 > frame_.size()) return;
        ConvertPixel(v, frame_.data() + offset);
    }
    void Fill(unsigned x, unsigned y, unsigned w, unsigned h, uint16_t v) {
        for (unsigned r = 0; r < h; ++r)
            for (unsigned c = 0; c < w; ++c) Set(x + c, y + r, v);
    }
    unsigned width() const { return width_; }
    unsigned height() const { return height_; }

private:
    Bytes& frame_;
    unsigned width_;
    unsigned height_;
};

// False when the tile data is shorter than its flags require.
bool Tile(Painter& paint, unsigned x, unsigned y, Reader tile) {
    uint8_t flags;
    if (!tile.u8(flags)) return false;
    // Raw overrides the other flags. A short tile still paints its whole pixels: 101 bytes give
    // 50.
    if (flags & kRaw) {
        const size_t pixels = std::min<size_t>(tile.remaining(), kRawTileBytes) / 2;
        const uint8_t* p = tile.here();
        for (size_t i = 0; i < pixels; ++i) {
            paint.Set(x + unsigned(i % kTileSize), y + unsigned(i / kTileSize), uint16_t(p[2 * i] | p[2 * i + 1] << 8));
        }
        return pixels * 2 == kRawTileBytes;
    }
    uint16_t background = 0;
    if ((flags & kBackgroundSpecified) && !tile.le16(background)) return false;
    // Painted before the foreground is read, so a tile cut off there still shows its background.
    paint.Fill(x, y, kTileSize, kTileSize, background);
    uint16_t foreground = 0;
    if ((flags & kForegroundSpecified) && !tile.le16(foreground)) return false;
    if (!(flags & kAnySubrects)) return true;
    uint8_t count;
    if (!tile.u8(count)) return false;
    for (unsigned k = 0; k < count; ++k) {
        if ((flags & kSubrectsColoured) && !tile.le16(foreground)) return false;
        uint8_t position, size;
        if (!tile.u8(position) || !tile.u8(size)) return false;
        // High nibble x, low nibble y, sizes stored less one: position 0x21 with size 0x10 is 2 x
        // 1 pixels at (2, 1).
        const unsigned sx = position >> 4, sy = position & 15;
        // Drawn where it falls, past the tile too; the painter cuts what is outside the frame.
        paint.Fill(x + sx, y + sy, (size >> 4) + 1u, (size & 15u) + 1u, foreground);
    }
    return true;
}

}  // namespace

Decoded ReferenceDecode(const Bytes& payload, int16_t width, int16_t height, Bytes frame) {
    std::vector<UpdateBlock> blocks(kUpdateBlockCapacity);
    UpdateBlocks_t updates{0, blocks.data()};
    auto done = [&](int result) {
        blocks.resize(updates.count);
        return Decoded{result, std::move(frame), std::move(blocks)};
    };
    const size_t available = std::min(payload.size(), kPayloadBufferSize);
    Reader in(payload.data(), available);
    bool damaged = false;
    Bytes decompressed;
    const uint8_t* list = payload.data();
    size_t listSize = available;
    uint8_t first;
    if (!in.u8(first)) return done(0);
    if (first == kHuffmanPayload || first == kRlePayload) {
        uint32_t packedSize, plainSize;
        if (!in.be32(packedSize) || !in.be32(plainSize)) return done(0);
        if (packedSize > in.remaining()) {
            damaged = true;
            packedSize = static_cast<uint32_t>(in.remaining());
        }
        const Bytes packed(in.here(), in.here() + packedSize);
        ReferenceResult r;
        if (first == kHuffmanPayload) {
            if (plainSize > kBufferSize) {
                damaged = true;
                plainSize = kBufferSize;
            }
            r = ReferenceHuffman(packed, plainSize);
        } else {
            // The run-length branch ignores plainSize and may fill the whole buffer; Huffman codes
            // have no end mark, so there plainSize says when to stop.
            r = ReferenceRle(packed, kBufferSize);
        }
        if (r.result == compression::kTreeRejected) return done(0);
        if (r.result != compression::kComplete) damaged = true;
        decompressed = std::move(r.out);
        // The list now points into decompressed, which has to stay unchanged while tiles are read.
        list = decompressed.data();
        listSize = decompressed.size();
    }
    Reader tiles(list, listSize);
    uint8_t kind;
    uint16_t count;
    uint32_t header;
    if (!tiles.u8(kind) || !tiles.be16(count) || !tiles.be32(header)) return done(0);
    Painter paint(frame, width, height);
    for (unsigned i = 0; i < count; ++i) {
        uint8_t column, row;
        uint16_t length;
        if (!tiles.u8(column) || !tiles.u8(row) || !tiles.be16(length)) {
            damaged = true;
            break;
        }
        if (length > tiles.remaining()) {
            damaged = true;
            length = static_cast<uint16_t>(tiles.remaining());
        }
        // A reader of its own for each tile: the list moves on by length, whatever Tile consumes,
        // so bad contents cannot shift the next record.
        const Reader data(tiles.here(), length);
        tiles.skip(length);
        const unsigned x = kTileSize * column, y = kTileSize * row;
        if (x >= paint.width() || y >= paint.height()) continue;
        // Listed before it is painted, so a tile with cut data still has its entry; one outside
        // the rectangle has none and is no damage.
        AppendUpdate(updates, {column, row, kTileSize, kTileSize});
        if (!Tile(paint, x, y, data)) damaged = true;
    }
    if (kind == kFullScreenKind) SetFullScreenUpdate(updates);
    return done(damaged ? 0 : 1);
}

}  // namespace yarkon_ref
