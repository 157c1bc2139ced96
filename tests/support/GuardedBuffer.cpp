/*
 * Maps whole pages for the bytes plus one more, forbids that last page and sets the data flush
 * against it.
 */
#include "GuardedBuffer.h"

#include <cstring>
#include <stdexcept>

#include "PageGuard.h"

GuardedBuffer::GuardedBuffer(size_t size, uint8_t fill) : size_(size) {
    const size_t page = pageguard::PageSize();
    // Rounds up to whole pages: with 4096-byte pages, 5000 bytes get a body of 8192 and the data
    // starts 3192 bytes in.
    const size_t body = (size + page - 1) / page * page;
    mapped_ = body + page;
    base_ = pageguard::Reserve(mapped_);
    if (base_ == nullptr) throw std::runtime_error("cannot map a guarded buffer");
    auto* bytes = static_cast<uint8_t*>(base_);
    if (!pageguard::Forbid(bytes + body, page)) throw std::runtime_error("cannot protect the guard page");
    data_ = bytes + body - size;
    std::memset(data_, fill, size);
}

GuardedBuffer::GuardedBuffer(std::span<const uint8_t> content) : GuardedBuffer(content.size()) {
    // An empty span may have a null data(), which memcpy must not get even for zero bytes.
    if (!content.empty()) std::memcpy(data_, content.data(), content.size());
}

GuardedBuffer::~GuardedBuffer() { pageguard::Release(base_, mapped_); }
