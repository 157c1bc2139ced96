// The console's 5 x 7 pixel font: digits, capital letters (small letters are
// shown as capitals) and the common punctuation of a shell prompt.
#pragma once
#include <cstdint>
#include <span>

namespace sim {

inline constexpr int kGlyphWidth = 5;
inline constexpr int kGlyphHeight = 7;

struct Glyph {
    char ch;
    // Rows from the top, '#' for a set pixel and '.' for a clear one.
    const char* rows[kGlyphHeight];
};

// Sorted by character.
std::span<const Glyph> FontGlyphs();
// The glyph of `ch` (small letters map to capitals), or null for a blank.
const Glyph* FindGlyph(char ch);

}  // namespace sim
