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
#include <cstring>

#include "decoder/SimdPaths.h"
#include "decoder/aspeed/decoder_fun_avx2.h"
#include "decoder/aspeed/jpeg_tables.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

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
            pairs[prefix] = kPairGeneral;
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

// Sixteen-byte stores, written out: as a loop the compiler makes it a string
// instruction that costs more than the 128 bytes.
inline void ClearCoefficients(int16_t* coef) {
#if defined(__SSE2__)
    const __m128i zero = _mm_setzero_si128();
    __m128i* p = reinterpret_cast<__m128i*>(coef);
    _mm_storeu_si128(p + 0, zero);
    _mm_storeu_si128(p + 1, zero);
    _mm_storeu_si128(p + 2, zero);
    _mm_storeu_si128(p + 3, zero);
    _mm_storeu_si128(p + 4, zero);
    _mm_storeu_si128(p + 5, zero);
    _mm_storeu_si128(p + 6, zero);
    _mm_storeu_si128(p + 7, zero);
#else
    std::memset(coef, 0, 64 * sizeof(int16_t));
#endif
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
        case 0: dataUnit<0, 0>(predictor, acc, avail, next); break;
        case 1: dataUnit<0, 1>(predictor, acc, avail, next); break;
        case 2: dataUnit<1, 0>(predictor, acc, avail, next); break;
        default: dataUnit<1, 1>(predictor, acc, avail, next); break;
    }
    acc_ = acc;
    avail_ = avail;
    next_ = next;
}

void decoder_fun::decodeMacroblock(int lumaSlot, int16_t predictor[3], uint8_t* samples) {
    // The reader stays in registers across the six units.
    uint64_t acc = acc_;
    int avail = avail_;
    size_t next = next_;
    for (int unit = 0; unit < 4; ++unit) {
        dataUnit<0, 0>(predictor[0], acc, avail, next);
        IDCT_transform(coef_, samples + unit * 64, lumaSlot);
    }
    for (int unit = 4; unit < 6; ++unit) {
        dataUnit<1, 1>(predictor[unit - 3], acc, avail, next);
        IDCT_transform(coef_, samples + unit * 64, lumaSlot + 1);
    }
    acc_ = acc;
    avail_ = avail;
    next_ = next;
}

