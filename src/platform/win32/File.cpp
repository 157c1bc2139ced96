#include "platform/File.h"

#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>

#include <string>

namespace platform {
namespace {
std::wstring Widen(const char* utf8) {
    int n = MultiByteToWideChar(CP_UTF8, 0, utf8, -1, nullptr, 0);
    if (n <= 0) return {};
    std::wstring w(static_cast<size_t>(n), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, utf8, -1, w.data(), n);
    w.resize(static_cast<size_t>(n - 1));
    return w;
}
}  // namespace

FILE* OpenFile(const char* utf8Path, const char* mode) {
    if (utf8Path == nullptr) return nullptr;
    std::wstring path = Widen(utf8Path);
    std::wstring wmode = Widen(mode);
    if (path.empty()) return nullptr;
    return _wfopen(path.c_str(), wmode.c_str());
}
}  // namespace platform
