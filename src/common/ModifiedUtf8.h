// The host hands strings over as modified UTF-8: NUL as the two bytes C0 80,
// and characters beyond U+FFFF as two surrogates of three bytes each. File
// names need them as real UTF-16 (Windows) or standard UTF-8 (elsewhere).
#pragma once
#include <optional>
#include <string>
#include <string_view>

namespace mutf8 {

// The UTF-16 code units of `text`; none when it is malformed or holds a NUL,
// which would cut a file name short.
std::optional<std::u16string> ToUtf16(std::string_view text);

// Standard UTF-8 of UTF-16 text; none when it holds an unpaired surrogate.
std::optional<std::string> Utf16ToUtf8(std::u16string_view text);

// Both steps: a host string as a standard UTF-8 file name.
std::optional<std::string> ToUtf8(std::string_view text);

}  // namespace mutf8
