// Static Huffman coder. The stream is one run of bits, most significant bit
// first: the code tree in pre-order (1 and an 8-bit symbol for a leaf, 0 for
// an inner node followed by its first and then its second subtree), then one
// code per output byte, 0 leading to the first subtree and 1 to the second. A
// tree that is a single leaf carries no code bits at all.
//
// The decoder builds the tree on its stack, no more than 511 nodes, and then
// one table of 4096 entries (36 KiB, on the heap): per 12 bits, every whole
// code in them (up to six), so that the short codes of flat screen areas
// come out several per look-up, and the length of the first alone for going
// code by code. Where the first code is longer, the entry gives the node the
// 12 bits lead to, from which the walk goes on bit by bit (the interleaved
// decoders look the next 4 bits up in a second table of a row per such
// node). Short outputs are decoded by the walk alone. Near the end of the
// input, where fewer than 12 bits remain, only the bit-by-bit walk is used,
// so nothing past the input is ever taken for code bits. Long streams are
// decoded by four decoders at once in one thread (DecodeInterleaved).
#include <algorithm>
#include <array>
#include <bit>
#include <cstdint>
#include <cstring>
#include <limits>
#include <memory>
#include <queue>
#include <utility>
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
using Nodes = std::array<Node, compression::kMaxHuffmanNodes>;

// MSB-first reader over exactly `size` bytes: the next bits wait in a word
// from its top bit down, `bits_` of them counted. Away from the end a refill
// loads eight bytes at once; the bits it does not count are the stream's own
// and the next refill puts the same bits in the same places.
class BitReader {
public:
    BitReader() = default;
    BitReader(const unsigned char* in, unsigned int size) : in_(in), size_(size) {}
    // Placed at bit `at` (at most 8 × size) of the stream.
    BitReader(const unsigned char* in, unsigned int size, uint64_t at)
        : in_(in), size_(size), pos_(static_cast<unsigned>(at / 8)) {
        refill();
        consume(static_cast<int>(at % 8));
    }

    // Bits taken so far, counted from the stream's first bit.
    uint64_t position() const { return uint64_t{pos_} * 8 - static_cast<unsigned>(bits_); }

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
    const unsigned char* in_ = nullptr;
    unsigned int size_ = 0;
    unsigned int pos_ = 0;
    uint64_t buf_ = 0;
    int bits_ = 0;
};

