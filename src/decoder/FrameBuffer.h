// Bounded views of the host's frame buffer and of a decoder's work buffers,
// so that no decoder does its own pointer arithmetic against wire values.
#pragma once
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <span>

class FrameBuffer {
public:
    FrameBuffer() = default;
    FrameBuffer(uint8_t* data, size_t length) : data_(data), length_(data == nullptr ? 0 : length) {}

    uint8_t* data() const { return data_; }
    size_t length() const { return length_; }

    // The n bytes at `offset`, or null when any of them lies outside.
    uint8_t* at(size_t offset, size_t n) const {
        if (data_ == nullptr || offset > length_ || n > length_ - offset) return nullptr;
        return data_ + offset;
    }
    // Copies as much of src as fits at `offset`; returns the bytes written.
    size_t write(size_t offset, const uint8_t* src, size_t n) const {
        if (data_ == nullptr || offset >= length_) return 0;
        size_t room = length_ - offset;
        if (n > room) n = room;
        std::memcpy(data_ + offset, src, n);
        return n;
    }
    // One 4-byte pixel at byte offset 4 * index; false when it does not fit.
    uint8_t* pixel(size_t index) const { return at(index * 4, 4); }

private:
    uint8_t* data_ = nullptr;
    size_t length_ = 0;
};
