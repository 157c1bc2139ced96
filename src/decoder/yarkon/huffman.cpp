// Static Huffman coder. The stream is one run of bits, most significant bit
// first: the code tree in pre-order (1 and an 8-bit symbol for a leaf, 0 for
// an inner node followed by its first and then its second subtree), then one
// code per output byte, 0 leading to the first subtree and 1 to the second. A
// tree that is a single leaf carries no code bits at all.
//
// The decoder builds the tree on its stack, no more than 511 nodes, and then
// resolves most codes with one look-up of the next 12 bits: each entry of that
// table is either the leaf those bits end in or the node they lead to, from
// which the walk goes on bit by bit. For long outputs a second table holds,
// per 12 bits, every whole code in them (up to six), so that the short codes
// of flat screen areas come out several per look-up. Near the end of the
// input, where fewer than 12 bits remain, only the bit-by-bit walk is used,
// so nothing past the input is ever taken for code bits.
#include <algorithm>
#include <array>
#include <bit>
#include <cstdint>
#include <cstring>
#include <limits>
#include <memory>
#include <queue>
#include <vector>

#include "decoder/yarkon/compression.h"

namespace {

constexpr int kSymbolBits = 8;
constexpr int kLookupBits = 12;
constexpr uint16_t kNoSymbol = 0xFFFF;

struct Node {
    uint16_t symbol = kNoSymbol;  // kNoSymbol for an inner node
    uint16_t child[2] = {0, 0};
};

// MSB-first reader over exactly `size` bytes: the next bits wait in a word
// from its top bit down, `bits_` of them counted. Away from the end a refill
// loads eight bytes at once; the bits it does not count are the stream's own
// and the next refill puts the same bits in the same places.
class BitReader {
public:
    BitReader(const unsigned char* in, unsigned int size) : in_(in), size_(size) {}

