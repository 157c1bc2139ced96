// The chunked run-length code of Pilot3 bit planes.
#pragma once
#include <cstddef>
#include <cstdint>
#include <span>

namespace pilot3 {
// Decodes chunks of `data` into `out`, from offset `pos`, which is rounded up to
// the chunk alignment before each chunk, until `out` is full or the data ends.
// A chunk that fills `out` is consumed whole and the rest of its output dropped,
// so `pos` is left where the next chunk sequence would start. A count larger
// than the data stops at the data's end. Returns the bytes decoded into `out`;
// the bytes of `out` after them may have been written over.
size_t RunLengthDecode(std::span<const uint8_t> data, size_t& pos, std::span<uint8_t> out);

// The same, except that the output bytes [holeFrom, holeTo) are only counted:
// nothing is stored there (for planes that are never read). The count
// returned includes them.
size_t RunLengthDecodeSkipping(std::span<const uint8_t> data, size_t& pos, std::span<uint8_t> out, size_t holeFrom,
                               size_t holeTo);

// The vector loops of one level, null where it has none: they decode codes
// of a chunk (ending at `end`, in data ending at `readEnd`) from c into
// out[n ..], storing them or (in the hole) only counting, while enough data
// and room below `limit` remain, and return the new n (RunLength_avx512.h).
struct RunLengthLoops {
    using Loop = size_t (*)(const uint8_t*& c, const uint8_t* end, const uint8_t* readEnd, uint8_t* out, size_t n,
                            size_t limit);
    Loop store = nullptr;
    Loop count = nullptr;
    size_t readMargin = 0;    // the loops need this many bytes of data readable from c
    size_t outputMargin = 0;  // and this much room
};
// The loops of the level in force (simd_paths), asked once.
RunLengthLoops ChooseRunLengthLoops();

// The same as above with the loops chosen by the caller (the two above take
// those of the level in force).
size_t RunLengthDecode(std::span<const uint8_t> data, size_t& pos, std::span<uint8_t> out,
                       const RunLengthLoops& loops);
size_t RunLengthDecodeSkipping(std::span<const uint8_t> data, size_t& pos, std::span<uint8_t> out, size_t holeFrom,
                               size_t holeTo, const RunLengthLoops& loops);
}  // namespace pilot3
