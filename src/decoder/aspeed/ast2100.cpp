// AST2100 frame decoder.
//
// A frame is a 4-byte header and a stream of 32-bit little-endian words read
// from their most significant bit. The stream is a sequence of blocks, each
// starting with a 4-bit code: JPEG macroblocks (baseline Huffman coding with
// the Annex K tables, the decoder's own quantisation levels), VQ blocks of one
// to four colours from a small cache, and the end code. Blocks the engine did
// not re-encode are absent; a code with the position flag moves the cursor.
//
// The bit reader keeps a 64-bit window in locals for the duration of one block
// and refills it a whole word at a time; one refill covers any Huffman code
// with its extra bits (at most 16 + 15), so the inner loops never test bits.
// Stream words past the payload read as zero words; the block budget bounds a
// stream that never reaches the end code.
//
// Coefficients are stored dequantised as they are decoded, into a unit that
// the inverse DCT (ast2100_idct) leaves zero again as it reads it. A
// macroblock of DC-only units with one luminance value is flat: its pixel is
// converted once and filled.
//
// The vector forms of the inverse DCT and the colour conversion are chosen
// once per frame, from the level in force when it starts.
#include "decoder/aspeed/ast2100.h"

#include <algorithm>
#include <bit>
#include <cstring>

#include "decoder/SimdPaths.h"
#include "decoder/aspeed/ast2100_colour.h"
#include "decoder/aspeed/ast2100_idct.h"
#include "decoder/aspeed/ast2100_tables.h"
#include "decoder/aspeed/jpeg_tables.h"

#define AST_INLINE [[gnu::always_inline]] inline

namespace fmt = ast2100_format;
namespace tables = ast2100_tables;

namespace {

// -(2^s - 1): added to a value whose top bit is clear (T.81 F.12 EXTEND).
constexpr int32_t kExtend[16] = {0,     -1,    -3,     -7,     -15,    -31,    -63,     -127,
                                 -255,  -511,  -1023,  -2047,  -4095,  -8191,  -16383,  -32767};

// Where more than one AC code in kMissShare had a coefficient that wideCoef
// does not hold, the next macroblock takes the computed extra bits
// (DecodeUnitWide). The share is of the last few macroblocks, each weighing
// 1 - 1 / kMissMemory of the one after it: by one macroblock alone, the
// levels where both kinds of code are common (desktops at 6) switched
// forms every few macroblocks and spent more on that than either form
// would have.
constexpr int kMissShare = 12;
constexpr int kMissMemory = 4;

// The most payload one JPEG macroblock can take, whatever the stream: six
// units of at most 65 codes (DC, at most 63 AC, EOB) of at most 16 bits, each
// with at most 16 extra bits, and what the refill ahead reads past the
// window: two words beyond its at most 63 bits.
constexpr size_t kMacroblockBound = 6 * 65 * (16 + 16) / 8 + 16;

// What a 4-bit block code asks for (the VQ kinds last).
enum class Kind : uint8_t { kInvalid, kEnd, kJpeg, kJpegLevel0, kVq1, kVq2, kVq4 };
constexpr Kind kKinds[16] = {
    Kind::kJpeg,    Kind::kInvalid, Kind::kInvalid, Kind::kInvalid,  // 0-3
    Kind::kJpegLevel0, Kind::kVq1,  Kind::kVq2,     Kind::kVq4,      // 4-7
    Kind::kJpeg,    Kind::kEnd,     Kind::kInvalid, Kind::kInvalid,  // 8-11
    Kind::kJpegLevel0, Kind::kVq1,  Kind::kVq2,     Kind::kVq4,      // 12-15
};

}  // namespace

// The stream window: `acc` holds the next `nbits` bits left-aligned; after
// Fill() there are at least 32, and the top 32 are what the format calls
// codebuf.
struct ast2100::BitStream {
    uint64_t acc = 0;
    int nbits = 0;
    const uint8_t* words = nullptr;
    size_t pos = 0;
    size_t len = 0;

