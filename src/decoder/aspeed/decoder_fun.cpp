// Data units are coded as in baseline JPEG without markers. A code is the
// first length L whose next L bits lie between the smallest and largest code
// of that length (T.81 F.2.2.3); a prefix that begins no code takes no bits.
// One look-up of the next kHuffmanLookupBits bits stores the result of that
// same search for the lengths up to it, together with the extra bits and
// their EXTEND value when they fit too, and for AC codes the symbol after it
// when that fits as well; the search goes on bit by bit from the next length
// only when no short code matched, so the look-ups change nothing but the
// speed. The bits wait in a 64-bit buffer refilled a word at a time without
// a branch.
//
// The inverse DCT is the Arai-Agui-Nakajima factorisation with 8-bit
// constants and no rounding between passes; the scale factors of the
// factorisation are folded into the quantisation slots, in single precision.
// Its error against an exact IDCT is a few sample levels at most, which is
// what the cross-check against a reference codec measures.
#include "decoder/aspeed/decoder_fun.h"

#include <algorithm>
#include <cfloat>
#include <cstring>

#include "decoder/SimdPaths.h"
#include "decoder/aspeed/decoder_fun_avx2.h"
#include "decoder/aspeed/decoder_fun_avx512.h"
#include "decoder/aspeed/decoder_fun_sse2.h"
#include "decoder/aspeed/jpeg_tables.h"

namespace {

constexpr uint16_t kNoCode = 0xFFFF;

// A product rounded to single precision, as the format's arithmetic is.
// x87 arithmetic (the baseline of the 32-bit x86 builds) keeps it in
// extended precision, where a truncation to an integer sees more bits than
// the vector forms and the 64-bit builds do; a store rounds it.
[[gnu::always_inline]] inline float Single(float product) {
#if FLT_EVAL_METHOD != 0
    volatile float rounded = product;
    return rounded;
#else
    return product;
#endif
}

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
}

// Extra bits v of size s (1..16) with the EXTEND rule.
int32_t Extend(uint32_t v, int s) {
    int32_t x = static_cast<int32_t>(v);
    if (x < (int32_t{1} << (s - 1))) x -= (int32_t{1} << s) - 1;
    return x;
}

// The look-up entries; see kFastGeneral. AC symbols with size 0 other than
// an end of block and a run of 16 do nothing but take their code: they keep
// the general path.
void BuildFast(Huffman_table& t, bool ac) {
    constexpr int N = kHuffmanLookupBits;
    for (uint32_t prefix = 0; prefix < (1u << N); ++prefix) {
        uint32_t e = kFastGeneral;
        for (int L = t.minLength; L <= N; ++L) {
            const uint32_t v = prefix >> (N - L);
            if (t.firstCode[L] <= v && v <= t.lastCode[L]) {
                const int symbol = t.values[L][v - t.firstCode[L]];
                e = kFastGeneral | static_cast<uint32_t>(symbol) << kFastValueShift | static_cast<uint32_t>(L);
                const int s = ac ? symbol & 15 : symbol;
                const int run = ac ? symbol >> 4 : 0;
                uint32_t step = static_cast<uint32_t>(run) + 1;
                int32_t value = 0;
                bool whole = L + s <= N;
                if (ac && s == 0) {
                    whole = run == 0 || run == 15;
                    step = run == 0 ? kEndOfBlockStep : 16;  // a run of 16 stores 0 on the 16th
                } else if (whole && s != 0) {
                    value = Extend((prefix >> (N - L - s)) & ((1u << s) - 1), s);
                }
                if (whole) {
                    e = (ac ? step << kFastStepShift : 0) |
                        static_cast<uint32_t>(static_cast<uint16_t>(value)) << kFastValueShift |
                        static_cast<uint32_t>(L + s);
                }
                break;
            }
        }
        t.fast[prefix] = e;
    }
}

