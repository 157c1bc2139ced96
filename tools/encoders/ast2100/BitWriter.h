// Bits written from the most significant end into 32-bit little-endian words,
// the order the AST2100 decoder reads them in.
#pragma once
#include <cstddef>
#include <cstdint>
#include <vector>

namespace ast2100_encoder {

class BitWriter {
public:
    // The low `bits` bits of value (0..32 bits).
    void Put(uint32_t value, int bits);
    size_t bitCount() const { return words_.size() * 32 + used_; }
    // The words so far, the last one padded with zero bits.
    std::vector<uint8_t> Bytes() const;

private:
    std::vector<uint32_t> words_;
    uint32_t current_ = 0;
    int used_ = 0;
};

}  // namespace ast2100_encoder
