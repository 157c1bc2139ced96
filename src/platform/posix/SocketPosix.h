// The address walk of the POSIX connect, apart so that it can be given a list.
#pragma once
#include <netdb.h>

namespace platform {
// Connects to the first entry whose socket can be made; a failed connect ends
// the walk (-1) without trying the entries after it.
int ConnectFirst(const addrinfo* list);
}  // namespace platform
