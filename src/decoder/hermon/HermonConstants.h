// Layout of a Hermon video payload.
#pragma once
#include <cstddef>
#include <cstdint>

namespace hermon {
// Header: kind (1), depth (1), tile count (4), length including the header (4).
inline constexpr size_t kHeaderSize = 10;
inline constexpr uint8_t kKindFullScreen = 1;

inline constexpr size_t kTileSide = 16;
inline constexpr size_t kTilePixels = kTileSide * kTileSide;
// Tile record: 4 uninterpreted bytes, row, column, then the pixels.
inline constexpr size_t kTileRowOffset = 4;
inline constexpr size_t kTileColumnOffset = 5;
inline constexpr size_t kTileRecordHeader = 6;

// Tiles are placed with at most this many pixels per frame row.
inline constexpr size_t kMaxRowPixels = 1280;
inline constexpr size_t kFramePixelBytes = 4;
}  // namespace hermon
