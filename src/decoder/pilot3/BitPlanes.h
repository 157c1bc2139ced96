// Assembly of Pilot3 pixels from bit planes.
//
// For P pixels each plane is P / 8 bytes and holds, for pixel j, bit (j AND 7)
// of its byte j / 8; the planes lie one after the other. A raw pixel takes
// planes 8..15 as the bits 7..0 of its byte 0 and planes 0..7 as those of its
// byte 1; with 32 planes, byte 2 takes planes 24..31 and byte 3 is 0 (planes
// 16..23 carry nothing). Eight pixels are done at once: the eight plane bytes
// that hold them form an 8 x 8 bit matrix whose transpose is the eight pixel
// bytes. When P is not a multiple of 8 the last pixels read byte P / 8 of each
// plane, which is the first byte of the next one, as the controller lays them.
#pragma once
#include <cstddef>
#include <cstdint>
#include <span>

namespace pilot3 {
// Bytes of the plane area that assembling `pixels` pixels of `planeCount` planes reads.
size_t PlaneAreaSize(size_t pixels, size_t planeCount);
// Raw pixel size: 2 bytes for 16 planes, 4 for 32.
size_t RawPixelBytes(size_t planeCount);

// Writes raw pixels [first, first + count) of a screen of `pixels` pixels into
// `raw`; `first` is a multiple of 8. Plane bytes beyond `planes` read as 0, and
// nothing is written past `raw`.
void AssemblePlanes(std::span<const uint8_t> planes, size_t pixels, size_t planeCount, size_t first,
                    size_t count, std::span<uint8_t> raw);
}  // namespace pilot3