void BuildPairs(const Huffman_table& t, uint64_t* pairs) {
    constexpr int N = kHuffmanLookupBits;
    constexpr uint32_t kPrefixMask = (1u << N) - 1;
    for (uint32_t prefix = 0; prefix <= kPrefixMask; ++prefix) {
        const uint32_t e1 = t.fast[prefix];
        if (e1 & kFastGeneral) {
            pairs[prefix] = kPairGeneral | e1;
            continue;
        }
        const uint32_t len1 = e1 & kFastLengthMask;
        const uint32_t step1 = e1 >> kFastStepShift;
        const uint64_t value1 = (e1 >> kFastValueShift) & 0xFFFF;
        uint64_t len2 = 0, step2 = 0, value2 = value1;
        if (step1 != kEndOfBlockStep) {
            // The bits after the first symbol, the unknown ones zero: an entry
            // that takes no more than the known ones does not depend on them.
            const uint32_t e2 = t.fast[(prefix << len1) & kPrefixMask];
            if (!(e2 & kFastGeneral) && (e2 & kFastLengthMask) <= N - len1) {
                len2 = e2 & kFastLengthMask;
                step2 = e2 >> kFastStepShift;
                value2 = (e2 >> kFastValueShift) & 0xFFFF;
            }
        }
        pairs[prefix] = (len1 + len2) | uint64_t{len1} << kPairFirstLengthShift | value1 << kPairValue1Shift |
                        value2 << kPairValue2Shift | uint64_t{step1} << kPairStep1Shift | step2 << kPairStep2Shift;
    }
}

JpegFixedTables BuildFixedTables() {
    JpegFixedTables t{};
    BuildHuffman(t.HTDC[0], jpeg_tables::kDcLuminance);
    BuildHuffman(t.HTDC[1], jpeg_tables::kDcChrominance);
    BuildHuffman(t.HTAC[0], jpeg_tables::kAcLuminance);
    BuildHuffman(t.HTAC[1], jpeg_tables::kAcChrominance);
    BuildFast(t.HTDC[0], false);
    BuildFast(t.HTDC[1], false);
    BuildFast(t.HTAC[0], true);
    BuildFast(t.HTAC[1], true);
    BuildPairs(t.HTAC[0], t.acPair[0]);
    BuildPairs(t.HTAC[1], t.acPair[1]);
    for (int k = 0; k < 128; ++k) t.naturalOrder[k] = k < 64 ? jpeg_tables::kNaturalOrder[k] : 63;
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
    setLevel(simd_paths::Current());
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
            QT[slot][r * 8 + c] = Single(Single(kIdctScale[r] * kIdctScale[c]) * q);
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
    acc_ = uint64_t{codebuf} << 32 | newbuf;
    avail_ = 32 + std::clamp(newbits, 1, 32);
    stream_ = stream;
    wordCount_ = stream.size() / 4;  // a trailing partial word is not part of the stream
    next_ = index;
}

void decoder_fun::start(std::span<const uint8_t> stream) {
    stream_ = stream;
    wordCount_ = stream.size() / 4;
    Set_bufferCondiction(word(0), word(1), 32, stream, 2);
}

namespace {

// Sixteen eight-byte stores, written out: as a loop or a memset the
// compiler may make it a string instruction that costs more than the 128
// bytes.
inline void ClearCoefficients(int16_t* coef) {
    const uint64_t zero = 0;
#pragma GCC unroll 16
    for (int i = 0; i < 64; i += 4) std::memcpy(coef + i, &zero, sizeof zero);
}

// A code longer than kHuffmanLookupBits, found bit by bit from the next
// length; nothing is taken and -1 returned when no length up to 16 matches.
// At least 16 bits are loaded.
int LongSymbol(const Huffman_table& t, uint64_t& acc, int& avail) {
    for (int L = std::max<int>(t.minLength, kHuffmanLookupBits + 1); L <= 16; ++L) {
        const uint32_t v = static_cast<uint32_t>(acc >> (64 - L));
        if (t.firstCode[L] <= v && v <= t.lastCode[L]) {
            acc <<= L;
            avail -= L;
            return t.values[L][v - t.firstCode[L]];
        }
    }
    return -1;
}

// A symbol whose look-up entry `e` is not whole: a short code alone, or none.
inline int GeneralSymbol(const Huffman_table& t, uint32_t e, uint64_t& acc, int& avail) {
    if ((e & kFastLengthMask) == 0) return LongSymbol(t, acc, avail);
    const int L = static_cast<int>(e & kFastLengthMask);
    acc <<= L;
    avail -= L;
    return static_cast<int>((e >> kFastValueShift) & 0xFF);
}

// The next s (1..16) bits with the EXTEND rule; at least s bits are loaded.
inline int32_t TakeExtended(int s, uint64_t& acc, int& avail) {
    const int32_t v = Extend(static_cast<uint32_t>(acc >> (64 - s)), s);
    acc <<= s;
    avail -= s;
    return v;
}

}  // namespace

