// Entered only when simd_paths::Avx512Vbmi() is true (AVX-512 F, BW, VBMI and GFNI).
#pragma once
#include <cstddef>
#include <cstdint>

#include "decoder/SimdPaths.h"

#if defined(MOVANI_SIMD_AVX2)
namespace pilot3_avx512 {
// The palette pixels (4 bytes each) of the n 8-bit indices at s into d;
// `paletteBytes` is the palette as four tables of 256 bytes, byte k of every
// pixel in table k. Returns n.
size_t PalettePixels(const uint32_t* palette, const uint8_t* paletteBytes, const uint8_t* s, uint8_t* d, size_t n);
// The 32 x 32 pixels of a tile's 1024 8-bit indices at s into lines of 128
// bytes `stride` bytes apart at d.
void PaletteTile(const uint8_t* paletteBytes, const uint8_t* s, uint8_t* d, size_t stride);
// The pixels of the 4-bit indices of n / 2 bytes at s (low nibble first),
// from palette entries 0 to 15, into d; returns the pixels written (n rounded
// down to even).
size_t NibblePixels(const uint32_t* palette, const uint8_t* s, uint8_t* d, size_t n);
}  // namespace pilot3_avx512
#endif
