// Opening a file by a host path (modified UTF-8 from the host; UTF-16 on Windows).
#pragma once
#include <cstdio>

namespace platform {
FILE* OpenFile(const char* utf8Path, const char* mode);
}