void decoder_fun::process_Huffman_data_unit(int dcTable, int acTable, int16_t& predictor) {
    uint64_t acc = acc_;
    int avail = avail_;
    size_t next = next_;
    switch ((dcTable & 1) * 2 + (acTable & 1)) {
        case 0: dataUnit<0, 0>(coef_, predictor, acc, avail, next); break;
        case 1: dataUnit<0, 1>(coef_, predictor, acc, avail, next); break;
        case 2: dataUnit<1, 0>(coef_, predictor, acc, avail, next); break;
        default: dataUnit<1, 1>(coef_, predictor, acc, avail, next); break;
    }
    ClearBelow(acc, avail);
    acc_ = acc;
    avail_ = avail;
    next_ = next;
}

void decoder_fun::decodeMacroblock(int lumaSlot, int16_t predictor[3], uint8_t* samples) {
    // The reader stays in registers across the six units.
    uint64_t acc = acc_;
    int avail = avail_;
    size_t next = next_;
    if (idctPair_ != nullptr) {
        // In pairs of one slot, Y0 and Y1, Y2 and Y3, Cb and Cr; the second of
        // each in coef_, so that it ends with Cr's.
        int16_t* const pair[2] = {pairCoef_, coef_};
        for (int unit = 0; unit < 4; ++unit) {
            dataUnit<0, 0>(pair[unit & 1], predictor[0], acc, avail, next);
            if (unit & 1) IDCT_transformPair(pairCoef_, coef_, samples + unit * 64 - 64, samples + unit * 64, lumaSlot);
        }
        for (int unit = 4; unit < 6; ++unit) dataUnit<1, 1>(pair[unit & 1], predictor[unit - 3], acc, avail, next);
        IDCT_transformPair(pairCoef_, coef_, samples + 4 * 64, samples + 5 * 64, lumaSlot + 1);
    } else {
        for (int unit = 0; unit < 4; ++unit) {
            dataUnit<0, 0>(coef_, predictor[0], acc, avail, next);
            IDCT_transform(coef_, samples + unit * 64, lumaSlot);
        }
        for (int unit = 4; unit < 6; ++unit) {
            dataUnit<1, 1>(coef_, predictor[unit - 3], acc, avail, next);
            IDCT_transform(coef_, samples + unit * 64, lumaSlot + 1);
        }
    }
    ClearBelow(acc, avail);
    acc_ = acc;
    avail_ = avail;
    next_ = next;
}

// Between refills at most 32 bits are taken (a code of up to 16 bits and up
// to 15 extra bits), and each refill leaves at least 33 loaded: enough also
// for three look-ups of whole entries, kHuffmanLookupBits each at most.
template <int kDcTable, int kAcTable>
void decoder_fun::dataUnit(int16_t* coef, int16_t& predictor, uint64_t& accRef, int& availRef, size_t& nextRef) {
    constexpr int N = kHuffmanLookupBits;
    static_assert(3 * N <= 33);
    const Huffman_table& dc = tables_.HTDC[kDcTable];
    const Huffman_table& ac = tables_.HTAC[kAcTable];
    const uint8_t* natural = tables_.naturalOrder;
    const uint8_t* words = stream_.data();
    const size_t count = wordCount_;
    uint64_t acc = accRef;
    int avail = availRef;
    size_t next = nextRef;
    ClearCoefficients(coef);

    uint32_t e = dc.fast[acc >> (64 - N)];
    if (!(e & kFastGeneral)) {
        acc <<= e & kFastLengthMask;
        avail -= static_cast<int>(e & kFastLengthMask);
        predictor = static_cast<int16_t>(predictor + static_cast<int16_t>(e >> kFastValueShift));
        coef[0] = predictor;
    } else {
        const int size = GeneralSymbol(dc, e, acc, avail);
        if (size == 0) {
            coef[0] = predictor;
        } else if (size > 0) {
            RefillAhead(acc, avail, next, words, count);
            predictor = static_cast<int16_t>(predictor + TakeExtended(size, acc, avail));
            coef[0] = predictor;
        }
    }

    // Stores go through the natural-order table, whose tail repeats 63: an
    // overshooting run (only in a damaged stream) lands on the last
    // coefficient, and the unit then ends because k has passed 63.
    const uint64_t* pairs = tables_.acPair[kAcTable];
    size_t k = 1;
    for (;;) {
        // The round's first look-up is asked for before the refill, so that
        // the refill's OR runs beside it rather than before it. Its N bits
        // are there: the unit began with at least 33 and its DC code took at
        // most 16 of them, and RefillAhead leaves all 64 bits stream bits,
        // of which a round takes at most 33.
        uint64_t pe = pairs[acc >> (64 - N)];
        RefillAhead(acc, avail, next, words, count);
        // The entry that ended the look-ups without a whole symbol: its low
        // half is the `fast` entry of the same bits, which the refill leaves
        // in place.
        uint64_t general = 0;
#pragma GCC unroll 3
        for (int i = 0; i < 3; ++i) {
            if (i > 0) pe = pairs[acc >> (64 - N)];
            if (pe & kPairGeneral) {
                general = pe;
                break;
            }
            k += (pe >> kPairStep1Shift) & kPairStepMask;
            coef[natural[k - 1]] = static_cast<int16_t>(pe >> kPairValue1Shift);
            if (k > 63) {
                // The unit ends with the first: the second is not its to take.
                const int len1 = static_cast<int>((pe >> kPairFirstLengthShift) & kFastLengthMask);
                acc <<= len1;
                avail -= len1;
                break;
            }
            k += (pe >> kPairStep2Shift) & kPairStepMask;
            coef[natural[k - 1]] = static_cast<int16_t>(pe >> kPairValue2Shift);
            acc <<= pe & kFastLengthMask;
            avail -= static_cast<int>(pe & kFastLengthMask);
            if (k > 63) break;
        }
        if (k > 63) break;
        if (general == 0) continue;

        RefillAhead(acc, avail, next, words, count);
        const int code = GeneralSymbol(ac, static_cast<uint32_t>(general), acc, avail);
        if (code < 0) {
            ++k;
        } else if ((code & 15) != 0) {
            k += static_cast<size_t>(code >> 4);
            coef[natural[k]] = static_cast<int16_t>(TakeExtended(code & 15, acc, avail));
            ++k;
        } else if (code == 0) {
            break;
        } else if (code == 0xF0) {
            k += 16;
        }
        if (k > 63) break;
    }

    RefillAhead(acc, avail, next, words, count);
    accRef = acc;
    availRef = avail;
    nextRef = next;
}

