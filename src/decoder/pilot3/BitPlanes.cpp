#include "decoder/pilot3/BitPlanes.h"

#include <algorithm>
#include <bit>
#include <cstring>

static_assert(std::endian::native == std::endian::little, "raw pixels are stored as little-endian words");

namespace pilot3 {
namespace {
constexpr size_t kPixelsPerByte = 8;
constexpr size_t kPlanesLow = 0;    // byte 1 of a raw pixel
constexpr size_t kPlanesHigh = 8;   // byte 0
constexpr size_t kPlanesTop = 24;   // byte 2 (32 planes only)

// Byte r of the result is the byte of plane (base + 7 - r) at `group`, so
// that after the transpose pixel i's byte has plane base + k at bit 7 - k.
inline uint64_t Gather(const uint8_t* planes, size_t planeSize, size_t base, size_t group) {
    uint64_t x = 0;
    for (size_t k = 0; k < 8; ++k) {
        x |= static_cast<uint64_t>(planes[(base + k) * planeSize + group]) << (8 * (7 - k));
    }
    return x;
}

// Transposes the 8 x 8 bit matrix with bit (8 r + c) at row r, column c.
inline uint64_t Transpose8(uint64_t x) {
    uint64_t t = (x ^ (x >> 7)) & 0x00AA00AA00AA00AAULL;
    x = x ^ t ^ (t << 7);
    t = (x ^ (x >> 14)) & 0x0000CCCC0000CCCCULL;
    x = x ^ t ^ (t << 14);
    t = (x ^ (x >> 28)) & 0x00000000F0F0F0F0ULL;
    return x ^ t ^ (t << 28);
}

inline uint8_t Lane(uint64_t x, size_t i) { return static_cast<uint8_t>(x >> (8 * i)); }

// The slow rule for one pixel byte, with reads outside the planes as 0.
uint8_t PixelByte(std::span<const uint8_t> planes, size_t planeSize, size_t base, size_t j) {
    uint8_t v = 0;
    for (size_t k = 0; k < 8; ++k) {
        const size_t at = (base + k) * planeSize + j / kPixelsPerByte;
        if (at < planes.size() && (planes[at] >> (j % kPixelsPerByte) & 1) != 0) v |= 0x80 >> k;
    }
    return v;
}
}  // namespace

size_t RawPixelBytes(size_t planeCount) { return planeCount == 32 ? 4 : 2; }

size_t PlaneAreaSize(size_t pixels, size_t planeCount) {
    return planeCount * (pixels / kPixelsPerByte) + (pixels % kPixelsPerByte != 0 ? 1 : 0);
}

void AssemblePlanes(std::span<const uint8_t> planes, size_t pixels, size_t planeCount, size_t first,
                    size_t count, std::span<uint8_t> raw) {
    const size_t rawBytes = RawPixelBytes(planeCount);
    const bool top = planeCount == 32;
    const size_t planeSize = pixels / kPixelsPerByte;
    first = std::min(first, pixels);
    count = std::min({count, pixels - first, raw.size() / rawBytes});
    uint8_t* out = raw.data();
    size_t j = first;
    const size_t end = first + count;

    // Whole groups of 8 pixels, when every plane they read is there.
    if (planes.size() >= planeCount * planeSize && first % kPixelsPerByte == 0) {
        const uint8_t* p = planes.data();
        for (; j + kPixelsPerByte <= end && j / kPixelsPerByte < planeSize; j += kPixelsPerByte) {
            const size_t g = j / kPixelsPerByte;
            const uint64_t b0 = Transpose8(Gather(p, planeSize, kPlanesHigh, g));
            const uint64_t b1 = Transpose8(Gather(p, planeSize, kPlanesLow, g));
            if (top) {
                const uint64_t b2 = Transpose8(Gather(p, planeSize, kPlanesTop, g));
                for (size_t i = 0; i < kPixelsPerByte; ++i) {
                    const uint32_t v = Lane(b0, i) | Lane(b1, i) << 8 | static_cast<uint32_t>(Lane(b2, i)) << 16;
                    std::memcpy(out, &v, 4);
                    out += 4;
                }
            } else {
                for (size_t i = 0; i < kPixelsPerByte; ++i) {
                    out[0] = Lane(b0, i);
                    out[1] = Lane(b1, i);
                    out += 2;
                }
            }
        }
    }
    for (; j < end; ++j) {
        out[0] = PixelByte(planes, planeSize, kPlanesHigh, j);
        out[1] = PixelByte(planes, planeSize, kPlanesLow, j);
        if (top) {
            out[2] = PixelByte(planes, planeSize, kPlanesTop, j);
            out[3] = 0;
        }
        out += rawBytes;
    }
}
}  // namespace pilot3