// Rebuilds the pre-order tree; false when it is cut off or over the node limit.
bool ReadTree(BitReader& reader, Nodes& nodes) {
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

// One entry per kLookupBits bits: the codes that lie wholly within them, up
// to kRunSymbols of them, so that short codes come out several per look-up.
// Laid out so that the whole entry can be stored at the output: the symbols
// come first and the bytes after them are overwritten by the next store. No
// symbols: the first code is longer than kLookupBits, and bytes 0 and 1 hold
// the node those bits lead to, where the walk goes on, bytes 2 and 3 its row
// of the long table. Beside it, for the decoders that go code by code, a
// byte per entry with the length of the first code alone (kLookupBits when
// it is longer).
constexpr unsigned kRunSymbols = 6;
struct alignas(8) RunEntry {
    uint8_t symbols[kRunSymbols];
    uint8_t count;
    uint8_t length;  // bits of all `count` codes
};
static_assert(sizeof(RunEntry) == 8);
constexpr unsigned kRunEntries = 1u << kLookupBits;
// Nodes reached after kLookupBits bits: inner nodes, 255 at most.
constexpr unsigned kMaxDeepNodes = compression::kMaxHuffmanNodes / 2;
using DeepNodes = std::array<uint16_t, kMaxDeepNodes>;

// Below this output size building the table costs more than it saves: the
// walk alone decodes.
constexpr unsigned kRunTableMinOutput = 2048;
// Interleaved decoding pays from outputs and code streams of this size.
constexpr unsigned kInterleaveMinOutput = 65536;
constexpr uint64_t kInterleaveMinBits = 65536 * 8;
// Look-ups that one wide refill (at least 56 bits) always covers.
constexpr int kLookupsPerRefill = (56 - kLookupBits) / kLookupBits + 1;
// Output room the look-ups of one refill need, each storing a whole entry.
constexpr unsigned kRefillOutputRoom = kLookupsPerRefill * kRunSymbols + sizeof(RunEntry);

// Two passes. A walk of the tree's top kLookupBits levels gives each entry
// its first code: a leaf at depth d owns the 2^(kLookupBits - d) entries
// that begin with its code, so this costs one write per entry whatever the
// tree, and a node reached after kLookupBits bits is listed in `deep`. Then
// each entry takes the codes that follow its first within its bits, from the
// first codes of the entries they begin, which this pass never changes.
// Returns how many nodes `deep` lists.
unsigned BuildRuns(const Nodes& nodes, RunEntry* runs, uint8_t* first, DeepNodes& deep) {
    struct Visit {
        uint16_t node;
        uint8_t depth;
        uint16_t prefix;
    };
    std::array<Visit, 2 * (kLookupBits + 1)> stack;
    size_t top = 0;
    unsigned deepCount = 0;
    stack[top++] = {0, 0, 0};
    while (top > 0) {
        const Visit v = stack[--top];
        const Node& n = nodes[v.node];
        if (n.symbol != kNoSymbol) {
            const unsigned span = 1u << (kLookupBits - v.depth);
            RunEntry e{};
            e.symbols[0] = static_cast<uint8_t>(n.symbol);
            e.count = 1;
            e.length = v.depth;
            const size_t from = size_t{v.prefix} << (kLookupBits - v.depth);
            for (unsigned k = 0; k < span; ++k) {
                runs[from + k] = e;
                first[from + k] = v.depth;
            }
        } else if (v.depth == kLookupBits) {
            const auto id = static_cast<uint16_t>(deepCount);
            deep[deepCount++] = v.node;
            RunEntry e{};
            std::memcpy(e.symbols, &v.node, sizeof v.node);
            std::memcpy(e.symbols + 2, &id, sizeof id);
            e.count = 0;
            e.length = kLookupBits;
            runs[v.prefix] = e;
            first[v.prefix] = kLookupBits;
        } else {
            const auto depth = static_cast<uint8_t>(v.depth + 1);
            stack[top++] = {n.child[1], depth, static_cast<uint16_t>(v.prefix << 1 | 1)};
            stack[top++] = {n.child[0], depth, static_cast<uint16_t>(v.prefix << 1)};
        }
    }
    constexpr unsigned kMask = kRunEntries - 1;
    for (unsigned p = 0; p <= kMask; ++p) {
        RunEntry e = runs[p];
        if (e.count == 0) continue;
        unsigned used = first[p];
        while (e.count < kRunSymbols) {
            const unsigned q = (p << used) & kMask;
            const RunEntry& s = runs[q];
            if (s.count == 0 || used + first[q] > kLookupBits) break;
            e.symbols[e.count++] = s.symbols[0];
            used += first[q];
        }
        e.length = static_cast<uint8_t>(used);
        runs[p] = e;
    }
    return deepCount;
}

// For the interleaved decoders, codes of up to kLookupBits + kLongBits bits
// in a second look-up instead of the walk: per node reached after kLookupBits
// bits (a row of 2^kLongBits), what the next kLongBits bits lead to (symbol |
// length << 8 | kLongLeaf, or 0 when they end in no leaf).
constexpr int kLongBits = 4;
constexpr uint16_t kLongLeaf = 0x8000;

void BuildLong(const Nodes& nodes, const DeepNodes& deep, unsigned deepCount, uint16_t* longs) {
    for (unsigned id = 0; id < deepCount; ++id) {
        for (unsigned q = 0; q < 1u << kLongBits; ++q) {
            uint16_t at = deep[id];
            uint16_t entry = 0;
            for (int d = 1; d <= kLongBits; ++d) {
                at = nodes[at].child[(q >> (kLongBits - d)) & 1];
                if (nodes[at].symbol != kNoSymbol) {
                    entry = static_cast<uint16_t>(nodes[at].symbol | d << 8 | kLongLeaf);
                    break;
                }
            }
            longs[size_t{id} << kLongBits | q] = entry;
        }
    }
}

// Walks from `node` bit by bit to a leaf; false when the input ends first.
bool Walk(const Nodes& nodes, BitReader& reader, uint16_t& node) {
    while (nodes[node].symbol == kNoSymbol) {
        unsigned b;
        if (!reader.bit(b)) return false;
        node = nodes[node].child[b];
    }
    return true;
}

struct Tables {
    Nodes nodes;
    const RunEntry* runs = nullptr;   // null for short outputs: the walk alone
    const uint8_t* first = nullptr;   // with runs
    const uint16_t* longs = nullptr;  // only for interleaved decoding
};

// The tables a decode builds, on the heap (the caller may be a host thread
// with a small stack): 32 KiB of run entries and 4 KiB of first lengths,
// and for interleaved decoding 32 bytes per node reached after kLookupBits
// bits.
struct BuiltTables {
    std::unique_ptr<RunEntry[]> runs;
    std::unique_ptr<uint8_t[]> first;
    std::unique_ptr<uint16_t[]> longs;
    DeepNodes deep;
    unsigned deepCount = 0;

    void Runs(Tables& t) {
        runs = std::make_unique_for_overwrite<RunEntry[]>(kRunEntries);
        first = std::make_unique_for_overwrite<uint8_t[]>(kRunEntries);
        deepCount = BuildRuns(t.nodes, runs.get(), first.get(), deep);
        t.runs = runs.get();
        t.first = first.get();
    }
    void Longs(Tables& t) {
        longs = std::make_unique_for_overwrite<uint16_t[]>((size_t{deepCount} << kLongBits) + 1);
        BuildLong(t.nodes, deep, deepCount, longs.get());
        t.longs = longs.get();
    }
};

// The next symbol; false when its code does not end within the input.
inline bool DecodeOne(const Tables& t, BitReader& reader, unsigned char& symbol) {
    uint16_t node = 0;
    if (t.runs != nullptr) {
        if (reader.available() < kLookupBits) reader.refill();
        if (reader.available() >= kLookupBits) {
            const unsigned p = reader.peek();
            const RunEntry& e = t.runs[p];
            reader.consume(t.first[p]);
            if (e.count != 0) {
                symbol = e.symbols[0];
                return true;
            }
            std::memcpy(&node, e.symbols, sizeof node);
        }
    }
    if (!Walk(t.nodes, reader, node)) return false;
    symbol = static_cast<unsigned char>(t.nodes[node].symbol);
    return true;
}

// A wide refill, then as many run look-ups as it always covers, each storing
// a whole entry; only when reader.wide() and kRefillOutputRoom bytes are free
// at out + o. False when the input ends inside a long code.
inline bool StepRuns(const Tables& t, BitReader& reader, unsigned char* out, unsigned& o) {
    reader.refillWide();
    for (int k = 0; k < kLookupsPerRefill; ++k) {
        const RunEntry& e = t.runs[reader.peek()];
        reader.consume(e.length);
        if (e.count == 0) {
            uint16_t node;
            std::memcpy(&node, e.symbols, sizeof node);
            if (!Walk(t.nodes, reader, node)) return false;
            out[o++] = static_cast<unsigned char>(t.nodes[node].symbol);
            return true;
        }
        std::memcpy(out + o, &e, sizeof e);
        o += e.count;
    }
    return true;
}

// Codes from the reader's place until `outsize` bytes are out or the input ends.
int DecodeSerial(const Tables& t, BitReader& reader, unsigned char* out, unsigned& o, unsigned outsize) {
    if (t.runs != nullptr) {
        while (reader.wide() && outsize - o >= kRefillOutputRoom) {
            if (!StepRuns(t, reader, out, o)) return compression::kInputEnded;
        }
    }
    for (; o < outsize; ++o) {
        if (!DecodeOne(t, reader, out[o])) return compression::kInputEnded;
    }
    return compression::kComplete;
}

// The tree and the tables, with the reader left at the first code. Sets
// `result` and returns false when nothing is left to decode (the tree was
// rejected, or it is a single leaf and `out` is filled).
bool Prepare(unsigned int insize, unsigned char* out, unsigned int outsize,
             unsigned int* outlen, BitReader& reader, Tables& t, int& result) {
    if (outlen != nullptr) *outlen = 0;
    if (insize == 0) {
        result = outsize == 0 ? compression::kComplete : compression::kInputEnded;
        return false;
    }
    if (!ReadTree(reader, t.nodes)) {
        result = compression::kTreeRejected;
        return false;
    }
    if (t.nodes[0].symbol != kNoSymbol) {
        std::memset(out, t.nodes[0].symbol, outsize);
        if (outlen != nullptr) *outlen = outsize;
        result = compression::kComplete;
        return false;
    }
    return true;
}

// Interleaved decoding. Besides the decoder starting at the first code,
// one decoder starts at each of `starts` (bit positions, anywhere), all
// stepped in turn in one loop, so that their serial chains of look-ups
// overlap. A decoder started at a bit that is no code boundary decodes
// nonsense at first, but Huffman codes fall back into step by themselves:
// when the decoder before it reaches a bit where it began a code, both
// decode the same codes from there on. That meeting is checked against the
// first kWindow code starts each later decoder records, never assumed, and
// only then is the later decoder's output taken; where the two never meet,
// the earlier one simply goes on alone, so the result is always that of one
// decoder run from the start.
constexpr unsigned kMaxStreams = 4;
constexpr unsigned kWindow = 512;
constexpr uint64_t kMaxShare = 8u << 20;

struct Stream {
    BitReader reader;
    unsigned char* out = nullptr;
    unsigned count = 0;
    unsigned capacity = 0;
    uint64_t stop = 0;  // where the next decoder started
    bool alive = true;  // the input has not ended inside one of its codes
    unsigned recorded = 0;
    uint64_t* starts = nullptr;  // bit position of each of its first `recorded` codes
};

// A long code met in RunLanes: the walk on from the node the run table gave,
// from bit `at`; the place after it, or nothing when the input ends first.
struct WalkResult {
    uint64_t at;
    unsigned char symbol;
    bool whole;
};
[[gnu::noinline]] WalkResult WalkLane(const Tables& t, const unsigned char* in, unsigned int insize, uint64_t at,
                                      uint16_t node) {
    BitReader reader(in, insize, at);
    const bool whole = Walk(t.nodes, reader, node);
    return {reader.position(), static_cast<unsigned char>(t.nodes[node].symbol), whole};
}

// One decoder of RunLanes: only its bit position and its output place live
// from step to step, so that several fit in registers at once.
struct Lane {
    uint64_t at;
    unsigned char* op;
};

// StepRuns on several lanes, one look-up of every lane after another, so
// that the processor has each lane's next look-up in view at once rather
// than one lane's whole step queued behind its own chain. A lane's step
// loads eight bytes at its bit position, at least 57 bits of them in place,
// enough for the look-ups of one step. The bits taken are not counted
// look-up by look-up: a marker bit below the stream's bits rises with every
// shift, and where it ends up says how far the step went.
struct LaneStep {
    uint64_t w;
    unsigned char* op;
    bool going;  // false once a long code has ended the lane's step
};

[[gnu::always_inline]] inline void BeginStep(const unsigned char* in, const Lane& l, bool going, LaneStep& s) {
    s.op = l.op;
    s.going = going;
    if (!going) return;
    uint64_t w;
    std::memcpy(&w, in + (l.at >> 3), sizeof w);
    if constexpr (std::endian::native == std::endian::little) w = __builtin_bswap64(w);
    // Bit 0 is never read as a code bit: a step reads at most 52 bits.
    s.w = w << (l.at & 7) | 1;
}

[[gnu::always_inline]] inline void LookUp(const Tables& t, const RunEntry* runs, const unsigned char* in,
                                          unsigned int insize, Lane& l, LaneStep& s, uint64_t& limit, bool& ended) {
    if (!s.going) return;
    const RunEntry& e = runs[static_cast<unsigned>(s.w >> (64 - kLookupBits))];
    s.w <<= e.length;
    if (e.count == 0) [[unlikely]] {
        s.going = false;
        const uint64_t at = l.at + static_cast<unsigned>(std::countr_zero(s.w));
        uint16_t id;
        std::memcpy(&id, e.symbols + 2, sizeof id);
        const uint16_t second = t.longs[size_t{id} << kLongBits | static_cast<unsigned>(s.w >> (64 - kLongBits))];
        if (second & kLongLeaf) {
            *s.op++ = static_cast<unsigned char>(second);
            l.at = at + ((second >> 8) & 0x0F);
            return;
        }
        uint16_t node;
        std::memcpy(&node, e.symbols, sizeof node);
        const WalkResult walked = WalkLane(t, in, insize, at, node);
        *s.op = walked.symbol;
        s.op += walked.whole;
        // The walk may have gone anywhere, up to the end of the input:
        // no further step of this round may load at the new place.
        limit = 0;
        ended = !walked.whole;
        l.at = walked.at;
        return;
    }
    std::memcpy(s.op, &e, sizeof e);
    s.op += e.count;
}

[[gnu::always_inline]] inline void EndStep(Lane& l, const LaneStep& s) {
    if (s.going) l.at += static_cast<unsigned>(std::countr_zero(s.w));
    l.op = s.op;
}

// Where the steps of a lane end: eight bytes can still be loaded one step
// further (a step that walks no long code takes at most 52 bits), and not
// past the next decoder's start. Two steps' output must fit.
constexpr uint64_t kLaneMarginBits = 64;
constexpr unsigned kLaneOutputRoom = 2 * kRefillOutputRoom;
uint64_t LaneLimit(const Stream& d, unsigned int insize) {
    constexpr unsigned kTailBytes = 8 + kLaneMarginBits / 8;
    const uint64_t wideEnd = insize >= kTailBytes ? (uint64_t{insize} - kTailBytes) * 8 : 0;
    return d.alive ? std::min(d.stop, wideEnd) : 0;
}
bool LaneGoing(const Stream& d, unsigned int insize) {
    return d.reader.position() < LaneLimit(d, insize) && d.capacity - d.count >= kLaneOutputRoom;
}

// StepRuns for several decoders at once, so that their chains of look-ups
// overlap; until any of them has to stop. Two steps per test of the limits;
// a lane that walked a long code skips its second.
template <size_t... I>
void RunLanes(const Tables& t, const unsigned char* in, unsigned int insize, Stream* const* lanes,
              std::index_sequence<I...>) {
    Stream* const s[sizeof...(I)] = {lanes[I]...};
    constexpr size_t kLanes = sizeof...(I);
    uint64_t limit[kLanes] = {LaneLimit(*s[I], insize)...};
    unsigned char* const room[kLanes] = {s[I]->out + (s[I]->capacity - kLaneOutputRoom)...};
    bool ended[kLanes] = {};
    Lane lane[kLanes] = {Lane{s[I]->reader.position(), s[I]->out + s[I]->count}...};
    const RunEntry* const runs = t.runs;
    while ((((lane[I].at < limit[I]) & (lane[I].op <= room[I])) & ...)) {
        for (int step = 0; step < 2; ++step) {
            LaneStep st[kLanes];
            (BeginStep(in, lane[I], step == 0 || limit[I] != 0, st[I]), ...);
            for (int k = 0; k < kLookupsPerRefill; ++k) {
                (LookUp(t, runs, in, insize, lane[I], st[I], limit[I], ended[I]), ...);
            }
            (EndStep(lane[I], st[I]), ...);
        }
    }
    ((s[I]->reader = BitReader(in, insize, lane[I].at), s[I]->count = static_cast<unsigned>(lane[I].op - s[I]->out),
      s[I]->alive = s[I]->alive && !ended[I]),
     ...);
}

int DecodeInterleaved(const Tables& t, const unsigned char* in, unsigned int insize, BitReader& first,
                      unsigned char* out, unsigned int outsize, unsigned int* outlen,
                      const uint64_t* starts, unsigned extra) {
    const unsigned streams = 1 + extra;
    const uint64_t end = uint64_t{insize} * 8;
    // Each later decoder may write up to half as much again as its share of
    // the output (never more than kMaxShare; codes are not spread evenly over
    // the bits), and a decoder that fills its room just stops early: the one
    // before it goes on.
    const auto share = static_cast<unsigned>(
        std::min<uint64_t>({outsize, 3ull * outsize / (2 * streams) + 65536, kMaxShare}));
    const size_t capacity = size_t{share} + kRefillOutputRoom;
    const size_t scratchBytes = extra * capacity;
    const auto scratch = std::make_unique_for_overwrite<unsigned char[]>(scratchBytes == 0 ? 1 : scratchBytes);
    const auto marks = std::make_unique_for_overwrite<uint64_t[]>(size_t{extra} * kWindow + 1);

    std::array<Stream, kMaxStreams> s{};
    s[0].reader = first;
    s[0].out = out;
    s[0].capacity = outsize;
    for (unsigned k = 1; k < streams; ++k) {
        Stream& d = s[k];
        d.reader = BitReader(in, insize, std::min(starts[k - 1], end));
        d.out = scratch.get() + (k - 1) * capacity;
        d.capacity = share;
        d.starts = marks.get() + size_t{k - 1} * kWindow;
        s[k - 1].stop = starts[k - 1];
        while (d.recorded < kWindow && d.count < d.capacity) {
            d.starts[d.recorded] = d.reader.position();
            if (!DecodeOne(t, d.reader, d.out[d.count])) {
                d.alive = false;
                break;
            }
            ++d.count;
            ++d.recorded;
        }
    }
    s[streams - 1].stop = end;

    // All together while they can; each stops at the start of the next. When
    // one has to stop, the others go on together, until one is left.
    if (t.runs != nullptr) {
        for (;;) {
            std::array<Stream*, kMaxStreams> going{};
            unsigned n = 0;
            for (unsigned k = 0; k < streams; ++k) {
                Stream& d = s[k];
                if (LaneGoing(d, insize)) going[n++] = &d;
            }
            if (n == 0) break;
            switch (n) {
            // One left: its own loop until it has to stop, not a step per round.
            case 1: RunLanes(t, in, insize, going.data(), std::make_index_sequence<1>()); break;
            case 2: RunLanes(t, in, insize, going.data(), std::make_index_sequence<2>()); break;
            case 3: RunLanes(t, in, insize, going.data(), std::make_index_sequence<3>()); break;
            default: RunLanes(t, in, insize, going.data(), std::make_index_sequence<4>()); break;
            }
        }
    }

    // Joined in order: the decoder so far goes on, checking at each of its
    // code starts, until it meets the next one.
    BitReader reader = s[0].reader;
    unsigned o = s[0].count;
    bool alive = s[0].alive;
    for (unsigned k = 1; k < streams && alive && o < outsize; ++k) {
        const Stream& d = s[k];
        if (d.recorded == 0) continue;
        // Far before the window, at full speed.
        if (t.runs != nullptr) {
            while (reader.position() + 64 < d.starts[0] && reader.wide() && outsize - o >= kRefillOutputRoom) {
                if (!StepRuns(t, reader, out, o)) {
                    alive = false;
                    break;
                }
            }
        }
        unsigned j = 0;
        bool met = false;
        while (alive && o < outsize) {
            const uint64_t p = reader.position();
            while (j < d.recorded && d.starts[j] < p) ++j;
            if (j == d.recorded) break;
            if (d.starts[j] == p) {
                met = true;
                break;
            }
            if (!DecodeOne(t, reader, out[o])) {
                alive = false;
                break;
            }
            ++o;
        }
        if (!met) continue;
        const unsigned take = std::min(d.count - j, outsize - o);
        std::memcpy(out + o, d.out + j, take);
        o += take;
        reader = d.reader;
        alive = d.alive;
    }

    int result = compression::kComplete;
    if (o < outsize) result = alive ? DecodeSerial(t, reader, out, o, outsize) : compression::kInputEnded;
    if (outlen != nullptr) *outlen = o;
    return result;
}

// The whole stream by the single-stream loop, its length in *outlen.
int DecodeWhole(const Tables& t, BitReader& reader, unsigned char* out, unsigned int outsize, unsigned int* outlen) {
    unsigned o = 0;
    const int result = DecodeSerial(t, reader, out, o, outsize);
    if (outlen != nullptr) *outlen = o;
    return result;
}

}  // namespace

