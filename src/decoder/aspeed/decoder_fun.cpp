// Data units are coded as in baseline JPEG without markers. A code is the
// first length L whose next L bits lie between the smallest and largest code
// of that length (T.81 F.2.2.3); a prefix that begins no code takes no bits.
// The lengths up to kHuffmanLookupBits are resolved by one table look-up that
// stores the result of that same search, and the search goes on bit by bit
// from the next length only when none of them matched, so the look-up changes
// nothing but the speed.
//
// The inverse DCT is the Arai-Agui-Nakajima factorisation with 8-bit
// constants and no rounding between passes; the scale factors of the
// factorisation are folded into the quantisation slots, in single precision.
// Its error against an exact IDCT is a few sample levels at most, which is
// what the cross-check against a reference codec measures.
#include "decoder/aspeed/decoder_fun.h"

#include <algorithm>
#include <cstring>

#include "decoder/aspeed/ast2100_idct.h"
#include "decoder/aspeed/jpeg_tables.h"

namespace {

constexpr uint16_t kNoCode = 0xFFFF;

void BuildHuffman(Huffman_table& t, const jpeg_tables::HuffmanSpec& codes) {
    uint32_t code = 0;
    int next = 0;
    t.minLength = 17;
    for (int L = 1; L <= 16; ++L) {
        int n = codes.counts[L - 1];
        if (n != 0 && t.minLength > L) t.minLength = static_cast<uint8_t>(L);
        t.length[L] = static_cast<uint8_t>(n);
        if (n == 0) {
            t.firstCode[L] = kNoCode;
            t.lastCode[L] = 0;
        } else {
            t.firstCode[L] = static_cast<uint16_t>(code);
            t.lastCode[L] = static_cast<uint16_t>(code + n - 1);
            for (int j = 0; j < n && next < codes.symbolCount; ++j) t.values[L][j] = codes.symbols[next++];
            code += static_cast<uint32_t>(n);
        }
        code <<= 1;
    }
    for (uint32_t prefix = 0; prefix < (1u << kHuffmanLookupBits); ++prefix) {
        t.lookup[prefix] = 0;
        for (int L = t.minLength; L <= kHuffmanLookupBits; ++L) {
            const uint32_t v = prefix >> (kHuffmanLookupBits - L);
            if (t.firstCode[L] <= v && v <= t.lastCode[L]) {
                t.lookup[prefix] = static_cast<uint16_t>(L << 8 | t.values[L][v - t.firstCode[L]]);
                break;
            }
        }
    }
}

// What the look-up and the EXTEND rule give for each prefix whose AC code
// (nonzero size) and extra bits both lie within it.
void BuildAcShortcut(const Huffman_table& t, AcShortcut* shortcut) {
    for (uint32_t prefix = 0; prefix < (1u << kHuffmanLookupBits); ++prefix) {
        shortcut[prefix] = {0, 0, 0};
        const uint16_t e = t.lookup[prefix];
        if (e == 0) continue;
        const int L = e >> 8;
        const int s = e & 15;
        if (s == 0 || L + s > kHuffmanLookupBits) continue;
        int32_t v = static_cast<int32_t>((prefix >> (kHuffmanLookupBits - L - s)) & ((1u << s) - 1));
        if (v < (int32_t{1} << (s - 1))) v -= (int32_t{1} << s) - 1;
        shortcut[prefix] = {static_cast<int16_t>(v), static_cast<uint8_t>((e & 0xFF) >> 4), static_cast<uint8_t>(L + s)};
    }
}

JpegFixedTables BuildFixedTables() {
    JpegFixedTables t{};
    BuildHuffman(t.HTDC[0], jpeg_tables::kDcLuminance);
    BuildHuffman(t.HTDC[1], jpeg_tables::kDcChrominance);
    BuildHuffman(t.HTAC[0], jpeg_tables::kAcLuminance);
    BuildHuffman(t.HTAC[1], jpeg_tables::kAcChrominance);
    BuildAcShortcut(t.HTAC[0], t.acShortcut[0]);
    BuildAcShortcut(t.HTAC[1], t.acShortcut[1]);
    // BT.601 chroma factors 2.016, 1.596, 0.391 and 0.813 in 16.16 fixed point,
    // applied to an unscaled luminance.
    for (int i = 0; i < 256; ++i) {
        int32_t c = i - 128;
        t.m_Y[i] = i;
        t.m_CbToB[i] = (132096 * c + 32768) >> 16;
        t.m_CrToR[i] = (104704 * c + 32768) >> 16;
        t.m_CbToG[i] = 32768 - 25600 * c;
        t.m_CrToG[i] = -53248 * c;
    }
    // p[-256..-1] = 0, p[0..255] = identity, p[256..639] = 255, p[640..1023] = 0,
    // p[1024..1151] = 0..127: the IDCT's masked index wraps negative values here.
    uint8_t* p = t.rlimit_table + kRangeLimitZero;
    for (int i = -256; i < 0; ++i) p[i] = 0;
    for (int i = 0; i < 256; ++i) p[i] = static_cast<uint8_t>(i);
    for (int i = 256; i < 640; ++i) p[i] = 255;
    for (int i = 640; i < 1024; ++i) p[i] = 0;
    for (int i = 1024; i < 1152; ++i) p[i] = static_cast<uint8_t>(i - 1024);
    return t;
}

}  // namespace

