#include "decoder/pilot3/RunLength.h"

#include <algorithm>
#include <bit>
#include <cstring>

#include "common/ByteReader.h"
#include "decoder/SimdPaths.h"
#include "decoder/pilot3/Pilot3Constants.h"
#include "decoder/pilot3/RunLength_avx512.h"

namespace pilot3 {
namespace {
constexpr uint64_t kLowBits = 0x0101010101010101ULL;
constexpr uint64_t kHighBits = 0x8080808080808080ULL;

// Bit 7 of byte i is set where byte i of x equals b. Only the lowest flag is
// sure to be exact: a borrow may flag a byte above a match, never below it.
inline uint64_t ByteFlags(uint64_t x, uint8_t b) {
    const uint64_t y = x ^ (kLowBits * b);
    return (y - kLowBits) & ~y & kHighBits;
}

// Writes `run` bytes of `value` at out[n]; with room to spare it stores whole
// words and lets the last one run over, which later output overwrites.
inline size_t Fill(uint8_t* out, size_t n, size_t cap, size_t run, uint8_t value) {
    run = std::min(run, cap - n);
    constexpr size_t kStep = 32;
    if (cap - n >= run + kStep) {
        const uint64_t word = kLowBits * value;
        for (size_t i = 0; i < run; i += kStep) {
            for (size_t k = 0; k < kStep; k += sizeof word) std::memcpy(out + n + i + k, &word, sizeof word);
        }
    } else {
        std::memset(out + n, value, run);
    }
    return n + run;
}

// One chunk's code bytes [c, end) into out[n, cap); returns the new n. With
// kHole, the output bytes [holeFrom, holeTo) are counted but not stored: out
// keeps what it had there.
template <bool kHole>
size_t DecodeChunk(const uint8_t* c, const uint8_t* end, const uint8_t* readEnd, uint8_t* out, size_t n, size_t cap,
                   size_t holeFrom, size_t holeTo, RunLengthLoops loops) {
    // `loops` by value: a copy of its own, which no store through `out` can
    // change, stays in registers across the loop.
    auto inHole = [&](size_t at) { return kHole && at >= holeFrom && at < holeTo; };
    auto put = [&](uint8_t v) {
        if (!inHole(n)) out[n] = v;
        ++n;
    };
    auto run = [&](size_t count, uint8_t v) {
        if constexpr (kHole) {
            count = std::min(count, cap - n);
            if (n < holeFrom) {
                // No word of the fill may run over into the hole.
                const size_t before = std::min(count, holeFrom - n);
                n = Fill(out, n, holeFrom, before, v);
                count -= before;
            }
            if (count > 0 && n < holeTo) {
                const size_t skipped = std::min(count, holeTo - n);
                n += skipped;
                count -= skipped;
            }
            if (count > 0) n = Fill(out, n, cap, count, v);
        } else {
            n = Fill(out, n, cap, count, v);
        }
    };
    // The vector loops take what they can of each stretch before the hole,
    // in it and after it; where they stop, the loop below goes on.
    const auto vectors = [&] {
        if (loops.store == nullptr || static_cast<size_t>(readEnd - c) < loops.readMargin || end - c <= 3) return;
        const bool hole = kHole && n >= holeFrom && n < holeTo;
        const size_t limit = !kHole ? cap : n < holeFrom ? holeFrom : hole ? holeTo : cap;
        if (limit - n < loops.outputMargin) return;
        n = (hole ? loops.count : loops.store)(c, end, readEnd, out, n, limit);
    };
    vectors();
    while (c < end && n < cap) {
        if (end - c >= 8 && cap - n >= 8 &&
            (!kHole || n + 8 <= holeFrom || n >= holeTo || (n >= holeFrom && n + 8 <= holeTo))) {
            // Plain bytes dominate uncompressible planes: they are moved 8 at
            // a time, up to the first escape, which the bytes after it overwrite.
            uint64_t x;
            std::memcpy(&x, c, sizeof x);
            if (!inHole(n)) std::memcpy(out + n, &x, sizeof x);
            const uint64_t escapes = ByteFlags(x, kEscapeRun) | ByteFlags(x, kEscapeTriple);
            if (escapes == 0) {
                c += 8;
                n += 8;
                vectors();
                continue;
            }
            const size_t plain = static_cast<size_t>(std::countr_zero(escapes)) / 8;
            c += plain;
            n += plain;
        } else if (*c != kEscapeRun && *c != kEscapeTriple) {
            put(*c++);
            continue;
        }
        const uint8_t e = *c;
        if (end - c == 1) {
            // The chunk's last byte stands for itself, whatever its value.
            put(e);
            ++c;
        } else if (e == kEscapeTriple) {
            run(kTripleLength, c[1]);
            c += 2;
        } else if (c[1] == kRunLiteral55 || c[1] == kRunLiteralAA) {
            put(c[1] == kRunLiteral55 ? kEscapeRun : kEscapeTriple);
            c += 2;
        } else {
            // An escape cut by the chunk's end ends the chunk.
            if (end - c < 3) break;
            run(static_cast<size_t>(c[1]) + 1, c[2]);
            c += 3;
        }
        vectors();
    }
    return n;
}

template <bool kHole>
size_t Decode(std::span<const uint8_t> data, size_t& pos, std::span<uint8_t> out, size_t holeFrom, size_t holeTo,
              const RunLengthLoops& loops) {
    const size_t size = data.size();
    size_t n = 0;
    while (n < out.size()) {
        pos = std::min(size, (pos + kChunkAlignment - 1) / kChunkAlignment * kChunkAlignment);
        if (size - pos < kChunkCountSize) {
            pos = size;
            break;
        }
        const uint32_t count = LoadLE32(data.data() + pos);
        const size_t start = pos + kChunkCountSize;
        const size_t end = start + std::min<size_t>(count, size - start);
        n = DecodeChunk<kHole>(data.data() + start, data.data() + end, data.data() + size, out.data(), n, out.size(),
                               holeFrom, holeTo, loops);
        pos = end;
    }
    return n;
}
}  // namespace

RunLengthLoops ChooseRunLengthLoops() {
    RunLengthLoops loops;
#if defined(MOVANI_SIMD_AVX2)
    if (simd_paths::Avx512Vbmi()) {
        loops.store = pilot3_avx512::DecodeStoring;
        loops.count = pilot3_avx512::DecodeCounting;
        loops.readMargin = pilot3_avx512::kReadMargin;
        loops.outputMargin = pilot3_avx512::kOutputMargin;
    }
#endif
    return loops;
}

size_t RunLengthDecode(std::span<const uint8_t> data, size_t& pos, std::span<uint8_t> out) {
    return RunLengthDecode(data, pos, out, ChooseRunLengthLoops());
}

size_t RunLengthDecodeSkipping(std::span<const uint8_t> data, size_t& pos, std::span<uint8_t> out, size_t holeFrom,
                               size_t holeTo) {
    return RunLengthDecodeSkipping(data, pos, out, holeFrom, holeTo, ChooseRunLengthLoops());
}

size_t RunLengthDecode(std::span<const uint8_t> data, size_t& pos, std::span<uint8_t> out,
                       const RunLengthLoops& loops) {
    return Decode<false>(data, pos, out, 0, 0, loops);
}

size_t RunLengthDecodeSkipping(std::span<const uint8_t> data, size_t& pos, std::span<uint8_t> out, size_t holeFrom,
                               size_t holeTo, const RunLengthLoops& loops) {
    holeTo = std::min(holeTo, out.size());
    if (holeFrom >= holeTo) return Decode<false>(data, pos, out, 0, 0, loops);
    return Decode<true>(data, pos, out, holeFrom, holeTo, loops);
}
}  // namespace pilot3
