// Opening a file by a host path: the host string's modified-UTF-8 bytes,
// turned into the system's own form of the name. A path that has no such
// form (a NUL inside, malformed bytes) opens nothing.
#pragma once
#include <cstdio>

namespace platform {
FILE* OpenFile(const char* hostPath, const char* mode);
}