const JpegFixedTables& init_jpg_table() {
    static const JpegFixedTables tables = BuildFixedTables();
    return tables;
}

decoder_fun::decoder_fun() : tables_(init_jpg_table()) {
    for (int k = 0; k < 19; ++k) extend_[k] = -((int32_t{1} << k) - 1);
}

void decoder_fun::set_QuantLevel(int chromaFromLuma, int levelA, int levelB, int scale0, int scale1, int scale2,
                                 int scale3) {
    // Levels come from three-bit fields; the mask keeps a caller from indexing past the tables.
    chromaFromLuma_ = chromaFromLuma ? 1 : 0;
    levelA_ = levelA & (kQuantLevelsUsed - 1);
    levelB_ = levelB & (kQuantLevelsUsed - 1);
    int scales[kQuantSlots] = {scale0, scale1, scale2, scale3};
    for (int i = 0; i < kQuantSlots; ++i) scale_[i] = scales[i] <= 0 ? kQuantScaleDefault : scales[i];
}

void decoder_fun::init_JPG_decoding() {
    load_quant_table();
    load_quant_tableCb();
    load_advance_quant_table();
    load_advance_quant_tableCb();
}

int decoder_fun::ScaledQuant(int q, int scale) {
    if (scale <= 0) scale = kQuantScaleDefault;
    int v = (q * 16) / scale;
    return std::clamp(v, 1, 255);
}

void decoder_fun::loadSlot(int slot, const uint8_t* base, int scale) {
    for (int r = 0; r < 8; ++r)
        for (int c = 0; c < 8; ++c) {
            float q = static_cast<float>(ScaledQuant(base[r * 8 + c], scale));
            QT[slot][r * 8 + c] = (kIdctScale[r] * kIdctScale[c]) * q;
        }
}

void decoder_fun::load_quant_table() { loadSlot(0, jpeg_tables::kBaseLuminance[levelA_], scale_[0]); }

void decoder_fun::load_quant_tableCb() {
    const auto& base = chromaFromLuma_ ? jpeg_tables::kBaseLuminance : jpeg_tables::kBaseChrominance;
    loadSlot(1, base[levelA_], scale_[1]);
}

void decoder_fun::load_advance_quant_table() { loadSlot(2, jpeg_tables::kBaseLuminance[levelB_], scale_[2]); }

void decoder_fun::load_advance_quant_tableCb() {
    const auto& base = chromaFromLuma_ ? jpeg_tables::kBaseLuminance : jpeg_tables::kBaseChrominance;
    loadSlot(3, base[levelB_], scale_[3]);
}

