// Pages that the tests can make inaccessible, on POSIX and on Windows.
#pragma once
#include <cstddef>

namespace pageguard {
size_t PageSize();
void* Reserve(size_t bytes);  // readable and writable, page aligned; null on failure
bool Forbid(void* at, size_t bytes);
void Release(void* base, size_t bytes);
}  // namespace pageguard