    AST_INLINE uint32_t LoadWord() {
        uint8_t b[4] = {0, 0, 0, 0};
        if (pos < len) {
            if (len - pos >= 4) {
                std::memcpy(b, words + pos, 4);
            } else {
                std::memcpy(b, words + pos, len - pos);
            }
        }
        pos += 4;
        return LittleWord(b);
    }
    AST_INLINE static uint32_t LittleWord(const uint8_t* b) {
        return static_cast<uint32_t>(b[0]) | static_cast<uint32_t>(b[1]) << 8 | static_cast<uint32_t>(b[2]) << 16 |
               static_cast<uint32_t>(b[3]) << 24;
    }
    AST_INLINE void Fill() {
        if (nbits < 32) {
            acc |= static_cast<uint64_t>(LoadWord()) << (32 - nbits);
            nbits += 32;
        }
    }
    AST_INLINE uint32_t Codebuf() const { return static_cast<uint32_t>(acc >> 32); }
    // Every bit of the payload has been taken; only made-up zeros follow.
    AST_INLINE bool Exhausted() const { return pos * 8 - static_cast<size_t>(nbits) >= len * 8; }
    AST_INLINE void Skip(int k) {
        acc <<= k;
        nbits -= k;
    }
};

struct ast2100::Frame {
    bool is420;
    uint32_t block;    // B
    uint32_t stride;   // W' in pixels
    uint32_t columns;
    uint32_t rows;
};

