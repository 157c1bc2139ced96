// JPEG toolkit of the older ASPEED video stream: entropy decoding of one data
// unit with the standard tables, dequantisation with floating-point slots,
// the fast integer inverse DCT, and the colour and range-limit tables that
// the macroblock converter reads.
#pragma once
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <span>

#include "decoder/SimdPaths.h"

// Prefixes of this many bits are resolved with one table look-up. Eleven
// rather than ten: more codes with their extra bits fit at the fine levels,
// and the two AC pair tables (16 KiB each) still fit the first-level cache;
// twelve was slower than either.
inline constexpr int kHuffmanLookupBits = 11;

// What one look-up of kHuffmanLookupBits stream bits gives (Huffman_table::fast):
//   bit 31 clear: the code and its extra bits both lie within the prefix:
//     bits 0-7 the bits to take, bits 8-23 the value (the extended
//     coefficient or DC difference), bits 24-30 (AC only) the zigzag step past the
//     stored coefficient (run + 1; 65 for an end of block, which stores 0 on
//     the last coefficient, past every position written);
//   bit 31 set: the general path: bits 0-7 the code length, or 0 when no
//     code of up to kHuffmanLookupBits bits begins there; bits 8-15 the symbol.
inline constexpr uint32_t kFastGeneral = 1u << 31;
inline constexpr uint32_t kFastLengthMask = 0xFF;
inline constexpr int kFastValueShift = 8;
inline constexpr int kFastStepShift = 24;
inline constexpr uint32_t kEndOfBlockStep = 65;

// Two AC symbols from one look-up (JpegFixedTables::acPair): the first as a
// whole entry above, and the one after it when that too lies whole within
// the same prefix. Bit 63 set: the first is not whole, and the low 32 bits
// are its `fast` entry.
//   bits 0-7 the bits both take, bits 8-15 the bits the first takes,
//   bits 16-31 and 32-47 their values, bits 48-54 and 55-61 their steps.
// Without a second symbol its step is 0, its length 0 and its value the
// first one's, so that storing it again changes nothing.
inline constexpr uint64_t kPairGeneral = uint64_t{1} << 63;
inline constexpr int kPairFirstLengthShift = 8;
inline constexpr int kPairValue1Shift = 16;
inline constexpr int kPairValue2Shift = 32;
inline constexpr int kPairStep1Shift = 48;
inline constexpr int kPairStep2Shift = 55;
inline constexpr uint64_t kPairStepMask = 0x7F;

// Canonical Huffman table (T.81 Annex C), decoded with the smallest and
// largest code of each length (Annex F.2.2.3); `fast` holds what that rule
// and the EXTEND rule give for every prefix of kHuffmanLookupBits bits.
struct Huffman_table {
    uint8_t length[17] = {};       // number of codes of each length 1..16
    uint16_t firstCode[17] = {};   // 0xFFFF when there is no code of that length
    uint16_t lastCode[17] = {};    // 0 when there is none, so no value matches
    uint8_t values[17][256] = {};  // [L][j]: symbol of the j-th code of length L
    uint8_t minLength = 17;        // shortest length with a code; shorter ones never match
    uint32_t fast[1 << kHuffmanLookupBits] = {};
};

// Tables shared by every decoder of the process; built once, never changed.
struct JpegFixedTables {
    Huffman_table HTDC[4];  // 0 luminance, 1 chrominance; 2 and 3 unused
    Huffman_table HTAC[4];
    uint64_t acPair[2][1 << kHuffmanLookupBits];  // of HTAC[0] and HTAC[1]
    // Zigzag position to natural position; 64 entries more of 63 for a run
    // or an end of block that steps past the block.
    uint8_t naturalOrder[128];
    int32_t m_Y[256];
    int32_t m_CbToB[256];
    int32_t m_CbToG[256];  // 16.16 fixed point, rounding term included
    int32_t m_CrToG[256];  // 16.16 fixed point
    int32_t m_CrToR[256];
    // The sample range-limit table, addressed from byte kRangeLimitZero.
    uint8_t rlimit_table[1408];
};
inline constexpr int kRangeLimitZero = 256;

// The shared tables; the first call builds them (thread-safe).
const JpegFixedTables& init_jpg_table();

// Inverse-DCT scale factors: 1, then cos(k*pi/16) * sqrt(2).
inline constexpr float kIdctScale[8] = {1.0f,       1.3870399f, 1.306563f, 1.1758755f,
                                        1.0f,       0.78569496f, 0.5411961f, 0.27589938f};