void decoder_fun::Set_bufferCondiction(uint32_t codebuf, uint32_t newbuf, int newbits,
                                       std::span<const uint8_t> stream, size_t index) {
    codebuf_ = codebuf;
    newbuf_ = newbuf;
    newbits_ = std::clamp(newbits, 1, 32);
    stream_ = stream;
    wordCount_ = stream.size() / 4;  // a trailing partial word is not part of the stream
    index_ = index;
}

void decoder_fun::start(std::span<const uint8_t> stream) {
    stream_ = stream;
    wordCount_ = stream.size() / 4;
    Set_bufferCondiction(word(0), word(1), 32, stream, 2);
}

int decoder_fun::decodeSymbol(const Huffman_table& t) {
    const uint16_t e = t.lookup[codebuf_ >> (32 - kHuffmanLookupBits)];
    if (e != 0) {
        skip(e >> 8);
        return e & 0xFF;
    }
    return decodeSymbolBitwise(t, kHuffmanLookupBits + 1);
}

int decoder_fun::decodeSymbolBitwise(const Huffman_table& t, int fromLength) {
    for (int L = std::max<int>(t.minLength, fromLength); L <= 16; ++L) {
        uint32_t v = codebuf_ >> (32 - L);
        if (t.firstCode[L] <= v && v <= t.lastCode[L]) {
            skip(L);
            return t.values[L][v - t.firstCode[L]];
        }
    }
    return -1;  // a 16-bit prefix that begins no code: nothing is taken
}

void decoder_fun::process_Huffman_data_unit(int dcTable, int acTable, int16_t& predictor) {
    dataUnit<true>(dcTable, acTable, predictor);
}

void decoder_fun::process_Huffman_data_unit_bitwise(int dcTable, int acTable, int16_t& predictor) {
    dataUnit<false>(dcTable, acTable, predictor);
}

template <bool kLookup>
void decoder_fun::dataUnit(int dcTable, int acTable, int16_t& predictor) {
    auto symbol = [this](const Huffman_table& t) { return kLookup ? decodeSymbol(t) : decodeSymbolBitwise(t, 1); };
    const Huffman_table& dc = tables_.HTDC[dcTable & 1];
    const Huffman_table& ac = tables_.HTAC[acTable & 1];
    const AcShortcut* shortcut = tables_.acShortcut[acTable & 1];
    std::memset(coef_, 0, sizeof coef_);

    int size = symbol(dc);
    if (size == 0) {
        coef_[0] = predictor;
    } else if (size > 0) {
        predictor = static_cast<int16_t>(predictor + get(size));
        coef_[0] = predictor;
    }

    // Storing through the natural-order table, whose tail repeats 63, keeps an
    // overshooting run (only in a damaged stream) on the last coefficient; the
    // unit then ends because k has passed 63.
    int k = 1;
    while (k <= 63) {
        if constexpr (kLookup) {
            // Code and extra bits in one step: the same bits taken, the same value.
            const AcShortcut& a = shortcut[codebuf_ >> (32 - kHuffmanLookupBits)];
            if (a.length != 0) {
                skip(a.length);
                k += a.run;
                coef_[jpeg_tables::kNaturalOrder[k]] = a.value;
                ++k;
                continue;
            }
        }
        const int code = symbol(ac);
        if (code < 0) {
            ++k;
            continue;
        }
        int r = code >> 4;
        int s = code & 15;
        if (s != 0) {
            k += r;
            coef_[jpeg_tables::kNaturalOrder[k]] = static_cast<int16_t>(get(s));
            ++k;
        } else if (r == 0) {
            break;
        } else if (r == 15) {
            k += 16;
        }
    }
}

