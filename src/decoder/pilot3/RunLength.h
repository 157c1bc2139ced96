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
}  // namespace pilot3