// Between refills at most 32 bits are taken (a code of up to 16 bits and up
// to 15 extra bits), and each refill leaves at least 33 loaded: enough also
// for three look-ups of whole entries, kHuffmanLookupBits each at most.
template <int kDcTable, int kAcTable>
void decoder_fun::dataUnit(int16_t& predictor, uint64_t& accRef, int& availRef, size_t& nextRef) {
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
    int16_t* coef = coef_;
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
            Refill(acc, avail, next, words, count);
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
        Refill(acc, avail, next, words, count);
        bool whole = true;
#pragma GCC unroll 3
        for (int i = 0; i < 3; ++i) {
            const uint64_t pe = pairs[acc >> (64 - N)];
            if (pe & kPairGeneral) {
                whole = false;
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
        if (whole) continue;

        Refill(acc, avail, next, words, count);
        e = ac.fast[acc >> (64 - N)];
        const int code = GeneralSymbol(ac, e, acc, avail);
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

    Refill(acc, avail, next, words, count);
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

// Out of line, so that the vector path's caller keeps a small frame.
[[gnu::noinline]] void IdctPortable(const int16_t* coef, const float* q, const uint8_t* rangeLimit, uint8_t* out) {
    int32_t d[64];
    int32_t largest = 0;
    for (int i = 0; i < 64; ++i) {
        d[i] = static_cast<int32_t>(static_cast<float>(coef[i]) * q[i]);
        largest = std::max(largest, d[i] < 0 ? -d[i] : d[i]);
    }
    // Without overflow 32-bit arithmetic gives the 64-bit results.
    if (largest < kNarrowInputLimit) {
        Transform<int32_t>(d, out, rangeLimit);
    } else {
        Transform<int64_t>(d, out, rangeLimit);
    }
}

#if defined(__SSE2__)
#define IDCT_INLINE [[gnu::always_inline]] inline

// Low 32 bits of each lane times a constant 0 <= k < 65536, from 16-bit
// halves: x * k = (xh * k) << 16 + xl * k. mullo gives xl * k's low half in
// the even 16-bit lanes and xh * k's low half in the odd ones, already in
// place; mulhi adds xl * k's high half.
IDCT_INLINE __m128i MulLo(__m128i x, int32_t k) {
    const __m128i kk = _mm_set1_epi16(static_cast<int16_t>(k));
    return _mm_add_epi32(_mm_mullo_epi16(x, kk), _mm_slli_epi32(_mm_mulhi_epu16(x, kk), 16));
}
// (x * k) >> 8 in 32 bits, |k| < 65536.
IDCT_INLINE __m128i MulV(__m128i x, int32_t k) {
    const __m128i p = MulLo(x, k < 0 ? -k : k);
    return _mm_srai_epi32(k < 0 ? _mm_sub_epi32(_mm_setzero_si128(), p) : p, 8);
}

// (x * k) >> 8 for x that fits in 16 bits (sign-extended lanes): one
// multiply-add of (x, sign) by (k, 0), |k| < 32768.
IDCT_INLINE __m128i MulShort(__m128i x, int32_t k) {
    return _mm_srai_epi32(_mm_madd_epi16(x, _mm_set1_epi32(k & 0xFFFF)), 8);
}

// kFirstPass: the inputs are below kNarrowInputLimit, so the differences of
// two of them fit in 16 bits and three of the five products take the short
// form. kUpperZero: inputs 4 to 7 are zero and are not read; the sums and
// products then lose their zero terms, which changes no bit.
template <bool kFirstPass, bool kUpperZero>
IDCT_INLINE void ButterflyV(__m128i* v) {
    auto mulDiff = [](__m128i x, int32_t k) { return kFirstPass ? MulShort(x, k) : MulV(x, k); };
    __m128i tmp10, tmp11, tmp12, tmp13, z5, t10, t11, t12, o7;
    if constexpr (kUpperZero) {
        tmp10 = tmp11 = v[0];
        tmp13 = v[2];
        tmp12 = _mm_sub_epi32(mulDiff(v[2], 362), tmp13);
        // z13 = v3, z10 = -v3, z11 = z12 = v1; (-v3) * -669 = v3 * 669.
        const __m128i d13 = _mm_sub_epi32(v[1], v[3]);
        o7 = _mm_add_epi32(v[1], v[3]);
        t11 = MulV(d13, 362);
        z5 = MulV(d13, 473);
        t10 = _mm_sub_epi32(mulDiff(v[1], 277), z5);
        t12 = _mm_add_epi32(mulDiff(v[3], 669), z5);
    } else {
        tmp10 = _mm_add_epi32(v[0], v[4]);
        tmp11 = _mm_sub_epi32(v[0], v[4]);
        tmp13 = _mm_add_epi32(v[2], v[6]);
        tmp12 = _mm_sub_epi32(mulDiff(_mm_sub_epi32(v[2], v[6]), 362), tmp13);
        const __m128i z13 = _mm_add_epi32(v[5], v[3]), z10 = _mm_sub_epi32(v[5], v[3]);
        const __m128i z11 = _mm_add_epi32(v[1], v[7]), z12 = _mm_sub_epi32(v[1], v[7]);
        o7 = _mm_add_epi32(z11, z13);
        t11 = MulV(_mm_sub_epi32(z11, z13), 362);
        z5 = MulV(_mm_add_epi32(z10, z12), 473);
        t10 = _mm_sub_epi32(mulDiff(z12, 277), z5);
        t12 = _mm_add_epi32(mulDiff(z10, -669), z5);
    }
    const __m128i e0 = _mm_add_epi32(tmp10, tmp13), e3 = _mm_sub_epi32(tmp10, tmp13);
    const __m128i e1 = _mm_add_epi32(tmp11, tmp12), e2 = _mm_sub_epi32(tmp11, tmp12);
    const __m128i o6 = _mm_sub_epi32(t12, o7);
    const __m128i o5 = _mm_sub_epi32(t11, o6);
    const __m128i o4 = _mm_add_epi32(t10, o5);
    v[0] = _mm_add_epi32(e0, o7);
    v[7] = _mm_sub_epi32(e0, o7);
    v[1] = _mm_add_epi32(e1, o6);
    v[6] = _mm_sub_epi32(e1, o6);
    v[2] = _mm_add_epi32(e2, o5);
    v[5] = _mm_sub_epi32(e2, o5);
    v[4] = _mm_add_epi32(e3, o4);
    v[3] = _mm_sub_epi32(e3, o4);
}

IDCT_INLINE void Transpose4(__m128i& a, __m128i& b, __m128i& c, __m128i& d) {
    const __m128i ab0 = _mm_unpacklo_epi32(a, b), ab1 = _mm_unpackhi_epi32(a, b);
    const __m128i cd0 = _mm_unpacklo_epi32(c, d), cd1 = _mm_unpackhi_epi32(c, d);
    a = _mm_unpacklo_epi64(ab0, cd0);
    b = _mm_unpackhi_epi64(ab0, cd0);
    c = _mm_unpacklo_epi64(ab1, cd1);
    d = _mm_unpackhi_epi64(ab1, cd1);
}

// The range limit p[128 + ((x >> 3) & 1023)] is computed as
// clamp((((x >> 3) + 512) & 1023) - 384, 0, 255), the clamp left to the packs.
//
// Dequantisation and the 32-bit transform in registers, or in 64 bits when
// an input reaches kNarrowInputLimit. kRightZero: columns 4 to
// 7 of the coefficients are zero; kBottomZero: rows 4 to 7 are. Zero
// coefficients dequantise to zero, so their work is left out.
template <bool kRightZero, bool kBottomZero>
[[gnu::noinline]] void IdctSse2(const int16_t* coef, const float* q, const uint8_t* rangeLimit, uint8_t* out) {
    constexpr int kRows = kBottomZero ? 4 : 8;
    // v[h][r]: row r, columns 4h..4h+3, as 32-bit lanes.
    __m128i v[2][8];
    // The range test on the values packed to 16 bits with saturation, which
    // keeps them outside the narrow range when they are.
    __m128i most = _mm_setzero_si128();
    __m128i least = _mm_setzero_si128();
#pragma GCC unroll 8
    for (int r = 0; r < 8; ++r) {
        if (r >= kRows) {
            v[0][r] = v[1][r] = _mm_setzero_si128();
            continue;
        }
        const __m128i c = _mm_loadu_si128(reinterpret_cast<const __m128i*>(coef + r * 8));
        const __m128i lo = _mm_srai_epi32(_mm_unpacklo_epi16(c, c), 16);
        // Truncation toward zero, as the scalar conversion.
        v[0][r] = _mm_cvttps_epi32(_mm_mul_ps(_mm_cvtepi32_ps(lo), _mm_loadu_ps(q + r * 8)));
        if constexpr (kRightZero) {
            v[1][r] = _mm_setzero_si128();
        } else {
            const __m128i hi = _mm_srai_epi32(_mm_unpackhi_epi16(c, c), 16);
            v[1][r] = _mm_cvttps_epi32(_mm_mul_ps(_mm_cvtepi32_ps(hi), _mm_loadu_ps(q + r * 8 + 4)));
        }
        const __m128i packed = _mm_packs_epi32(v[0][r], v[1][r]);
        most = _mm_max_epi16(most, packed);
        least = _mm_min_epi16(least, packed);
    }
    const __m128i large = _mm_or_si128(_mm_cmpgt_epi16(most, _mm_set1_epi16(kNarrowInputLimit - 1)),
                                       _mm_cmplt_epi16(least, _mm_set1_epi16(-(kNarrowInputLimit - 1))));
    if (_mm_movemask_epi8(large) != 0) {
        int32_t d[64];
        for (int r = 0; r < 8; ++r)
            for (int h = 0; h < 2; ++h) _mm_storeu_si128(reinterpret_cast<__m128i*>(d + r * 8 + h * 4), v[h][r]);
        Transform<int64_t>(d, out, rangeLimit);
        return;
    }
    // Pass 1, four columns at a time. Columns without AC terms are flat: the
    // butterfly would give their DC term eight times.
#pragma GCC unroll 2
    for (int h = 0; h < (kRightZero ? 1 : 2); ++h) {
        __m128i acTerms = _mm_or_si128(_mm_or_si128(v[h][1], v[h][2]), v[h][3]);
        if constexpr (!kBottomZero)
            acTerms = _mm_or_si128(acTerms, _mm_or_si128(_mm_or_si128(v[h][4], v[h][5]), _mm_or_si128(v[h][6], v[h][7])));
        if (_mm_movemask_epi8(_mm_cmpeq_epi32(acTerms, _mm_setzero_si128())) == 0xFFFF) {
#pragma GCC unroll 8
            for (int r = 1; r < 8; ++r) v[h][r] = v[h][0];
        } else {
            ButterflyV<true, kBottomZero>(v[h]);
        }
    }
    // Pass 2, four rows at a time: transposed, vector c holds column c of
    // them; with kRightZero columns 4 to 7 are still zero.
#pragma GCC unroll 2
    for (int g = 0; g < 2; ++g) {
        __m128i col[8];
#pragma GCC unroll 2
        for (int h = 0; h < (kRightZero ? 1 : 2); ++h) {
            col[h * 4] = v[h][g * 4];
            col[h * 4 + 1] = v[h][g * 4 + 1];
            col[h * 4 + 2] = v[h][g * 4 + 2];
            col[h * 4 + 3] = v[h][g * 4 + 3];
            Transpose4(col[h * 4], col[h * 4 + 1], col[h * 4 + 2], col[h * 4 + 3]);
        }
        // Every output of the butterfly holds its input 0 once, unmultiplied:
        // 4096 added there is 512 added to each x >> 3 of the range limit.
        col[0] = _mm_add_epi32(col[0], _mm_set1_epi32(4096));
        ButterflyV<false, kRightZero>(col);
        const __m128i mask = _mm_set1_epi32(1023);
#pragma GCC unroll 8
        for (__m128i& o : col) o = _mm_and_si128(_mm_srai_epi32(o, 3), mask);
        // 0..1023 fits 16 bits: pack column pairs, then 4 x 8 to rows.
        const __m128i c01 = _mm_packs_epi32(col[0], col[1]), c23 = _mm_packs_epi32(col[2], col[3]);
        const __m128i c45 = _mm_packs_epi32(col[4], col[5]), c67 = _mm_packs_epi32(col[6], col[7]);
        const __m128i t0 = _mm_unpacklo_epi16(c01, c23), t1 = _mm_unpackhi_epi16(c01, c23);
        const __m128i t2 = _mm_unpacklo_epi16(c45, c67), t3 = _mm_unpackhi_epi16(c45, c67);
        const __m128i u0 = _mm_unpacklo_epi16(t0, t1), u1 = _mm_unpackhi_epi16(t0, t1);
        const __m128i u2 = _mm_unpacklo_epi16(t2, t3), u3 = _mm_unpackhi_epi16(t2, t3);
        const __m128i bias = _mm_set1_epi16(384);
        const __m128i row0 = _mm_sub_epi16(_mm_unpacklo_epi64(u0, u2), bias);
        const __m128i row1 = _mm_sub_epi16(_mm_unpackhi_epi64(u0, u2), bias);
        const __m128i row2 = _mm_sub_epi16(_mm_unpacklo_epi64(u1, u3), bias);
        const __m128i row3 = _mm_sub_epi16(_mm_unpackhi_epi64(u1, u3), bias);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + g * 32), _mm_packus_epi16(row0, row1));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + g * 32 + 16), _mm_packus_epi16(row2, row3));
    }
}