namespace {

// Symbol of the Huffman code at the top of the window, and its length.
AST_INLINE uint32_t DecodeSymbol(uint64_t acc, const tables::HuffmanTable& t, int& length) {
    uint16_t e = t.fast[acc >> (64 - tables::HuffmanTable::kFastBits)];
    if (e == 0) e = t.LengthSymbol(static_cast<uint32_t>(acc >> 48));
    length = e >> 8;
    return e & 0xFF;
}

// Tops the window up to at least 32 bits. kUnchecked: the caller has made
// sure that the payload holds the next two words, so they are loaded without
// the checks, and without a branch: the two words go below the window's bits
// whether or not they are needed, and only the words that fit whole are
// counted, so a word half taken is taken again, the same bits, next time.
// All 64 bits of the window are then stream bits, counted or not.
// Whether a refill is due follows the code lengths, which no predictor
// knows; the branch cost desktops at the fine levels 5-9% of their decode.
template <bool kUnchecked>
AST_INLINE void Refill(uint64_t& acc, int& nbits, ast2100::BitStream& bs) {
    if constexpr (kUnchecked) {
        const uint8_t* at = bs.words + bs.pos;
        uint64_t two;
        if constexpr (std::endian::native == std::endian::little) {
            std::memcpy(&two, at, sizeof two);
            two = std::rotl(two, 32);
        } else {
            two = uint64_t{ast2100::BitStream::LittleWord(at)} << 32 | ast2100::BitStream::LittleWord(at + 4);
        }
        // nbits is at most 63 here: each refill leaves at most 63.
        acc |= two >> nbits;
        const int words = (63 - nbits) >> 5;
        bs.pos += static_cast<size_t>(words) * 4;
        nbits += words * 32;
    } else if (nbits < 32) {
        acc |= static_cast<uint64_t>(bs.LoadWord()) << (32 - nbits);
        nbits += 32;
    }
}

// Around each code's first look-up. Checked, the refill comes first.
// Unchecked, it comes after the look-up has been asked for: its OR then runs
// beside the look-up instead of between the last code's shift and this
// look-up, where every code waited for it. The look-up needs only the first
// kWideBits bits, and they are there: the unchecked refill makes all 64 bits
// of the window stream bits, counted or not, and a code takes at most 31;
// a macroblock's first look-up has the 32 that the block loop's Fill left.
template <bool kUnchecked>
AST_INLINE void BeforeLookUp(uint64_t& acc, int& nbits, ast2100::BitStream& bs) {
    if constexpr (!kUnchecked) Refill<false>(acc, nbits, bs);
}
template <bool kUnchecked>
AST_INLINE void AfterLookUp(uint64_t& acc, int& nbits, ast2100::BitStream& bs) {
    if constexpr (kUnchecked) Refill<true>(acc, nbits, bs);
}

// The next s bits (1..15) as a signed coefficient.
AST_INLINE int32_t Extend(uint64_t acc, int s) {
    const uint32_t v = static_cast<uint32_t>(acc >> (64 - s));
    return static_cast<int32_t>(v) + (((v >> (s - 1)) & 1) ? 0 : kExtend[s]);
}

// One data unit: DC difference, then AC run/size pairs, stored dequantised
// (`mult` in zigzag order) into a zeroed `coef`; returns how many
// coefficients were stored (1: the DC term only).
// kBits: the width of the first look-up, kWideBits on the vector paths,
// kFastBits (the table the decoder had first) on the portable one, so that
// simd_paths_test compares the two on every stream it has.
// kUnchecked: the caller has made sure that the payload holds the largest
// macroblock from here, so the refills load words without bounds checks.
// `misses` counts the AC codes that the first look-up did not resolve.
template <int kBits, bool kUnchecked>
AST_INLINE int DecodeUnit(uint64_t& acc, int& nbits, ast2100::BitStream& bs, const tables::HuffmanTable& dc,
                          const tables::HuffmanTable& ac, int16_t& predictor, const int64_t* mult, int32_t* coef,
                          int& misses) {
    const uint8_t* natural = jpeg_tables::kNaturalOrder;
    auto before = [&] { BeforeLookUp<kUnchecked>(acc, nbits, bs); };
    auto after = [&] { AfterLookUp<kUnchecked>(acc, nbits, bs); };

    namespace fc = tables::FastCoef;
    static_assert(kBits == tables::HuffmanTable::kWideBits || kBits == tables::HuffmanTable::kFastBits);
    constexpr int kFastShift = 64 - kBits;
    const uint32_t* dcFirst = kBits == tables::HuffmanTable::kWideBits ? dc.wideCoef : dc.fastCoef;
    const uint32_t* acFirst = kBits == tables::HuffmanTable::kWideBits ? ac.wideCoef : ac.fastCoef;
    int length;
    before();
    const uint32_t de = dcFirst[acc >> kFastShift];
    after();
    if (de != 0) {
        acc <<= fc::Length(de);
        nbits -= fc::Length(de);
        predictor = static_cast<int16_t>(predictor + fc::Value(de));
    } else {
        const int size = static_cast<int>(DecodeSymbol(acc, dc, length));
        acc <<= length;
        nbits -= length;
        if (size != 0) {
            const int32_t diff = Extend(acc, size);
            acc <<= size;
            nbits -= size;
            predictor = static_cast<int16_t>(predictor + diff);
        }
    }
    coef[0] = static_cast<int32_t>((static_cast<int64_t>(predictor) * mult[0]) >> 16);
    int n = 1;

    for (int k = 1;;) {
        before();
        const uint32_t e = acFirst[acc >> kFastShift];
        after();
        if (e != 0) {
            // Code and extra bits in one look-up. Its coefficient is stored
            // here rather than at a tail shared with the path below: the
            // shared tail costs 4% more instructions per frame.
            acc <<= fc::Length(e);
            nbits -= fc::Length(e);
            const uint32_t kind = fc::Kind(e);
            if (kind == fc::kValue) {
                k += fc::Run(e);
                coef[natural[k]] = static_cast<int32_t>((static_cast<int64_t>(fc::Value(e)) * mult[k]) >> 16);
                ++n;
                if (++k > 63) break;
                continue;
            }
            if (kind == fc::kEndOfBlock) break;
            k += 16;
            if (k > 63) break;
            continue;
        }
        ++misses;
        const uint32_t symbol = DecodeSymbol(acc, ac, length);
        acc <<= length;
        nbits -= length;
        const int run = static_cast<int>(symbol >> 4);
        const int s = static_cast<int>(symbol & 15);
        if (s == 0) {
            if (run != 15) break;
            k += 16;
            if (k > 63) break;
            continue;
        }
        const int32_t v = Extend(acc, s);
        acc <<= s;
        nbits -= s;
        k += run;
        coef[natural[k]] = static_cast<int32_t>((static_cast<int64_t>(v) * mult[k]) >> 16);
        ++n;
        if (++k > 63) break;
    }
    return n;
}

// The other form of DecodeUnit on the vector paths: one look-up of kWideBits
// bits per code gives how many bits the code and its extra bits take, and
// the extra bits are taken from the window by arithmetic, so every code of
// up to kWideBits bits takes the same path whatever its coefficient; only
// longer codes look their length up in LengthSymbol. More work than the
// ready coefficient of wideCoef, but no branch that goes either way where
// coefficients that fit and coefficients that do not mix, as in desktops at
// the fine levels. `misses` counts the codes whose coefficient wideCoef would
// not have had.
template <bool kUnchecked>
AST_INLINE int DecodeUnitWide(uint64_t& acc, int& nbits, ast2100::BitStream& bs, const tables::HuffmanTable& dc,
                              const tables::HuffmanTable& ac, int16_t& predictor, const int64_t* mult, int32_t* coef,
                              int& misses) {
    namespace ce = tables::CodeEntry;
    constexpr int kShift = 64 - tables::HuffmanTable::kWideBits;
    const uint8_t* natural = jpeg_tables::kNaturalOrder;
    auto before = [&] { BeforeLookUp<kUnchecked>(acc, nbits, bs); };
    auto after = [&] { AfterLookUp<kUnchecked>(acc, nbits, bs); };
    // The entry's coefficient, taken with its code: its extra bits with
    // EXTEND (T.81 F.12); none give 0.
    auto take = [&](uint32_t e) {
        const int bits = ce::Bits(e);
        const int size = ce::Size(e);
        const int32_t v = static_cast<int32_t>(static_cast<uint32_t>(acc >> (64 - bits)) & ((1u << size) - 1));
        acc <<= bits;
        nbits -= bits;
        const int32_t half = (1 << size) >> 1;
        return v + (((v - half) >> 31) & static_cast<int32_t>((~0u << size) + 1));
    };

    before();
    const uint32_t de = dc.code[acc >> kShift];
    after();
    predictor = static_cast<int16_t>(predictor + take(de));
    coef[0] = static_cast<int32_t>((static_cast<int64_t>(predictor) * mult[0]) >> 16);
    int n = 1;

    for (int k = 1;;) {
        before();
        uint32_t e = ac.code[acc >> kShift];
        after();
        if (e & ce::kLongCode) [[unlikely]] {
            const uint16_t ls = ac.LongLengthSymbol(e, static_cast<uint32_t>(acc >> 48));
            e = ce::Make(ls >> 8, ls & 0xFF, true);
        }
        misses += ce::Bits(e) > tables::HuffmanTable::kWideBits;
        if (e & ce::kEnd) {
            acc <<= ce::Bits(e);
            nbits -= ce::Bits(e);
            break;
        }
        const int run = ce::Run(e);
        n += ce::Size(e) != 0;
        const int32_t v = take(e);
        k += run;
        coef[natural[k]] = static_cast<int32_t>((static_cast<int64_t>(v) * mult[k]) >> 16);
        if (++k > 63) break;
    }
    return n;
}

}  // namespace