namespace {

// Magnitude of the dequantised inputs below which no product or sum of the
// two passes leaves 32 bits: the passes grow a value by less than 39 times
// and multiply by at most 473 * 4 before the shift, so 2^14 * 39 * 1892 < 2^31.
// Below it 32-bit arithmetic gives exactly the 64-bit results; above it, only
// in damaged streams, the transform runs in 64 bits.
constexpr int32_t kNarrowInputLimit = 1 << 14;

template <typename T>
inline T Mul(T x, T k) { return (x * k) >> 8; }

// One butterfly of the transform: eight inputs to outputs 0..7, in place.
template <typename T>
inline void Butterfly(T* v) {
    T tmp10 = v[0] + v[4], tmp11 = v[0] - v[4];
    T tmp13 = v[2] + v[6];
    T tmp12 = Mul<T>(v[2] - v[6], 362) - tmp13;
    T e0 = tmp10 + tmp13, e3 = tmp10 - tmp13, e1 = tmp11 + tmp12, e2 = tmp11 - tmp12;
    T z13 = v[5] + v[3], z10 = v[5] - v[3], z11 = v[1] + v[7], z12 = v[1] - v[7];
    T o7 = z11 + z13;
    T t11 = Mul<T>(z11 - z13, 362);
    T z5 = Mul<T>(z10 + z12, 473);
    T t10 = Mul<T>(z12, 277) - z5;
    T t12 = Mul<T>(z10, -669) + z5;
    T o6 = t12 - o7, o5 = t11 - o6, o4 = t10 + o5;
    v[0] = e0 + o7;
    v[7] = e0 - o7;
    v[1] = e1 + o6;
    v[6] = e1 - o6;
    v[2] = e2 + o5;
    v[5] = e2 - o5;
    v[4] = e3 + o4;
    v[3] = e3 - o4;
}

template <typename T>
void Transform(const int32_t* d, uint8_t* out, const uint8_t* rangeLimit) {
    T ws[64];

    // Pass 1: columns, with the shortcut for columns that carry only a DC term.
    for (int c = 0; c < 8; ++c) {
        T v[8];
        bool acZero = true;
        for (int r = 0; r < 8; ++r) {
            v[r] = d[r * 8 + c];
            if (r > 0 && v[r] != 0) acZero = false;
        }
        if (!acZero) Butterfly(v);
        for (int r = 0; r < 8; ++r) ws[r * 8 + c] = acZero ? v[0] : v[r];
    }

    // Pass 2: rows; x / 8 + 128 through the range-limit table.
    for (int r = 0; r < 8; ++r) {
        T* v = ws + r * 8;
        Butterfly(v);
        for (int k = 0; k < 8; ++k) out[r * 8 + k] = rangeLimit[128 + ((v[k] >> 3) & 0x3FF)];
    }
}

}  // namespace

void decoder_fun::IDCT_transform(const int16_t* coef, uint8_t* out, int slot) const {
    const float* q = QT[slot & (kQuantSlots - 1)];
    int32_t d[64];
    int32_t largest = 0;
    for (int i = 0; i < 64; ++i) {
        d[i] = static_cast<int32_t>(static_cast<float>(coef[i]) * q[i]);
        largest = std::max(largest, d[i] < 0 ? -d[i] : d[i]);
    }
    if (largest < kNarrowInputLimit) {
        // Without overflow the AST2100 transform, which wraps in 32 bits, is
        // this one to the bit (its range limit is the same function of x),
        // and it has the vector form.
        ast2100_idct::IDCT_transform(d, out);
    } else {
        Transform<int64_t>(d, out, tables_.rlimit_table + kRangeLimitZero);
    }
}

void decoder_fun::IDCT_transform_wide(const int16_t* coef, uint8_t* out, int slot) const {
    const float* q = QT[slot & (kQuantSlots - 1)];
    int32_t d[64];
    for (int i = 0; i < 64; ++i) d[i] = static_cast<int32_t>(static_cast<float>(coef[i]) * q[i]);
    Transform<int64_t>(d, out, tables_.rlimit_table + kRangeLimitZero);
}

uint8_t decoder_fun::get_limittable(int i) const {
    if (i < -kRangeLimitZero) return 0;
    if (i >= static_cast<int>(sizeof(tables_.rlimit_table)) - kRangeLimitZero) return 255;
    return tables_.rlimit_table[kRangeLimitZero + i];
}
