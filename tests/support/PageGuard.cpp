/*
 * Puts the page calls of Windows and POSIX behind the same four functions. Reserve maps fresh
 * pages, Forbid takes away all access to some of them, and Release needs the base and size of the
 * whole reservation.
 */
#include "PageGuard.h"

#ifdef _WIN32
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>

namespace pageguard {
size_t PageSize() {
    SYSTEM_INFO info;
    GetSystemInfo(&info);
    return info.dwPageSize;
}
void* Reserve(size_t bytes) { return VirtualAlloc(nullptr, bytes, MEM_RESERVE | MEM_COMMIT, PAGE_READWRITE); }
bool Forbid(void* at, size_t bytes) {
    DWORD old;
    // VirtualProtect fails without a place for the old protection, so `old` is passed though it is
    // not used.
    return VirtualProtect(at, bytes, PAGE_NOACCESS, &old) != 0;
}
void Release(void* base, size_t) {
    // MEM_RELEASE demands a size of 0 and frees the whole reservation, which is why the size
    // parameter has no name here.
    if (base != nullptr) VirtualFree(base, 0, MEM_RELEASE);
}
}  // namespace pageguard
#else
#include <sys/mman.h>
#include <unistd.h>

namespace pageguard {
size_t PageSize() { return static_cast<size_t>(sysconf(_SC_PAGESIZE)); }
void* Reserve(size_t bytes) {
    void* p = mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    // mmap reports failure as MAP_FAILED, not null; this makes both platforms fail alike.
    return p == MAP_FAILED ? nullptr : p;
}
bool Forbid(void* at, size_t bytes) { return mprotect(at, bytes, PROT_NONE) == 0; }
void Release(void* base, size_t bytes) {
    if (base != nullptr) munmap(base, bytes);
}
}  // namespace pageguard
#endif