ast2100::ast2100(const unsigned char* payload, FrameBuffer frame) : ASTDecode(payload, frame) {
    std::memset(coef_, 0, sizeof coef_);
    // Build the process-wide tables now rather than inside the first frame.
    tables::Huffman();
    tables::Quant();
    tables::RangeLimit();
    tables::Colour();
    VQ_Initialize();
}

// A level above 11 has no base table; it takes the level-0 table, which is
// also what any later frame would reuse, since level 0 is the last table
// chosen whenever the slots are built.
void ast2100::init_JPG_decoding(int lumaLevel, int chromaLevel) {
    const tables::QuantSet& q = tables::Quant();
    const int luma = lumaLevel > fmt::kMaxLevel ? 0 : lumaLevel;
    const int chroma = chromaLevel > fmt::kMaxLevel ? 0 : chromaLevel;
    quant_[0] = q.zigzag[0][luma];
    quant_[1] = q.zigzag[1][chroma];
    quant_[2] = q.zigzag[0][0];
    quant_[3] = q.zigzag[1][0];
    quantLumaLevel_ = lumaLevel;
}

void ast2100::VQ_Initialize() {
    for (int i = 0; i < 4; ++i) {
        cache_.colours[i] = fmt::kInitialVqColours[i];
        cache_.slots[i] = static_cast<uint8_t>(i);
    }
    cache_.bitsPerPixel = 0;
}