    // Whether refillWide() may run: eight bytes left to load.
    bool wide() const { return size_ - pos_ >= 8; }
    // At least 56 bits counted afterwards; only when wide().
    void refillWide() {
        uint64_t w;
        std::memcpy(&w, in_ + pos_, sizeof w);
        if constexpr (std::endian::native == std::endian::little) w = __builtin_bswap64(w);
        buf_ |= w >> bits_;
        const int n = (63 - bits_) >> 3;
        pos_ += static_cast<unsigned>(n);
        bits_ += 8 * n;
    }
    void refill() {
        if (wide()) {
            refillWide();
            return;
        }
        while (bits_ <= 56 && pos_ < size_) {
            buf_ |= static_cast<uint64_t>(in_[pos_++]) << (56 - bits_);
            bits_ += 8;
        }
    }
    int available() const { return bits_; }
    bool bit(unsigned& v) {
        if (bits_ == 0) refill();
        if (bits_ == 0) return false;
        v = static_cast<unsigned>(buf_ >> 63);
        buf_ <<= 1;
        --bits_;
        return true;
    }
    bool bits(int n, unsigned& v) {
        v = 0;
        for (int k = 0; k < n; ++k) {
            unsigned b;
            if (!bit(b)) return false;
            v = v << 1 | b;
        }
        return true;
    }
    // The next kLookupBits bits; only when available() >= kLookupBits.
    unsigned peek() const { return static_cast<unsigned>(buf_ >> (64 - kLookupBits)); }
    void consume(int n) {
        buf_ <<= n;
        bits_ -= n;
    }

private:
    const unsigned char* in_;
    unsigned int size_;
    unsigned int pos_ = 0;
    uint64_t buf_ = 0;
    int bits_ = 0;
};

// Rebuilds the pre-order tree; false when it is cut off or over the node limit.
bool ReadTree(BitReader& reader, std::array<Node, compression::kMaxHuffmanNodes>& nodes) {
    unsigned count = 0;
    // Inner nodes whose children are still to come, and how many each has.
    std::array<uint16_t, compression::kMaxHuffmanNodes> pending;
    std::array<uint8_t, compression::kMaxHuffmanNodes> filled{};
    unsigned depth = 0;
    do {
        if (count >= compression::kMaxHuffmanNodes) return false;
        const auto index = static_cast<uint16_t>(count++);
        unsigned leaf;
        if (!reader.bit(leaf)) return false;
        if (leaf) {
            unsigned symbol;
            if (!reader.bits(kSymbolBits, symbol)) return false;
            nodes[index].symbol = static_cast<uint16_t>(symbol);
        } else {
            nodes[index].symbol = kNoSymbol;
        }
        if (depth > 0) {
            const uint16_t parent = pending[depth - 1];
            nodes[parent].child[filled[depth - 1]++] = index;
            if (filled[depth - 1] == 2) --depth;  // a full parent is done for good
        }
        if (!leaf) {
            pending[depth] = index;
            filled[depth] = 0;
            ++depth;
        }
    } while (depth > 0);
    return true;
}

struct LookupEntry {
    uint16_t target;  // symbol when leaf, else the node reached
    uint8_t length;   // bits used
    bool leaf;
};
using LookupTable = std::array<LookupEntry, 1 << kLookupBits>;

// The codes that lie wholly within kLookupBits bits, up to kRunSymbols of
// them, so that short codes come out several per look-up. Laid out so that
// the whole entry can be stored at the output: the symbols come first and the
// bytes after them are overwritten by the next store. No symbols: the first
// code is longer than kLookupBits and the walk goes on from `node`.
constexpr unsigned kRunSymbols = 6;
struct alignas(8) RunEntry {
    uint8_t symbols[kRunSymbols];
    uint8_t count;
    uint8_t length;
};
static_assert(sizeof(RunEntry) == 8);
using RunTable = std::array<RunEntry, 1 << kLookupBits>;

// Below this output size building the run table costs more than it saves.
constexpr unsigned kRunTableMinOutput = 16384;
// Look-ups that one wide refill (at least 56 bits) always covers.
constexpr int kLookupsPerRefill = (56 - kLookupBits) / kLookupBits + 1;
// Output room the look-ups of one refill need, each storing a whole entry.
constexpr unsigned kRefillOutputRoom = kLookupsPerRefill * kRunSymbols + sizeof(RunEntry);

// Filled by a walk of the tree's top kLookupBits levels: a leaf at depth d
// owns the 2^(kLookupBits - d) entries that begin with its code, so the
// table costs one write per entry whatever the tree.
void BuildLookup(const std::array<Node, compression::kMaxHuffmanNodes>& nodes, LookupTable& table) {
    struct Visit {
        uint16_t node;
        uint8_t depth;
        uint16_t prefix;
    };
    std::array<Visit, 2 * (kLookupBits + 1)> stack;
    size_t top = 0;
    stack[top++] = {0, 0, 0};
    while (top > 0) {
        const Visit v = stack[--top];
        const Node& n = nodes[v.node];
        if (n.symbol != kNoSymbol) {
            const unsigned span = 1u << (kLookupBits - v.depth);
            const LookupEntry e{n.symbol, v.depth, true};
            std::fill_n(table.begin() + (v.prefix << (kLookupBits - v.depth)), span, e);
        } else if (v.depth == kLookupBits) {
            table[v.prefix] = {v.node, v.depth, false};
        } else {
            const auto depth = static_cast<uint8_t>(v.depth + 1);
            stack[top++] = {n.child[1], depth, static_cast<uint16_t>(v.prefix << 1 | 1)};
            stack[top++] = {n.child[0], depth, static_cast<uint16_t>(v.prefix << 1)};
        }
    }
}

void BuildRuns(const LookupTable& lookup, RunTable& runs) {
    constexpr unsigned kMask = (1u << kLookupBits) - 1;
    for (unsigned p = 0; p <= kMask; ++p) {
        RunEntry e{};
        unsigned used = 0;
        while (e.count < kRunSymbols) {
            const LookupEntry& s = lookup[(p << used) & kMask];
            if (!s.leaf || used + s.length > kLookupBits) break;
            e.symbols[e.count++] = static_cast<uint8_t>(s.target);
            used += s.length;
        }
        if (e.count == 0) {
            // The node after kLookupBits bits, where the walk goes on.
            std::memcpy(e.symbols, &lookup[p].target, sizeof lookup[p].target);
            used = kLookupBits;
        }
        e.length = static_cast<uint8_t>(used);
        runs[p] = e;
    }
}

// Walks from `node` bit by bit to a leaf; false when the input ends first.
bool Walk(const std::array<Node, compression::kMaxHuffmanNodes>& nodes, BitReader& reader, uint16_t& node) {
    while (nodes[node].symbol == kNoSymbol) {
        unsigned b;
        if (!reader.bit(b)) return false;
        node = nodes[node].child[b];
    }
    return true;
}

}  // namespace

