#include "platform/File.h"

namespace platform {
FILE* OpenFile(const char* utf8Path, const char* mode) {
    if (utf8Path == nullptr) return nullptr;
    return std::fopen(utf8Path, mode);
}
}  // namespace platform