int ast2100::decode(ASTDecodeInfo& info, UpdateBlocks_t& updates, uint32_t payloadLength) {
    info.decoderId = fmt::kDecoderId;
    if (payload_ == nullptr) payloadLength = 0;
    // Header bytes past the payload read as zero, like missing stream words.
    uint8_t header[fmt::kHeaderSize] = {0, 0, 0, 0};
    if (payloadLength > 0) std::memcpy(header, payload_, std::min<size_t>(payloadLength, fmt::kHeaderSize));
    info.lumaLevel = header[0];
    info.chromaLevel = header[1];
    info.mode = header[2] << 8 | header[3];

    const bool known = info.mode == fmt::kMode420 || info.mode == fmt::kMode444;
    if (known) sampling_ = info.mode;
    // A first frame that names no sampling has nothing to fall back on: it
    // is not decoded at all, rather than guessed.
    if (sampling_ == 0) return 0;

    if (known || info.lumaLevel != quantLumaLevel_) init_JPG_decoding(info.lumaLevel, info.chromaLevel);
    predictor_[0] = predictor_[1] = predictor_[2] = 0;
    const simd_paths::Level level = simd_paths::Current();
    vectorPaths_ = level != simd_paths::Level::kPortable;
    missBalance_ = 0;
    idctAndClear_ = ast2100_idct::KernelFor(level);
    idctPairAndClear_ = ast2100_idct::PairKernelFor(level);
    convert_ = ast2100_colour::KernelFor(level);
    VQ_Initialize();

    Frame f{};
    f.is420 = sampling_ == fmt::kMode420;
    f.block = f.is420 ? fmt::kBlock420 : fmt::kBlock444;
    const uint32_t width = static_cast<uint16_t>(info.width);
    const uint32_t height = static_cast<uint16_t>(info.height);
    f.stride = (width + f.block - 1) / f.block * f.block;
    const uint32_t paddedHeight = (height + f.block - 1) / f.block * f.block;
    f.columns = f.stride / f.block;
    f.rows = paddedHeight / f.block;

    BitStream bs;
    bs.len = payloadLength > fmt::kHeaderSize ? payloadLength - fmt::kHeaderSize : 0;
    bs.words = bs.len > 0 ? payload_ + fmt::kHeaderSize : nullptr;
    bs.Fill();
    return DecodeBlocks(bs, f, updates);
}