extern "C" int Huffman_Uncompress(const unsigned char* in, unsigned char* out, unsigned int insize,
                                  unsigned int outsize, unsigned int* outlen) {
    if (outlen != nullptr) *outlen = 0;
    if (insize == 0) return outsize == 0 ? compression::kComplete : compression::kInputEnded;

    BitReader reader(in, insize);
    std::array<Node, compression::kMaxHuffmanNodes> nodes;
    if (!ReadTree(reader, nodes)) return compression::kTreeRejected;

    if (nodes[0].symbol != kNoSymbol) {
        std::memset(out, nodes[0].symbol, outsize);
        if (outlen != nullptr) *outlen = outsize;
        return compression::kComplete;
    }

    LookupTable table;
    BuildLookup(nodes, table);

    unsigned int o = 0;
    int result = compression::kComplete;
    // Away from both ends: a wide refill, then as many look-ups as it
    // always covers, each storing a whole run entry.
    if (outsize >= kRunTableMinOutput) {
        // 32 KiB: on the heap, since the caller may be a host thread with a
        // small stack.
        const auto runTable = std::make_unique_for_overwrite<RunTable>();
        RunTable& runs = *runTable;
        BuildRuns(table, runs);
        while (reader.wide() && outsize - o >= kRefillOutputRoom) {
            reader.refillWide();
            for (int k = 0; k < kLookupsPerRefill; ++k) {
                const RunEntry& e = runs[reader.peek()];
                reader.consume(e.length);
                if (e.count == 0) {
                    uint16_t node;
                    std::memcpy(&node, e.symbols, sizeof node);
                    if (!Walk(nodes, reader, node)) {
                        if (outlen != nullptr) *outlen = o;
                        return compression::kInputEnded;
                    }
                    out[o++] = static_cast<unsigned char>(nodes[node].symbol);
                    break;
                }
                std::memcpy(out + o, &e, sizeof e);
                o += e.count;
            }
        }
    }

    // Near the ends: one code at a time, bit by bit where fewer than
    // kLookupBits bits remain.
    while (o < outsize) {
        if (reader.available() < kLookupBits) reader.refill();
        uint16_t node = 0;
        if (reader.available() >= kLookupBits) {
            const LookupEntry& e = table[reader.peek()];
            reader.consume(e.length);
            if (e.leaf) {
                out[o++] = static_cast<unsigned char>(e.target);
                continue;
            }
            node = e.target;
        }
        if (!Walk(nodes, reader, node)) {
            result = compression::kInputEnded;
            break;
        }
        out[o++] = static_cast<unsigned char>(nodes[node].symbol);
    }
    if (outlen != nullptr) *outlen = o;
    return result;
}

