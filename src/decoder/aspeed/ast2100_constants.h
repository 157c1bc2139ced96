// Numbers of the AST2100 frame format.
#pragma once
#include <cstdint>

namespace ast2100_format {

inline constexpr int kDecoderId = 87;
// Luminance level, chrominance level, 16-bit big-endian mode.
inline constexpr int kHeaderSize = 4;
inline constexpr int kMode420 = 422;
inline constexpr int kMode444 = 444;
inline constexpr int kBlock420 = 16;
inline constexpr int kBlock444 = 8;
inline constexpr int kMaxLevel = 11;
// The block budget is the padded frame's 8x8 block count, but at least this.
inline constexpr uint32_t kMinBlockBudget = 4096;

// Block codes: the top four bits of the next stream word.
namespace code {
inline constexpr uint32_t kJpeg = 0;
inline constexpr uint32_t kJpegLevel0 = 4;
inline constexpr uint32_t kVq1 = 5;
inline constexpr uint32_t kVq2 = 6;
inline constexpr uint32_t kVq4 = 7;
inline constexpr uint32_t kJpegAt = 8;
inline constexpr uint32_t kEnd = 9;
inline constexpr uint32_t kJpegLevel0At = 12;
inline constexpr uint32_t kVq1At = 13;
inline constexpr uint32_t kVq2At = 14;
inline constexpr uint32_t kVq4At = 15;
// Set in every code that carries a position.
inline constexpr uint32_t kPositionFlag = 8;
}  // namespace code

inline constexpr int kCodeBits = 4;
// Code, 8-bit column, 8-bit row.
inline constexpr int kPositionedHeaderBits = 20;
// New flag, 2-bit cache index, then 24 bits of Y, Cb, Cr when new.
inline constexpr int kVqEntryBits = 3;
inline constexpr int kVqNewEntryBits = 27;

// Colours of the VQ cache at the start of every frame (Y, Cb, Cr packed).
inline constexpr uint32_t kInitialVqColours[4] = {0x008080, 0xFF8080, 0x808080, 0xC08080};

}  // namespace ast2100_format