int ast2100::DecodeBlocks(BitStream& bs, const Frame& f, UpdateBlocks_t& updates) {
    const uint64_t blocks = static_cast<uint64_t>(f.stride) * (f.rows * f.block) / 64;
    const uint64_t budget = std::max<uint64_t>(blocks, fmt::kMinBlockBudget);
    const uint16_t b = static_cast<uint16_t>(f.block);
    uint32_t column = 0;
    uint32_t row = 0;
    for (uint64_t n = 0;;) {
        // A block that would begin past the payload is made of nothing; with
        // a hostile frame size the budget alone would allow millions of them.
        if (bs.Exhausted()) return 0;
        bs.Fill();
        const uint32_t codebuf = bs.Codebuf();
        const uint32_t code = codebuf >> 28;
        const Kind kind = kKinds[code];
        if (kind == Kind::kEnd) return 1;
        if (kind == Kind::kInvalid) return 0;
        if (code & fmt::code::kPositionFlag) {
            column = (codebuf >> 20) & 0xFF;
            row = (codebuf >> 12) & 0xFF;
            bs.Skip(fmt::kPositionedHeaderBits);
        } else {
            bs.Skip(fmt::kCodeBits);
        }

        // A position outside the frame is still decoded, so that the stream
        // stays in step, but it is neither drawn nor listed.
        const bool inside = column < f.columns && row < f.rows;
        bool flat = false;
        switch (kind) {
            case Kind::kJpeg:
                flat = Decompress(bs, f, 0);
                break;
            case Kind::kJpegLevel0:
                flat = Decompress(bs, f, 2);
                break;
            case Kind::kVq1:
                VQ_Decompress(bs, 1);
                break;
            case Kind::kVq2:
                VQ_Decompress(bs, 2);
                break;
            default:
                VQ_Decompress(bs, 4);
                break;
        }
        if (inside) {
            if (flat && vectorPaths_) {
                // Every pixel has the same samples: converted once.
                const int chroma = f.is420 ? 4 * 64 : 64;
                ast2100_colour::FillBlock(f.block, samples_[0], samples_[chroma], samples_[chroma + 64], frame_,
                                          static_cast<size_t>(column) * f.block, static_cast<size_t>(row) * f.block,
                                          f.stride);
            } else if (f.is420 && kind >= Kind::kVq1) {
                YUVToRGB(f, column, row, nullptr);
            } else {
                YUVToRGB(f, column, row, samples_);
            }
            AppendUpdate(updates, {static_cast<uint16_t>(column), static_cast<uint16_t>(row), b, b});
        }

        if (++column >= f.columns) {
            column = 0;
            if (++row >= f.rows) row = 0;
        }
        if (++n > budget) return 0;
    }
}

bool ast2100::Decompress(BitStream& bs, const Frame& f, int baseSlot) {
    constexpr int kFast = tables::HuffmanTable::kFastBits;
    constexpr int kWide = tables::HuffmanTable::kWideBits;
    if (!vectorPaths_) return DecompressUnits<kFast, false, false>(bs, f, baseSlot);
    // Checked once per macroblock, as a fast JPEG decoder does per MCU; the
    // checked refills only near the payload's end.
    const bool unchecked = bs.pos <= bs.len && bs.len - bs.pos >= kMacroblockBound;
    // The computed extra bits while the balance calls for them (kMissShare).
    if (missBalance_ > 0) {
        return unchecked ? DecompressUnits<kWide, true, true>(bs, f, baseSlot)
                         : DecompressUnits<kWide, false, true>(bs, f, baseSlot);
    }
    return unchecked ? DecompressUnits<kWide, true, false>(bs, f, baseSlot)
                     : DecompressUnits<kWide, false, false>(bs, f, baseSlot);
}

