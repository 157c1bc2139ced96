/*
 * Places a buffer's end flush against an inaccessible page, so the first byte touched past it
 * faults.
 */
#include "GuardedBuffer.h"

#include <sys/mman.h>
#include <unistd.h>

#include <cstring>
#include <stdexcept>

GuardedBuffer::GuardedBuffer(size_t size, uint8_t fill) : size_(size) {
    const size_t page = static_cast<size_t>(sysconf(_SC_PAGESIZE));
    const size_t body = (size + page - 1) / page * page;
    mapped_ = body + page;
    base_ = mmap(nullptr, mapped_, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (base_ == MAP_FAILED) throw std::runtime_error("mmap failed");
    auto* bytes = static_cast<uint8_t*>(base_);
    if (mprotect(bytes + body, page, PROT_NONE) != 0) throw std::runtime_error("mprotect failed");
    // The slack goes in front: with 4096-byte pages, size 5000 gives a body of 8192 bytes and
    // data_ starts at byte 3192, not at a page boundary.
    data_ = bytes + body - size;
    std::memset(data_, fill, size);
}

GuardedBuffer::GuardedBuffer(std::span<const uint8_t> content) : GuardedBuffer(content.size()) {
    if (!content.empty()) std::memcpy(data_, content.data(), content.size());
}

GuardedBuffer::~GuardedBuffer() { munmap(base_, mapped_); }
