// Bytes placed so that they end exactly where an inaccessible page begins:
// touching one byte past the end faults at once instead of passing unseen.
#pragma once
#include <cstddef>
#include <cstdint>
#include <span>

class GuardedBuffer {
public:
    explicit GuardedBuffer(size_t size, uint8_t fill = 0);
    explicit GuardedBuffer(std::span<const uint8_t> content);
    ~GuardedBuffer();
    GuardedBuffer(const GuardedBuffer&) = delete;
    GuardedBuffer& operator=(const GuardedBuffer&) = delete;

    uint8_t* data() const { return data_; }
    size_t size() const { return size_; }
    std::span<uint8_t> span() const { return {data_, size_}; }

private:
    void* base_ = nullptr;
    size_t mapped_ = 0;
    uint8_t* data_ = nullptr;
    size_t size_ = 0;
};