template <int kBits, bool kUnchecked, bool kComputedExtra>
bool ast2100::DecompressUnits(BitStream& bs, const Frame& f, int baseSlot) {
    const tables::HuffmanSet& huff = tables::Huffman();
    // The stream's words and position in a local copy, so that they stay in
    // registers rather than being reloaded after every coefficient store.
    BitStream local = bs;
    const int units = f.is420 ? 6 : 3;
    const uint8_t* limit = tables::RangeLimit() + 128;
    bool flat = true;
    int misses = 0;
    int coefficients = 0;
    // A unit waiting for a second to be transformed with, or -1.
    int waiting = -1;
    for (int u = 0; u < units; ++u) {
        int32_t* const coef = idctPairAndClear_ != nullptr ? coef_[u] : coef_[0];
        const int component = u < units - 2 ? 0 : u - (units - 3);
        const int table = component == 0 ? 0 : 1;
        const int n = kComputedExtra
                          ? DecodeUnitWide<kUnchecked>(local.acc, local.nbits, local, huff.dc[table], huff.ac[table],
                                                       predictor_[component], quant_[baseSlot + table], coef, misses)
                          : DecodeUnit<kBits, kUnchecked>(local.acc, local.nbits, local, huff.dc[table], huff.ac[table],
                                                          predictor_[component], quant_[baseSlot + table], coef,
                                                          misses);
        coefficients += n;
        if (n == 1) {
            // DC only: the transform gives 64 equal samples.
            const uint8_t v = limit[(coef[0] >> 3) & 0x3FF];
            std::memset(samples_ + u * 64, v, 64);
            // (A unit 0 still waiting has made the macroblock not flat already.)
            if (u > 0 && u < units - 2 && v != samples_[0]) flat = false;
            coef[0] = 0;
        } else {
            flat = false;
            if (idctPairAndClear_ == nullptr) {
                idctAndClear_(coef, samples_ + u * 64);
            } else if (waiting < 0) {
                waiting = u;
            } else {
                idctPairAndClear_(coef_[waiting], samples_ + waiting * 64, coef, samples_ + u * 64);
                waiting = -1;
            }
        }
    }
    if (waiting >= 0) idctAndClear_(coef_[waiting], samples_ + waiting * 64);
    bs = local;
    // Scaled so that the decay's division keeps a macroblock's weight.
    missBalance_ += (misses * kMissShare - coefficients) * 16;
    missBalance_ -= missBalance_ / kMissMemory;
    return flat;
}

void ast2100::VQ_Decompress(BitStream& bs, int colourCount) {
    for (int i = 0; i < colourCount; ++i) {
        bs.Fill();
        const uint32_t codebuf = bs.Codebuf();
        const uint32_t index = (codebuf >> 29) & 3;
        cache_.slots[i] = static_cast<uint8_t>(index);
        if (codebuf >> 31) {
            cache_.colours[index] = (codebuf >> 5) & 0xFFFFFF;
            bs.Skip(fmt::kVqNewEntryBits);
        } else {
            bs.Skip(fmt::kVqEntryBits);
        }
    }
    cache_.bitsPerPixel = colourCount == 1 ? 0 : colourCount == 2 ? 1 : 2;

    uint32_t colour[4];
    for (int i = 0; i < 4; ++i) colour[i] = cache_.colours[cache_.slots[i & (colourCount - 1)]];
    uint32_t pixels[64];
    if (cache_.bitsPerPixel == 0) {
        for (uint32_t& p : pixels) p = colour[0];
    } else {
        const int bpp = cache_.bitsPerPixel;
        const int perFill = 32 / bpp;
        for (int p = 0; p < 64;) {
            bs.Fill();
            for (int j = 0; j < perFill && p < 64; ++j, ++p) {
                pixels[p] = colour[bs.acc >> (64 - bpp)];
                bs.Skip(bpp);
            }
        }
    }
    for (int p = 0; p < 64; ++p) {
        samples_[p] = static_cast<uint8_t>(pixels[p] >> 16);
        samples_[64 + p] = static_cast<uint8_t>(pixels[p] >> 8);
        samples_[128 + p] = static_cast<uint8_t>(pixels[p]);
    }
}

// `samples` null: the VQ block's 8x8 4:4:4 samples in a 4:2:0 frame, drawn
// with every sample covering 2x2 pixels so that the whole 16x16 macroblock
// the position names is repainted and a flat block stays flat.
void ast2100::YUVToRGB(const Frame& f, int column, int row, const uint8_t* samples) {
    const size_t x = static_cast<size_t>(column) * f.block;
    const size_t y = static_cast<size_t>(row) * f.block;
    using ast2100_colour::Layout;
    if (samples == nullptr) {
        ast2100_colour::ConvertBlock(convert_, Layout::kVqIn420, samples_, frame_, x, y, f.stride);
    } else {
        ast2100_colour::ConvertBlock(convert_, f.is420 ? Layout::k420 : Layout::k444, samples, frame_, x, y, f.stride);
    }
}
