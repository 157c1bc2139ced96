/*
 * Converts the path to UTF-8 before fopen; a null, unconvertible or empty path yields a null file.
 */
#include "platform/File.h"

#include "common/ModifiedUtf8.h"

namespace platform {
FILE* OpenFile(const char* hostPath, const char* mode) {
    if (hostPath == nullptr) return nullptr;
    std::optional<std::string> path = mutf8::ToUtf8(hostPath);
    if (!path || path->empty()) return nullptr;
    return std::fopen(path->c_str(), mode);
}
}  // namespace platform
