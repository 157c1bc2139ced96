/*
 * Replaces the global operator new and delete of the binary so that the bytes in use, and their
 * highest level, can be read at any moment. The forms of new end in Allocate, which puts a small
 * record before the address it hands out; the forms of delete end in Release, which reads that
 * record to find the size and malloc's own address. Both must therefore be replaced together. The
 * two totals are atomic and shared by all threads.
 */
#include "AllocationCounter.h"

#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <new>

namespace {

std::atomic<size_t> live{0};
std::atomic<size_t> peak{0};

// Every block carries, just before the address handed out, where malloc's
// block starts and how many bytes were asked for.
struct Header {
    void* base;
    size_t size;
};

void* Allocate(size_t size, size_t align) {
    if (align < alignof(Header)) align = alignof(Header);
    // Room for the record plus the worst rounding. With a 16 byte Header and align 64, a base of
    // 0x1010 moves to 0x1020, rounds up to 0x1040, and the record sits at 0x1030.
    const size_t extra = sizeof(Header) + align;
    void* base = std::malloc(size + extra);
    if (base == nullptr) return nullptr;
    uintptr_t p = reinterpret_cast<uintptr_t>(base) + sizeof(Header);
    p = (p + align - 1) / align * align;
    Header* h = reinterpret_cast<Header*>(p) - 1;
    h->base = base;
    h->size = size;
    const size_t now = live.fetch_add(size) + size;
    size_t seen = peak.load();
    // A failed exchange reloads `seen`, so the loop ends once this thread has stored its value or
    // another has stored one at least as high.
    while (now > seen && !peak.compare_exchange_weak(seen, now)) {
    }
    return reinterpret_cast<void*>(p);
}

void* AllocateOrThrow(size_t size, size_t align) {
    void* p = Allocate(size, align);
    if (p == nullptr) throw std::bad_alloc();
    return p;
}

void Release(void* p) {
    if (p == nullptr) return;
    Header* h = static_cast<Header*>(p) - 1;
    live.fetch_sub(h->size);
    std::free(h->base);
}

}  // namespace

namespace allocation_counter {
size_t Live() { return live.load(); }
size_t Peak() { return peak.load(); }
// The peak restarts from what is live now, not from zero, so callers subtract the level they
// started at.
void ResetPeak() { peak.store(live.load()); }
}  // namespace allocation_counter

void* operator new(size_t size) { return AllocateOrThrow(size, alignof(std::max_align_t)); }
void* operator new[](size_t size) { return AllocateOrThrow(size, alignof(std::max_align_t)); }
void* operator new(size_t size, const std::nothrow_t&) noexcept { return Allocate(size, alignof(std::max_align_t)); }
void* operator new[](size_t size, const std::nothrow_t&) noexcept { return Allocate(size, alignof(std::max_align_t)); }
void* operator new(size_t size, std::align_val_t a) { return AllocateOrThrow(size, static_cast<size_t>(a)); }
void* operator new[](size_t size, std::align_val_t a) { return AllocateOrThrow(size, static_cast<size_t>(a)); }
void operator delete(void* p) noexcept { Release(p); }
void operator delete[](void* p) noexcept { Release(p); }
void operator delete(void* p, size_t) noexcept { Release(p); }
void operator delete[](void* p, size_t) noexcept { Release(p); }
void operator delete(void* p, std::align_val_t) noexcept { Release(p); }
void operator delete[](void* p, std::align_val_t) noexcept { Release(p); }
void operator delete(void* p, size_t, std::align_val_t) noexcept { Release(p); }
void operator delete[](void* p, size_t, std::align_val_t) noexcept { Release(p); }