namespace {

// MSB-first writer that refuses to go past `size` bytes.
class BitWriter {
public:
    BitWriter(unsigned char* out, unsigned int size) : out_(out), size_(size) {}
    bool put(uint64_t value, int n) {
        for (int k = n - 1; k >= 0; --k) {
            acc_ = static_cast<unsigned>(acc_ << 1 | ((value >> k) & 1));
            if (++accBits_ == 8) {
                if (pos_ >= size_) return false;
                out_[pos_++] = static_cast<unsigned char>(acc_);
                acc_ = 0;
                accBits_ = 0;
            }
        }
        return true;
    }
    // Pads the last byte with zero bits; the stream length, or 0 when it did not fit.
    unsigned int finish() {
        if (accBits_ > 0) {
            if (pos_ >= size_) return 0;
            out_[pos_++] = static_cast<unsigned char>(acc_ << (8 - accBits_));
            accBits_ = 0;
        }
        return pos_;
    }

private:
    unsigned char* out_;
    unsigned int size_;
    unsigned int pos_ = 0;
    unsigned acc_ = 0;
    int accBits_ = 0;
};

struct Code {
    uint64_t bits = 0;
    int length = 0;
};

struct BuildNode {
    uint64_t weight;
    int symbol;  // -1 for inner
    int child[2];
};

}  // namespace

extern "C" unsigned int Huffman_CompressBound(unsigned int insize) {
    // A Huffman code never beats 8 bits per byte by losing, so the codes fit
    // in insize bytes; the tree adds at most kMaxHuffmanTreeBytes.
    const unsigned long long bound = 1ULL * insize + compression::kMaxHuffmanTreeBytes + 1;
    return static_cast<unsigned int>(std::min<unsigned long long>(bound, std::numeric_limits<unsigned int>::max()));
}

extern "C" unsigned int Huffman_Compress(const unsigned char* in, unsigned char* out, unsigned int insize,
                                         unsigned int outsize) {
    if (insize == 0) return 0;
    std::array<uint64_t, 256> histogram{};
    for (unsigned int i = 0; i < insize; ++i) ++histogram[in[i]];

    std::vector<BuildNode> tree;
    tree.reserve(compression::kMaxHuffmanNodes);
    // Ties go to the older node, so equal inputs always give equal streams.
    auto heavier = [&tree](int a, int b) {
        return tree[a].weight != tree[b].weight ? tree[a].weight > tree[b].weight : a > b;
    };
    std::priority_queue<int, std::vector<int>, decltype(heavier)> queue(heavier);
    for (int s = 0; s < 256; ++s) {
        if (histogram[s] == 0) continue;
        tree.push_back({histogram[s], s, {-1, -1}});
        queue.push(static_cast<int>(tree.size() - 1));
    }
    while (queue.size() > 1) {
        const int a = queue.top();
        queue.pop();
        const int b = queue.top();
        queue.pop();
        tree.push_back({tree[a].weight + tree[b].weight, -1, {a, b}});
        queue.push(static_cast<int>(tree.size() - 1));
    }
    const int root = queue.top();

    // Pre-order emission of the tree and assignment of the codes; an input
    // below 4 GiB gives codes well under 64 bits.
    BitWriter writer(out, outsize);
    std::array<Code, 256> codes{};
    struct Visit {
        int node;
        Code code;
    };
    std::vector<Visit> stack{{root, {}}};
    while (!stack.empty()) {
        const Visit v = stack.back();
        stack.pop_back();
        const BuildNode& n = tree[v.node];
        if (n.symbol >= 0) {
            if (!writer.put(1, 1) || !writer.put(static_cast<uint64_t>(n.symbol), kSymbolBits)) return 0;
            codes[n.symbol] = v.code;
        } else {
            if (!writer.put(0, 1)) return 0;
            stack.push_back({n.child[1], {v.code.bits << 1 | 1, v.code.length + 1}});
            stack.push_back({n.child[0], {v.code.bits << 1, v.code.length + 1}});
        }
    }
    if (tree[root].symbol < 0) {
        for (unsigned int i = 0; i < insize; ++i) {
            const Code& c = codes[in[i]];
            if (!writer.put(c.bits, c.length)) return 0;
        }
    }
    return writer.finish();
}
