// Layout of a Pilot3 video payload.
#pragma once
#include <cstddef>
#include <cstdint>

namespace pilot3 {
// Each work buffer holds this many bytes (2097152 pixels of 4 bytes).
inline constexpr size_t kBufferSize = 0x800000;

// Header: kind, depth code, mode, 3 unread bytes, length (big-endian) including
// the header and the palette.
inline constexpr size_t kHeaderSize = 10;
inline constexpr size_t kKindOffset = 0;
inline constexpr size_t kDepthOffset = 1;
inline constexpr size_t kModeOffset = 2;
inline constexpr size_t kLengthOffset = 6;
inline constexpr uint8_t kKindFullScreen = 1;

// Depth codes.
inline constexpr uint8_t kDepthIndex8 = 1;
inline constexpr uint8_t kDepthPlanes16 = 2;
inline constexpr uint8_t kDepthPlanes32 = 4;
inline constexpr uint8_t kDepthIndex4WithPalette = 5;

// Modes.
inline constexpr uint8_t kModeGraphics = 0;
inline constexpr uint8_t kModeIndex4 = 2;

// Palette: 256 entries of blue, green, red, fourth byte.
inline constexpr size_t kPaletteEntries = 256;
inline constexpr size_t kPaletteSize = kPaletteEntries * 4;

// Tile list: count (2, little-endian), 4 bytes per tile, 2 unread bytes, pixels.
inline constexpr size_t kTileSide = 32;
inline constexpr size_t kTilePixels = kTileSide * kTileSide;
inline constexpr size_t kTileCountSize = 2;
inline constexpr size_t kTileHeaderSize = 4;
inline constexpr size_t kTileListGap = 2;

// Chunked run-length codes.
inline constexpr size_t kChunkAlignment = 4;
inline constexpr size_t kChunkCountSize = 4;
inline constexpr uint8_t kEscapeRun = 0x55;
inline constexpr uint8_t kEscapeTriple = 0xAA;
inline constexpr uint8_t kRunLiteral55 = 0x00;
inline constexpr uint8_t kRunLiteralAA = 0x01;
inline constexpr size_t kTripleLength = 3;

// Text screen: 2-byte cells (code, unused attribute), then the font.
inline constexpr size_t kCellBytes = 2;
inline constexpr size_t kGlyphCount = 256;
inline constexpr size_t kGlyphBytes = 32;
inline constexpr size_t kFontSize = kGlyphCount * kGlyphBytes;
inline constexpr size_t kTextColumns = 80;
inline constexpr size_t kCellWidth = 8;
inline constexpr size_t kCellHeight = 16;
inline constexpr uint32_t kTextWhite = 0xFFFFFF00;  // frame bytes 0, FF, FF, FF

inline constexpr size_t kFramePixelBytes = 4;
}  // namespace pilot3
