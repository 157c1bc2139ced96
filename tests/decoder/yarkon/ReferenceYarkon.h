// The Yarkon decoding rules written out plainly, one bit, byte and pixel at a
// time, with the same bounds as the decoder: the yardstick that the decoder's
// table look-ups, vector copies and wide stores are held against.
#pragma once
#include <cstddef>
#include <cstdint>
#include <vector>

#include "decoder/RMDecoder.h"

namespace yarkon_ref {

using Bytes = std::vector<uint8_t>;

struct ReferenceResult {
    int result;
    Bytes out;
};

// The tree in pre-order, then one walk from the root per output byte.
ReferenceResult ReferenceHuffman(const Bytes& in, unsigned outsize);
// Token by token, each output byte written on its own.
ReferenceResult ReferenceRle(const Bytes& in, unsigned outsize);

struct Decoded {
    int result;
    Bytes frame;
    std::vector<UpdateBlock> updates;
};

// Decodes `payload` into `frame` (its size is the frame's capacity) for a
// rectangle of width x height, as the decoder must: same pixels, same update
// list, same result.
Decoded ReferenceDecode(const Bytes& payload, int16_t width, int16_t height, Bytes frame);

}  // namespace yarkon_ref