namespace {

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

void IdctPortable(const int16_t* coef, const float* q, const uint8_t* rangeLimit, uint8_t* out) {
    int32_t d[64];
    int32_t largest = 0;
    for (int i = 0; i < 64; ++i) {
        d[i] = static_cast<int32_t>(Single(static_cast<float>(coef[i]) * q[i]));
        largest = std::max(largest, d[i] < 0 ? -d[i] : d[i]);
    }
    // Without overflow 32-bit arithmetic gives the 64-bit results.
    if (largest < kNarrowInputLimit) {
        Transform<int32_t>(d, out, rangeLimit);
    } else {
        Transform<int64_t>(d, out, rangeLimit);
    }
}


}  // namespace

void IdctDequantisedWide(const int32_t* d, const uint8_t* rangeLimit, uint8_t* out) {
    Transform<int64_t>(d, out, rangeLimit);
}

void decoder_fun::setLevel(simd_paths::Level level) {
    idct_ = IdctPortable;
#if defined(MOVANI_SIMD_SSE2)
    if (level != simd_paths::Level::kPortable) idct_ = decoder_fun_sse2::Idct;
#endif
#if defined(MOVANI_SIMD_AVX2)
    if (level == simd_paths::Level::kAvx2) idct_ = decoder_fun_avx2::Idct;
    idctPair_ = level == simd_paths::Level::kAvx2 && simd_paths::Avx512Vbmi() ? decoder_fun_avx512::IdctPair : nullptr;
#endif
    (void)level;
}

void decoder_fun::IDCT_transform(const int16_t* coef, uint8_t* out, int slot) const {
    idct_(coef, QT[slot & (kQuantSlots - 1)], tables_.rlimit_table + kRangeLimitZero, out);
}

void decoder_fun::IDCT_transformPair(const int16_t* c0, const int16_t* c1, uint8_t* out0, uint8_t* out1,
                                     int slot) const {
    if (idctPair_ == nullptr) {
        IDCT_transform(c0, out0, slot);
        IDCT_transform(c1, out1, slot);
        return;
    }
    idctPair_(c0, c1, QT[slot & (kQuantSlots - 1)], tables_.rlimit_table + kRangeLimitZero, out0, out1);
}

uint8_t decoder_fun::get_limittable(int i) const {
    if (i < -kRangeLimitZero) return 0;
    if (i >= static_cast<int>(sizeof(tables_.rlimit_table)) - kRangeLimitZero) return 255;
    return tables_.rlimit_table[kRangeLimitZero + i];
}
