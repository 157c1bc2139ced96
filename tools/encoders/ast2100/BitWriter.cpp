/*
 * Packs values of up to 32 bits into words from the top bit down and returns them as bytes, low
 * byte first. Put moves current_ to words_ when it fills up; Bytes copies both, so writing can go
 * on afterwards.
 */
#include "encoders/ast2100/BitWriter.h"

namespace ast2100_encoder {

void BitWriter::Put(uint32_t value, int bits) {
    while (bits > 0) {
        const int room = 32 - used_;
        const int n = bits < room ? bits : room;
        // With 30 bits used, a 5-bit value leaves its top 2 bits here and its low 3 in the next
        // word.
        const uint32_t chunk = static_cast<uint32_t>((static_cast<uint64_t>(value) >> (bits - n)) & ((1ull << n) - 1));
        current_ |= static_cast<uint32_t>(static_cast<uint64_t>(chunk) << (room - n));
        used_ += n;
        bits -= n;
        if (used_ == 32) {
            words_.push_back(current_);
            current_ = 0;
            used_ = 0;
        }
    }
}

std::vector<uint8_t> BitWriter::Bytes() const {
    std::vector<uint8_t> out;
    out.reserve((words_.size() + 1) * 4);
    auto put = [&](uint32_t w) {
        for (int i = 0; i < 4; ++i) out.push_back(static_cast<uint8_t>(w >> (8 * i)));
    };
    for (uint32_t w : words_) put(w);
    if (used_ > 0) put(current_);
    return out;
}

}  // namespace ast2100_encoder
