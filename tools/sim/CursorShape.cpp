/*
 * Translates an arrow drawn as text into 16-bit cursor pixels and hands out one shared copy of the
 * result.
 */
#include "sim/CursorShape.h"

#include <cstddef>

namespace sim {
namespace {

// '#' outline, 'o' fill, '.' transparent.
constexpr const char* kArrow[kCursorHeight] = {
    "#...............", "##..............", "#o#.............", "#oo#............",
    "#ooo#...........", "#oooo#..........", "#ooooo#.........", "#oooooo#........",
    "#ooooooo#.......", "#oooooooo#......", "#ooooo#####.....", "#oo#oo#.........",
    "#o#.#oo#........", "##..#oo#........", "#....#oo#.......", ".....####.......",
};

std::array<uint16_t, kCursorWidth * kCursorHeight> Build() {
    std::array<uint16_t, kCursorWidth * kCursorHeight> shape{};
    for (int y = 0; y < kCursorHeight; ++y)
        for (int x = 0; x < kCursorWidth; ++x) {
            const char c = kArrow[y][x];
            // Row by row from the top left: x 2, y 1 lands at index 18. A character other than '#'
            // or 'o' becomes transparent.
            shape[static_cast<std::size_t>(y * kCursorWidth + x)] =
                c == '#' ? kCursorBlack : c == 'o' ? kCursorWhite : kCursorTransparent;
        }
    return shape;
}

}  // namespace

const std::array<uint16_t, kCursorWidth * kCursorHeight>& CursorShape() {
    // Built on the first call, which C++ makes thread-safe for a local static. The reference stays
    // valid until the program ends.
    static const auto shape = Build();
    return shape;
}

}  // namespace sim
