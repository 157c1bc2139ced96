// YCbCr samples of one AST2100 block to frame-buffer pixels (studio-range
// BT.601, blue, green and red in bytes 1 to 3, byte 0 untouched).
#pragma once
#include <cstddef>
#include <cstdint>

#include "decoder/FrameBuffer.h"
#include "decoder/SimdPaths.h"

namespace ast2100_colour {

// 444: an 8x8 block (Y at 0, Cb at 64, Cr at 128). 420: a 16x16 macroblock
// (Y0..Y3 at 0..192, Cb at 256, Cr at 320). VqIn420: the 8x8 samples of a
// 444 layout covering a 16x16 macroblock, each sample 2x2 pixels.
enum class Layout { k444, k420, kVqIn420 };

// The rows of one block that fit whole in the frame, by one vector level:
// rows[r] is pixel row r of the block, null where the row does not fit.
// `layout` is a Layout as a number.
using BlockKernel = void (*)(int layout, const uint8_t* samples, uint8_t* const* rows);
// Chosen once per frame by the decoder.
BlockKernel KernelFor(simd_paths::Level level);

// Draws the block at pixel (x, y) of a frame whose rows are `stride` pixels
// apart; rows or pixels that would pass the buffer's end are left out.
void ConvertBlock(BlockKernel kernel, Layout layout, const uint8_t* samples, const FrameBuffer& frame, size_t x,
                  size_t y, size_t stride);
// The same with the kernel of the level in force (simd_paths::Current()),
// for callers outside a frame.
void ConvertBlock(Layout layout, const uint8_t* samples, const FrameBuffer& frame, size_t x, size_t y,
                  size_t stride);

// A b x b block (b 8 or 16) whose every pixel has the samples y, cb, cr, at
// pixel (x, y) as ConvertBlock draws it.
void FillBlock(int b, uint8_t ySample, uint8_t cbSample, uint8_t crSample, const FrameBuffer& frame, size_t x,
               size_t y, size_t stride);

// Eight pixels from eight samples each, or from four repeated twice where
// `lumaTwice` / `chromaTwice` is set: the vector form of the level in force,
// and the table path it must agree with.
void ConvertEight(const uint8_t* y, const uint8_t* cb, const uint8_t* cr, bool lumaTwice, bool chromaTwice,
                  uint8_t* out);
// One pixel's bytes 1 to 3 by the tables.
void PixelByTables(uint8_t y, uint8_t cb, uint8_t cr, uint8_t* out);
void ConvertEightByTables(const uint8_t* y, const uint8_t* cb, const uint8_t* cr, bool lumaTwice,
                          bool chromaTwice, uint8_t* out);

}  // namespace ast2100_colour
