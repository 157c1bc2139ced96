/*
 * Converts host strings in two steps that meet at UTF-16: ToUtf16 decodes one to three bytes into
 * one code unit, and Utf16ToUtf8 joins surrogate pairs and writes one to four bytes per character.
 * ToUtf8 chains them. Surrogates pass the first step unchecked, so an unpaired one is refused only
 * in the second. Empty text gives an empty string, not nullopt.
 */
#include "common/ModifiedUtf8.h"

namespace mutf8 {

namespace {
constexpr char16_t kHighFirst = 0xD800;
constexpr char16_t kLowFirst = 0xDC00;
constexpr char16_t kLowLast = 0xDFFF;
constexpr char32_t kSupplementaryFirst = 0x10000;

bool IsContinuation(unsigned char b) { return (b & 0xC0) == 0x80; }
}  // namespace

std::optional<std::u16string> ToUtf16(std::string_view text) {
    std::u16string out;
    // Each unit consumes at least one byte, so the byte count is enough room.
    out.reserve(text.size());
    for (size_t i = 0; i < text.size();) {
        const unsigned char b0 = static_cast<unsigned char>(text[i]);
        char16_t unit;
        if (b0 < 0x80) {
            unit = b0;
            i += 1;
        } else if ((b0 & 0xE0) == 0xC0) {
            if (i + 1 >= text.size() || !IsContinuation(static_cast<unsigned char>(text[i + 1]))) return std::nullopt;
            unit = static_cast<char16_t>((b0 & 0x1F) << 6 | (static_cast<unsigned char>(text[i + 1]) & 0x3F));
            // Only NUL may take two bytes below U+0080; it is refused below.
            if (unit < 0x80 && unit != 0) return std::nullopt;
            i += 2;
        } else if ((b0 & 0xF0) == 0xE0) {
            if (i + 2 >= text.size() || !IsContinuation(static_cast<unsigned char>(text[i + 1])) ||
                !IsContinuation(static_cast<unsigned char>(text[i + 2])))
                return std::nullopt;
            unit = static_cast<char16_t>((b0 & 0x0F) << 12 | (static_cast<unsigned char>(text[i + 1]) & 0x3F) << 6 |
                                         (static_cast<unsigned char>(text[i + 2]) & 0x3F));
            // Refuses overlong forms: E0 80 AF would otherwise decode to 0x2F, a second spelling
            // of the slash.
            if (unit < 0x800) return std::nullopt;
            i += 3;
        } else {
            // Four-byte forms are not modified UTF-8.
            return std::nullopt;
        }
        // Catches both a plain zero byte and C0 80, which the two-byte branch lets through.
        if (unit == 0) return std::nullopt;
        out.push_back(unit);
    }
    return out;
}

std::optional<std::string> Utf16ToUtf8(std::u16string_view text) {
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        char32_t c = text[i];
        if (c >= kHighFirst && c <= kLowLast) {
            // A low half met here has no high half before it, since a valid pair consumes both; a
            // high half needs a low one right after it.
            if (c >= kLowFirst || i + 1 >= text.size() || text[i + 1] < kLowFirst || text[i + 1] > kLowLast)
                return std::nullopt;
            // D83D DE00 gives 0x10000 + (0x3D << 10 | 0x200) = 0x1F600, written below as F0 9F 98
            // 80.
            c = kSupplementaryFirst + ((c - kHighFirst) << 10 | (text[i + 1] - kLowFirst));
            ++i;
        }
        if (c < 0x80) {
            out.push_back(static_cast<char>(c));
        } else if (c < 0x800) {
            out.push_back(static_cast<char>(0xC0 | c >> 6));
            out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
        } else if (c < kSupplementaryFirst) {
            out.push_back(static_cast<char>(0xE0 | c >> 12));
            out.push_back(static_cast<char>(0x80 | (c >> 6 & 0x3F)));
            out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
        } else {
            out.push_back(static_cast<char>(0xF0 | c >> 18));
            out.push_back(static_cast<char>(0x80 | (c >> 12 & 0x3F)));
            out.push_back(static_cast<char>(0x80 | (c >> 6 & 0x3F)));
            out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
        }
    }
    return out;
}

std::optional<std::string> ToUtf8(std::string_view text) {
    std::optional<std::u16string> units = ToUtf16(text);
    if (!units) return std::nullopt;
    return Utf16ToUtf8(*units);
}

}  // namespace mutf8