// Magnitude of the dequantised inputs below which no product or sum of the
// two passes of the inverse DCT leaves 32 bits: the passes grow a value by
// less than 39 times and multiply by at most 473 * 4 before the shift, so
// 2^14 * 39 * 1892 < 2^31. Below it 32-bit arithmetic gives exactly the
// 64-bit results; above it, only in damaged streams, the transform runs in
// 64 bits.
inline constexpr int32_t kNarrowInputLimit = 1 << 14;

// The second half of the transform on dequantised inputs `d`, in 64-bit
// arithmetic: the vector forms' path for inputs of kNarrowInputLimit or more.
void IdctDequantisedWide(const int32_t* d, const uint8_t* rangeLimit, uint8_t* out);

inline constexpr int kQuantSlots = 4;
inline constexpr int kQuantLevelsUsed = 8;  // three bits of level per slot pair
inline constexpr int kQuantScaleDefault = 16;

class decoder_fun {
public:
    decoder_fun();

    // Chrominance-group flag (1: chrominance slots take the luminance base
    // table), level of slots 0/1, level of slots 2/3, then the four scales.
    void set_QuantLevel(int chromaFromLuma, int levelA, int levelB, int scale0, int scale1, int scale2,
                        int scale3);
    // Rebuilds the four quantisation slots from the parameters above.
    void init_JPG_decoding();

    // The bit reader over the stream words. Words past the end of `stream`
    // read as zero: the reader never touches memory it was not given, and the
    // caller sees the overrun in consumedBits() > availableBits().
    // `codebuf` shows the next 32 bits, `newbuf` the `newbits` (1..32) bits
    // after them, and `index` is the next word to load.
    void Set_bufferCondiction(uint32_t codebuf, uint32_t newbuf, int newbits, std::span<const uint8_t> stream,
                              size_t index);
    // Starts the reader on word 0 of `stream`.
    void start(std::span<const uint8_t> stream);
    uint32_t get_codebuf() const { return static_cast<uint32_t>(acc_ >> 32); }
    uint32_t get_newbuf() const { return static_cast<uint32_t>(acc_); }
    int get_newbits() const { return avail_ - 32; }
    const uint8_t* get_Buffer() const { return stream_.data(); }
    size_t get_index() const { return next_; }
    uint64_t consumedBits() const { return uint64_t{32} * next_ - static_cast<uint64_t>(avail_); }
    uint64_t availableBits() const { return uint64_t{32} * wordCount_; }

    uint32_t peek(int k) const { return static_cast<uint32_t>(acc_ >> (64 - k)); }  // 1 <= k <= 32
    // Drops k bits, 1 <= k <= 32; the window always shows the next 32 bits.
    void skip(int k) {
        acc_ <<= k;
        avail_ -= k;
        Refill(acc_, avail_, next_);
    }
    // The next k bits with the JPEG EXTEND rule (T.81 F.12), 1 <= k <= 18.
    int32_t get(int k) {
        int32_t v = static_cast<int32_t>(peek(k));
        if (v < (int32_t{1} << (k - 1))) v += extend_[k];
        skip(k);
        return v;
    }

    // Decodes one data unit into the coefficient store (natural order).
    void process_Huffman_data_unit(int dcTable, int acTable, int16_t& predictor);
    // The six data units of a macroblock as above, each inverse-transformed
    // into its 64 samples: Y0..Y3 with the luminance tables, predictor[0] and
    // slot lumaSlot, then Cb and Cr with the chrominance tables, predictor[1]
    // and [2] and slot lumaSlot + 1. The coefficient store ends with Cr's.
    void decodeMacroblock(int lumaSlot, int16_t predictor[3], uint8_t* samples);
    const int16_t* get_DCT() const { return coef_; }

    // Dequantises with `slot` and inverse-transforms 64 coefficients into 64 samples.
    void IDCT_transform(const int16_t* coef, uint8_t* out, int slot) const;
    // The same for two units of one slot, at once where the level allows.
    void IDCT_transformPair(const int16_t* c0, const int16_t* c1, uint8_t* out0, uint8_t* out1, int slot) const;
    // Chooses the inverse DCT of a vector level this processor has (as
    // simd_paths::Current() gives one); the constructor takes the level in
    // force, and ast_jpeg sets it again at the start of every frame.
    void setLevel(simd_paths::Level level);

    const float* quantSlot(int slot) const { return QT[slot]; }

