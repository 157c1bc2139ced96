// Host buffers of an exact capacity without a fresh allocation per input:
// the n bytes handed out end where one heap block of the largest capacity
// ends, and the bytes before them are poisoned. A write past the end hits the
// allocator's red zone, one before the start hits the poison, and from input
// to input only the shadow of the bytes whose state changes is rewritten.
#pragma once
#include <sanitizer/asan_interface.h>

#include <cstddef>
#include <cstdint>
#include <memory>

namespace fuzz {

class TailBuffer {
public:
    explicit TailBuffer(size_t capacity) : capacity_(capacity), block_(new uint8_t[capacity + 1]) {
        // One spare byte in front, so that even a zero-length buffer has an address.
        ASAN_POISON_MEMORY_REGION(block_.get(), capacity_ + 1);
        start_ = capacity_ + 1;
    }
    ~TailBuffer() { ASAN_UNPOISON_MEMORY_REGION(block_.get(), capacity_ + 1); }
    TailBuffer(const TailBuffer&) = delete;
    TailBuffer& operator=(const TailBuffer&) = delete;

    // The last n bytes of the block (n is cut to the capacity); the pointer
    // of a zero-length buffer is valid and points at poisoned memory.
    uint8_t* take(size_t n) {
        if (n > capacity_) n = capacity_;
        const size_t start = capacity_ + 1 - n;
        if (start < start_) ASAN_UNPOISON_MEMORY_REGION(block_.get() + start, start_ - start);
        if (start > start_) ASAN_POISON_MEMORY_REGION(block_.get() + start_, start - start_);
        start_ = start;
        return block_.get() + start;
    }
    size_t capacity() const { return capacity_; }

private:
    size_t capacity_;
    std::unique_ptr<uint8_t[]> block_;
    size_t start_;
};

}  // namespace fuzz