// Which quarter-blocks of coefficients are zero: bit 0 columns 4 to 7, bit 1
// rows 4 to 7; kOnlyDc when only the DC term is set (or none).
constexpr int kOnlyDc = 4;
inline int ZeroParts(const int16_t* coef) {
    auto row = [coef](int r) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(coef + r * 8)); };
    const __m128i bottom = _mm_or_si128(_mm_or_si128(row(4), row(5)), _mm_or_si128(row(6), row(7)));
    const __m128i below0 = _mm_or_si128(_mm_or_si128(_mm_or_si128(row(1), row(2)), row(3)), bottom);
    const __m128i row0 = row(0);
    const __m128i ac = _mm_or_si128(below0, _mm_and_si128(row0, _mm_setr_epi16(0, -1, -1, -1, -1, -1, -1, -1)));
    const __m128i zero = _mm_setzero_si128();
    if (_mm_movemask_epi8(_mm_cmpeq_epi16(ac, zero)) == 0xFFFF) return kOnlyDc;
    const int columns = _mm_movemask_epi8(_mm_cmpeq_epi16(_mm_or_si128(below0, row0), zero));
    const bool rightZero = (columns & 0xFF00) == 0xFF00;
    const bool bottomZero = _mm_movemask_epi8(_mm_cmpeq_epi16(bottom, zero)) == 0xFFFF;
    return (rightZero ? 1 : 0) | (bottomZero ? 2 : 0);
}
#endif

}  // namespace

