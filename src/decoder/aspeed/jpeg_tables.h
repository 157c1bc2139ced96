// Constant tables of the two ASPEED JPEG-style formats: the T.81 Annex K
// Huffman tables and quantisation tables, the zigzag order, and the decoders'
// own base quantisation tables of each quality level. A test regenerates
// every table from the rule that defines it.
#pragma once
#include <cstdint>

namespace jpeg_tables {

inline constexpr int kLevels = 12;

// T.81 Annex K, Tables K.1 and K.2, natural (row-major) order.
extern const uint8_t kAnnexKLuminance[64];
extern const uint8_t kAnnexKChrominance[64];

// Per level, n in: entry = max(1, floor(K[i] * n / 32)).
extern const uint8_t kLuminanceScale[kLevels];
extern const uint8_t kChrominanceScale[kLevels];

// Base quantisation tables, natural order: level 0 coarsest, 11 finest.
extern const uint8_t kBaseLuminance[kLevels][64];
extern const uint8_t kBaseChrominance[kLevels][64];

// Zigzag position to natural position (T.81 Figure A.6), followed by 15
// entries of 63 so that a run that overshoots the block lands on the last
// coefficient instead of outside it.
extern const uint8_t kNaturalOrder[64 + 15];

// Annex K Huffman tables K.3 to K.6: counts of codes of length 1..16, then symbols.
struct HuffmanSpec {
    uint8_t counts[16];
    const uint8_t* symbols;
    int symbolCount;
};
extern const HuffmanSpec kDcLuminance;
extern const HuffmanSpec kDcChrominance;
extern const HuffmanSpec kAcLuminance;
extern const HuffmanSpec kAcChrominance;

}  // namespace jpeg_tables
