#include "decoder/aspeed/ast2100_tables.h"

#include <memory>

namespace ast2100_tables {

const float kIdctScale[8] = {1.0f,         1.3870399f,  1.30656302f, 1.17587554f,
                             1.0f,         0.785694957f, 0.541196108f, 0.27589938f};

uint16_t HuffmanTable::WalkLengthSymbol(uint32_t prefix16) const {
    // The (upper bound, length) walk: a 16-bit prefix belongs to the first
    // length whose last code, widened to 16 bits, lies at or above it.
    if (prefix16 < 65535) {
        for (int l = 1; l <= 16; ++l) {
            if (firstCode[l] < 0) continue;
            const uint32_t bound = static_cast<uint32_t>(lastCode[l] + 1) << (16 - l);
            if (prefix16 < bound) {
                const int32_t j = static_cast<int32_t>(prefix16 >> (16 - l)) - firstCode[l];
                const int32_t at = symbolStart[l] + j;
                const uint8_t symbol = at < 256 ? symbols[at] : 0;
                return static_cast<uint16_t>(l << 8 | symbol);
            }
        }
    }
    return static_cast<uint16_t>(longest << 8);
}

void BuildHuffmanTable(const jpeg_tables::HuffmanSpec& codes, bool ac, HuffmanTable& table) {
    for (int l = 0; l <= 16; ++l) {
        table.firstCode[l] = -1;
        table.lastCode[l] = 0;
        table.symbolStart[l] = 0;
    }
    for (uint8_t& v : table.symbols) v = 0;

    // Canonical codes as T.81 Annex C assigns them.
    int code = 0;
    int symbol = 0;
    table.longest = 0;
    for (int l = 1; l <= 16; ++l) {
        const int n = codes.counts[l - 1];
        table.symbolStart[l] = symbol;
        if (n > 0) {
            table.firstCode[l] = code;
            table.lastCode[l] = code + n - 1;
            table.longest = l;
            for (int j = 0; j < n && symbol < codes.symbolCount && symbol < 256; ++j, ++symbol)
                table.symbols[symbol] = codes.symbols[symbol];
        }
        code = (code + n) << 1;
    }

    // The prefixes of kWideBits bits that decide the code alone, and a row
    // for each of the others.
    constexpr int kWide = HuffmanTable::kWideBits;
    constexpr int kLong = HuffmanTable::kLongBits;
    int rows = 0;
    for (uint32_t p = 0; p < (1u << kWide); ++p) {
        uint16_t row[1 << kLong];
        bool same = true;
        for (uint32_t r = 0; r < (1u << kLong); ++r) {
            row[r] = table.WalkLengthSymbol(p << kLong | r);
            same = same && row[r] == row[0];
        }
        if (same && (row[0] >> 8) <= kWide) {
            table.wide[p] = row[0];
        } else if (rows < HuffmanTable::kLongRows) {
            for (uint32_t r = 0; r < (1u << kLong); ++r) table.longCodes[rows][r] = row[r];
            table.wide[p] = static_cast<uint16_t>(rows++);
        } else {
            table.wide[p] = HuffmanTable::kNoRow;
        }
    }
    for (int r = rows; r < HuffmanTable::kLongRows; ++r)
        for (uint16_t& e : table.longCodes[r]) e = 0;

    for (uint32_t p = 0; p < (1u << HuffmanTable::kFastBits); ++p) {
        const uint16_t e = table.LengthSymbol(p << (16 - HuffmanTable::kFastBits));
        table.fast[p] = (e >> 8) <= HuffmanTable::kFastBits ? e : 0;
    }
    for (uint32_t p = 0; p < (1u << HuffmanTable::kFastBits); ++p)
        table.fastCoef[p] = FastCoefEntry(table, ac, HuffmanTable::kFastBits, p);
    for (uint32_t p = 0; p < (1u << HuffmanTable::kWideBits); ++p)
        table.wideCoef[p] = FastCoefEntry(table, ac, HuffmanTable::kWideBits, p);
    for (uint32_t p = 0; p < (1u << kWide); ++p) {
        const uint16_t e = table.LengthSymbol(p << (16 - kWide));
        const int length = e >> 8;
        table.code[p] = static_cast<uint16_t>(length > kWide ? CodeEntry::kLongCode | table.wide[p] : CodeEntry::Make(length, e & 0xFF, ac));
    }
}

uint32_t FastCoefEntry(const HuffmanTable& table, bool ac, int bits, uint32_t p) {
    const uint16_t e = table.LengthSymbol(p << (16 - bits));
    const int length = e >> 8;
    if (length > bits) return 0;
    const int symbol = e & 0xFF;
    const int run = ac ? symbol >> 4 : 0;
    const int size = ac ? symbol & 15 : symbol;
    uint32_t kind = FastCoef::kValue;
    int32_t value = 0;
    if (ac && size == 0) {
        kind = run == 15 ? FastCoef::kZeroRun : FastCoef::kEndOfBlock;
    } else if (size != 0) {
        if (length + size > bits) return 0;
        // EXTEND (T.81 F.12) of the `size` bits after the code.
        const uint32_t extra = (p >> (bits - length - size)) & ((1u << size) - 1);
        value = (extra >> (size - 1)) ? static_cast<int32_t>(extra) : static_cast<int32_t>(extra) - ((1 << size) - 1);
    }
    const int used = length + size;
    return FastCoef::Make(kind, used, run, value);
}

const HuffmanSet& Huffman() {
    static const std::unique_ptr<HuffmanSet> set = [] {
        auto s = std::make_unique<HuffmanSet>();
        BuildHuffmanTable(jpeg_tables::kDcLuminance, false, s->dc[0]);
        BuildHuffmanTable(jpeg_tables::kDcChrominance, false, s->dc[1]);
        BuildHuffmanTable(jpeg_tables::kAcLuminance, true, s->ac[0]);
        BuildHuffmanTable(jpeg_tables::kAcChrominance, true, s->ac[1]);
        return s;
    }();
    return *set;
}

// In single precision step by step on every FPU: the product of two floats
// is exact in double and in x87 extended precision, and the store to a
// volatile float rounds it once to single, where a C++ cast on an x87 build
// may keep the excess precision (GCC before 13 does).
int64_t QuantMultiplier(uint8_t q, int r, int c) {
    volatile float a = static_cast<float>(q) * kIdctScale[r];
    volatile float b = a * kIdctScale[c];
    volatile float m = b * 65536.0f;
    return static_cast<int64_t>(m);
}

const QuantSet& Quant() {
    static const QuantSet set = [] {
        QuantSet s{};
        for (int level = 0; level < jpeg_tables::kLevels; ++level)
            for (int i = 0; i < 64; ++i) {
                s.multiplier[0][level][i] = QuantMultiplier(jpeg_tables::kBaseLuminance[level][i], i / 8, i % 8);
                s.multiplier[1][level][i] = QuantMultiplier(jpeg_tables::kBaseChrominance[level][i], i / 8, i % 8);
            }
        for (int c = 0; c < 2; ++c)
            for (int level = 0; level < jpeg_tables::kLevels; ++level)
                for (int k = 0; k < 64 + 15; ++k)
                    s.zigzag[c][level][k] = s.multiplier[c][level][jpeg_tables::kNaturalOrder[k]];
        return s;
    }();
    return set;
}

const uint8_t* RangeLimit() {
    // p[-256..-1] = 0, p[0..255] = identity, p[256..639] = 255,
    // p[640..1023] = 0, p[1024..1151] = 0..127: the wrap of an out-of-range
    // IDCT output after masking to 10 bits lands on a clamped value.
    static const struct Table {
        uint8_t b[kRangeLimitSize];
        Table() : b{} {
            uint8_t* p = b + kRangeLimitOrigin;
            for (int i = 0; i < 256; ++i) p[i] = static_cast<uint8_t>(i);
            for (int i = 256; i < 640; ++i) p[i] = 255;
            for (int i = 1024; i < 1152; ++i) p[i] = static_cast<uint8_t>(i - 1024);
        }
    } table;
    return table.b + kRangeLimitOrigin;
}

const ColourTables& Colour() {
    static const ColourTables tables = [] {
        ColourTables t{};
        for (int i = 0; i < 256; ++i) {
            t.y[i] = (76284 * (i - 16) + 32768) >> 16;
            t.crR[i] = (104704 * (i - 128) + 32768) >> 16;
            t.cbB[i] = (132096 * (i - 128) + 32768) >> 16;
            t.crG[i] = (32768 - 53248 * (i - 128)) >> 16;
            t.cbG[i] = (32768 - 25600 * (i - 128)) >> 16;
        }
        return t;
    }();
    return tables;
}

}  // namespace ast2100_tables