    int32_t get_Y(int i) const { return tables_.m_Y[i]; }
    int32_t get_CbtoB(int i) const { return tables_.m_CbToB[i]; }
    int32_t get_CbtoG(int i) const { return tables_.m_CbToG[i]; }
    int32_t get_CrtoG(int i) const { return tables_.m_CrToG[i]; }
    int32_t get_CrtoR(int i) const { return tables_.m_CrToR[i]; }
    // An entry of the range-limit table; indices outside it clamp to 0..255.
    uint8_t get_limittable(int i) const;

    // The integer quantiser of a slot: (q * 16) / scale, limited to 1..255.
    static int ScaledQuant(int q, int scale);

private:
    void load_quant_table();
    void load_quant_tableCb();
    void load_advance_quant_table();
    void load_advance_quant_tableCb();
    void loadSlot(int slot, const uint8_t* base, int scale);
    // The tables as constants, so that their addresses are too.
    template <int kDcTable, int kAcTable>
    [[gnu::always_inline]] inline void dataUnit(int16_t* coef, int16_t& predictor, uint64_t& acc, int& avail,
                                                size_t& next);
    uint32_t word(size_t i) const { return WordAt(stream_.data(), wordCount_, i); }
    // Word i of `count` little-endian words; 0 past them.
    [[gnu::always_inline]] static uint32_t WordAt(const uint8_t* words, size_t count, size_t i) {
        if (i >= count) return 0;
        const uint8_t* p = words + i * 4;
        return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 | static_cast<uint32_t>(p[2]) << 16 |
               static_cast<uint32_t>(p[3]) << 24;
    }
    // Loads the next word behind the bits left when 32 or fewer are, so that
    // 33 to 64 are (any bits below them are ORed with it, as they always were).
    // Branch-free: the word is fetched either way and kept only when needed.
    [[gnu::always_inline]] static void Refill(uint64_t& acc, int& avail, size_t& next, const uint8_t* words,
                                              size_t count) {
        const uint64_t w = WordAt(words, count, next);
        const uint32_t need = avail <= 32;
        acc |= (w << ((32 - avail) & 63)) & (0 - uint64_t{need});
        next += need;
        avail += static_cast<int>(need << 5);
    }
    // The same inside a data unit, without the shift and mask of the word
    // on the window's chain: the next two words go below the bits left
    // whether or not they are needed, and only a word that fits whole is
    // counted, so one half taken is taken again, the same bits, next time.
    // The bits below `avail` are then stream bits rather than zeros, which
    // ClearBelow puts right before the window leaves the reader's locals.
    [[gnu::always_inline]] static void RefillAhead(uint64_t& acc, int& avail, size_t& next, const uint8_t* words,
                                                   size_t count) {
        uint64_t two;
        if (next + 2 <= count && std::endian::native == std::endian::little) [[likely]] {
            std::memcpy(&two, words + next * 4, sizeof two);
            two = std::rotl(two, 32);
        } else {
            two = uint64_t{WordAt(words, count, next)} << 32 | WordAt(words, count, next + 1);
        }
        // avail is 0 after three whole look-ups, 64 after a refill with none.
        acc |= avail < 64 ? two >> (avail & 63) : 0;
        const int n = (64 - avail) >> 5;
        next += static_cast<size_t>(n);
        avail += n * 32;
    }
    [[gnu::always_inline]] static void ClearBelow(uint64_t& acc, int avail) { acc &= ~uint64_t{0} << (64 - avail); }
    void Refill(uint64_t& acc, int& avail, size_t& next) const {
        Refill(acc, avail, next, stream_.data(), wordCount_);
    }

    const JpegFixedTables& tables_;
    void (*idct_)(const int16_t* coef, const float* q, const uint8_t* rangeLimit, uint8_t* out) = nullptr;
    // Two units at once, where the level has that form; else null.
    void (*idctPair_)(const int16_t* c0, const int16_t* c1, const float* q, const uint8_t* rangeLimit, uint8_t* out0,
                      uint8_t* out1) = nullptr;

    int chromaFromLuma_ = 0;
    int levelA_ = 0;
    int levelB_ = 0;
    int scale_[kQuantSlots] = {kQuantScaleDefault, kQuantScaleDefault, kQuantScaleDefault, kQuantScaleDefault};
    float QT[kQuantSlots][64] = {};

    // The stream bits not yet taken, from bit 63 down; avail_ of them are
    // loaded (33..64 between calls).
    uint64_t acc_ = 0;
    int avail_ = 64;
    std::span<const uint8_t> stream_;
    size_t wordCount_ = 0;
    size_t next_ = 2;

    int32_t extend_[19];
    int16_t coef_[64] = {};
    // The first unit of a pair transformed at once.
    int16_t pairCoef_[64] = {};
};