// Both passes turn a unit with only its DC term into that term 64 times, in
// either width, so such a unit is one range-limited sample.
void decoder_fun::IDCT_transform(const int16_t* coef, uint8_t* out, int slot) const {
    const float* q = QT[slot & (kQuantSlots - 1)];
    const uint8_t* rangeLimit = tables_.rlimit_table + kRangeLimitZero;
#if defined(__SSE2__)
    if (simd_paths::Enabled()) {
        using Variant = void (*)(const int16_t*, const float*, const uint8_t*, uint8_t*);
        // One indirect call instead of a chain of branches on the parts.
        static constexpr Variant kVariants[4] = {IdctSse2<false, false>, IdctSse2<true, false>,
                                                 IdctSse2<false, true>, IdctSse2<true, true>};
        const int parts = ZeroParts(coef);
        if (parts == kOnlyDc) {
            const int32_t dc = static_cast<int32_t>(static_cast<float>(coef[0]) * q[0]);
            const __m128i sample = _mm_set1_epi8(static_cast<char>(rangeLimit[128 + ((dc >> 3) & 0x3FF)]));
            for (int i = 0; i < 64; i += 16) _mm_storeu_si128(reinterpret_cast<__m128i*>(out + i), sample);
            return;
        }
#if defined(MOVANI_SIMD_AVX2)
        if (simd_paths::Current() == simd_paths::Level::kAvx2) {
            decoder_fun_avx2::Idct(coef, q, (parts & 1) != 0, (parts & 2) != 0, out);
            return;
        }
#endif
        kVariants[parts](coef, q, rangeLimit, out);
        return;
    }
#endif
    IdctPortable(coef, q, rangeLimit, out);
}

uint8_t decoder_fun::get_limittable(int i) const {
    if (i < -kRangeLimitZero) return 0;
    if (i >= static_cast<int>(sizeof(tables_.rlimit_table)) - kRangeLimitZero) return 255;
    return tables_.rlimit_table[kRangeLimitZero + i];
}