extern "C" int Huffman_UncompressSingle(const unsigned char* in, unsigned char* out, unsigned int insize,
                                        unsigned int outsize, unsigned int* outlen) {
    BitReader reader(in, insize);
    Tables t;
    int result;
    if (!Prepare(insize, out, outsize, outlen, reader, t, result)) return result;
    BuiltTables built;
    if (outsize >= kRunTableMinOutput) built.Runs(t);
    return DecodeWhole(t, reader, out, outsize, outlen);
}

int compression::HuffmanUncompressFrom(const unsigned char* in, unsigned char* out, unsigned int insize,
                                       unsigned int outsize, unsigned int* outlen, std::span<const uint64_t> starts) {
    BitReader reader(in, insize);
    Tables t;
    int result;
    if (!Prepare(insize, out, outsize, outlen, reader, t, result)) return result;
    BuiltTables built;
    built.Runs(t);
    built.Longs(t);
    std::array<uint64_t, kMaxStreams - 1> sorted{};
    const unsigned extra = static_cast<unsigned>(std::min<size_t>(starts.size(), kMaxStreams - 1));
    // In order, by insertion: three at most.
    for (unsigned k = 0; k < extra; ++k) {
        unsigned at = k;
        for (; at > 0 && sorted[at - 1] > starts[k]; --at) sorted[at] = sorted[at - 1];
        sorted[at] = starts[k];
    }
    return DecodeInterleaved(t, in, insize, reader, out, outsize, outlen, sorted.data(), extra);
}

extern "C" int Huffman_Uncompress(const unsigned char* in, unsigned char* out, unsigned int insize,
                                  unsigned int outsize, unsigned int* outlen) {
    BitReader reader(in, insize);
    Tables t;
    int result;
    if (!Prepare(insize, out, outsize, outlen, reader, t, result)) return result;
    const uint64_t begin = reader.position();
    const uint64_t end = uint64_t{insize} * 8;
    BuiltTables built;
    if (outsize >= kRunTableMinOutput) built.Runs(t);
    if (outsize < kInterleaveMinOutput || end - begin < kInterleaveMinBits) {
        return DecodeWhole(t, reader, out, outsize, outlen);
    }
    built.Longs(t);
    // Equal shares of the code bits, each a multiple of 840 bits from the
    // first code, so that codes of one length up to 8 bits still meet.
    std::array<uint64_t, kMaxStreams - 1> starts{};
    for (unsigned k = 1; k < kMaxStreams; ++k) {
        starts[k - 1] = begin + (end - begin) * k / kMaxStreams / 840 * 840;
    }
    return DecodeInterleaved(t, in, insize, reader, out, outsize, outlen, starts.data(), kMaxStreams - 1);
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
