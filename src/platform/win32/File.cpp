/*
 * Opens a file from a modified UTF-8 path by converting it to UTF-16 for the wide CRT call; a
 * null, unconvertible or empty path gives null.
 */
#include "platform/File.h"

#include <string>

#include "common/ModifiedUtf8.h"

namespace platform {
FILE* OpenFile(const char* hostPath, const char* mode) {
    if (hostPath == nullptr || mode == nullptr) return nullptr;
    std::optional<std::u16string> path = mutf8::ToUtf16(hostPath);
    if (!path || path->empty()) return nullptr;
    std::wstring wpath(path->begin(), path->end());
    std::wstring wmode;
    // Going through unsigned char keeps a byte above 0x7F from being sign-extended.
    for (const char* m = mode; *m != '\0'; ++m) wmode.push_back(static_cast<wchar_t>(static_cast<unsigned char>(*m)));
    return _wfopen(wpath.c_str(), wmode.c_str());
}
}  // namespace platform
