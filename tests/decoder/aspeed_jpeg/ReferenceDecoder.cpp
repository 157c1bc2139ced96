/*
 * Decodes a frame step by step with plain arithmetic. Two big-endian header words give the
 * macroblock count and the four quantisation slots; the rest is a bit stream of little-endian
 * words. For each macroblock the reader yields a code, then six data units pass through Huffman
 * decoding, dequantisation and the inverse DCT before the pixels are coloured and written. The bit
 * reader, the three DC predictors and the current position carry over from one macroblock to the
 * next, so macroblocks have to be decoded in stream order, even those that are not drawn.
 */
#include "ReferenceDecoder.h"

#include <algorithm>
#include <cfloat>

#include "decoder/RMDecoder.h"
#include "decoder/aspeed/decoder_fun.h"
#include "decoder/aspeed/jpeg_tables.h"

namespace astjpeg_ref {
namespace {

// A product in single precision, also where float arithmetic is x87's
// extended one (32-bit x86): a store to a float rounds it.
float Single(float product) {
#if FLT_EVAL_METHOD != 0
    // volatile forces the store and the reload, so extra precision held in a register is dropped.
    volatile float rounded = product;
    return rounded;
#else
    return product;
#endif
}

// Indexed by code length 1 to 16; index 0 is unused. A code's symbol is found at its distance from
// the first code of its length.
struct Table {
    int32_t first[17];
    int32_t last[17];
    uint8_t values[17][256];
};

// Codes of one length are consecutive, and the next length continues from the following code,
// doubled. Counts 0, 1, 5 give code 0 for length 2, then (0 + 1) * 2 = 2 up to 6 for length 3.
Table Build(const jpeg_tables::HuffmanSpec& codes) {
    Table t{};
    uint32_t code = 0;
    int next = 0;
    for (int L = 1; L <= 16; ++L) {
        const int n = codes.counts[L - 1];
        // A length without codes gets first above last, so no value can match it.
        t.first[L] = n ? static_cast<int32_t>(code) : 0xFFFF;
        t.last[L] = n ? static_cast<int32_t>(code + n - 1) : 0;
        for (int j = 0; j < n && next < codes.symbolCount; ++j) t.values[L][j] = codes.symbols[next++];
        code = (code + static_cast<uint32_t>(n)) << 1;
    }
    return t;
}

// Both tables are built on the first call and then shared; any even number selects luminance and
// any odd one chrominance.
const Table& Dc(int table) {
    static const Table t[2] = {Build(jpeg_tables::kDcLuminance), Build(jpeg_tables::kDcChrominance)};
    return t[table & 1];
}
const Table& Ac(int table) {
    static const Table t[2] = {Build(jpeg_tables::kAcLuminance), Build(jpeg_tables::kAcChrominance)};
    return t[table & 1];
}

// -1 when no length up to 16 holds a code: then nothing is taken.
int Symbol(Reader& r, const Table& t) {
    for (int L = 1; L <= 16; ++L) {
        const int32_t v = static_cast<int32_t>(r.peek(L));
        if (t.first[L] <= v && v <= t.last[L]) {
            r.skip(L);
            return t.values[L][v - t.first[L]];
        }
    }
    return -1;
}

// Scale 16 is neutral: 20 stays 20, scale 8 makes it 40 and scale 31 makes it 320 / 31 = 10. The
// lower limit keeps a coefficient from being multiplied by zero; scale must not be 0.
int Quant(int q, int scale) { return std::clamp(q * 16 / scale, 1, 255); }

// The range-limit table entry 128 + m of the IDCT's output step, m in 0..1023.
uint8_t RangeLimit(int64_t m) {
    // m is a signed 10-bit value in wrapped form. 0..127 give 128..255, 128..511 saturate at 255,
    // 512..895 (very negative) give 0, and 896..1023 give 0..127; so -1, seen as 1023, gives 127.
    const int64_t j = 128 + m;
    if (j < 256) return static_cast<uint8_t>(j);
    if (j < 640) return 255;
    if (j < 1024) return 0;
    return static_cast<uint8_t>(j - 1024);
}

// k is in 1/256ths, so 362 multiplies by about 1.414. The shift rounds down, also for negative
// products: -1 times 362 gives -2.
int64_t Mul(int64_t x, int64_t k) { return (x * k) >> 8; }

// One 8-point inverse transform in place: even inputs form e0 to e3, odd ones o4 to o7, and sums
// and differences give mirrored outputs. An input with just v[0] set comes out as that value in
// all eight places. The scale factors it leaves out are part of the slot tables.
void Butterfly(int64_t* v) {
    int64_t tmp10 = v[0] + v[4], tmp11 = v[0] - v[4];
    int64_t tmp13 = v[2] + v[6];
    int64_t tmp12 = Mul(v[2] - v[6], 362) - tmp13;
    int64_t e0 = tmp10 + tmp13, e3 = tmp10 - tmp13, e1 = tmp11 + tmp12, e2 = tmp11 - tmp12;
    int64_t z13 = v[5] + v[3], z10 = v[5] - v[3], z11 = v[1] + v[7], z12 = v[1] - v[7];
    int64_t o7 = z11 + z13;
    int64_t t11 = Mul(z11 - z13, 362);
    int64_t z5 = Mul(z10 + z12, 473);
    int64_t t10 = Mul(z12, 277) - z5;
    int64_t t12 = Mul(z10, -669) + z5;
    // Each odd term builds on the one before it, so this order is fixed.
    int64_t o6 = t12 - o7, o5 = t11 - o6, o4 = t10 + o5;
    v[0] = e0 + o7;
    v[7] = e0 - o7;
    v[1] = e1 + o6;
    v[6] = e1 - o6;
    v[2] = e2 + o5;
    v[5] = e2 - o5;
    // The sign is the reverse of the other pairs: the sum goes to the higher index here.
    v[4] = e3 + o4;
    v[3] = e3 - o4;
}

uint8_t Clamp16(int v) { return static_cast<uint8_t>(std::clamp<int>(static_cast<int16_t>(v), 0, 255)); }

}  // namespace

void Reader::start(std::span<const uint8_t> s) {
    stream = s;
    codebuf = word(0);
    newbuf = word(1);
    newbits = 32;
    index = 2;
}

uint32_t Reader::word(size_t i) const {
    // Loose bytes after the last whole word are ignored, and reading on yields zero bits instead
    // of leaving the stream.
    if (i >= stream.size() / 4) return 0;
    const uint8_t* p = stream.data() + i * 4;
    return uint32_t{p[0]} | uint32_t{p[1]} << 8 | uint32_t{p[2]} << 16 | uint32_t{p[3]} << 24;
}

// k must be 1 to 31, since 0 or 32 would shift a 32-bit value by its full width. newbits stays in
// 1..32.
void Reader::skip(int k) {
    if (newbits - k > 0) {
        codebuf = (codebuf << k) | (newbuf >> (32 - k));
        newbuf <<= k;
        newbits -= k;
    } else {
        // Joins what is left of newbuf with the next word. With newbits 4 and k 6, the window gets
        // the 4 remaining bits and the top 2 of w; newbuf becomes w << 2 with 30 bits left.
        const uint32_t w = word(index++);
        codebuf = (codebuf << k) | (((w >> newbits) | newbuf) >> (32 - k));
        newbuf = w << (k - newbits);
        newbits += 32 - k;
    }
}

int32_t Reader::get(int k) {
    int32_t v = static_cast<int32_t>(peek(k));
    // Values whose top bit is 0 are negative: with k = 3, bits 101 give 5, while 010 gives 2 - 7 =
    // -5.
    if (v < (int32_t{1} << (k - 1))) v -= (int32_t{1} << k) - 1;
    skip(k);
    return v;
}

void DataUnit(Reader& r, int dcTable, int acTable, int16_t& predictor, int16_t coef[64]) {
    int16_t zz[64 + 16] = {};  // zigzag order; a run past 63 lands on 63
    // Size 0 repeats the predictor and reads no further bits. If no code matches, the predictor is
    // kept but the DC coefficient stays 0.
    const int size = Symbol(r, Dc(dcTable));
    if (size == 0) {
        zz[0] = predictor;
    } else if (size > 0) {
        predictor = static_cast<int16_t>(predictor + r.get(size));
        zz[0] = predictor;
    }
    for (int k = 1; k <= 63;) {
        const int code = Symbol(r, Ac(acTable));
        // No bits were taken, so stepping k is what ends the loop; the same window fails again
        // until k passes 63.
        if (code < 0) {
            ++k;
            continue;
        }
        const int run = code >> 4, s = code & 15;
        if (s != 0) {
            k += run;
            // The value bits are read even when k has run past 63, which keeps the reader in step
            // with the stream.
            zz[std::min(k, 63)] = static_cast<int16_t>(r.get(s));
            ++k;
        } else if (run == 0) {
            break;
        } else if (run == 15) {
            k += 16;
        }
    }
    for (int k = 0; k < 64; ++k) coef[jpeg_tables::kNaturalOrder[k]] = zz[k];
}

void Slots(uint32_t word1, float slots[4][64]) {
    const bool chromaFromLuma = (word1 >> 31) != 0;
    for (int slot = 0; slot < 4; ++slot) {
        // Slots 0 and 1: level in bits 10-8, scale in bits 20-16; slots 2 and 3: bits 23-21, 28-24.
        const int level = static_cast<int>(slot < 2 ? (word1 >> 8) & 7 : (word1 >> 21) & 7);
        const int field = static_cast<int>(slot < 2 ? (word1 >> 16) & 31 : (word1 >> 24) & 31);
        // Field 0 stands for the neutral scale 16, which also keeps Quant from dividing by zero.
        const int scale = field == 0 ? 16 : field;
        const bool chroma = (slot & 1) && !chromaFromLuma;
        const uint8_t* base = chroma ? jpeg_tables::kBaseChrominance[level] : jpeg_tables::kBaseLuminance[level];
        for (int i = 0; i < 64; ++i) {
            const float q = static_cast<float>(Quant(base[i], scale));
            // Rounding after each of the two multiplications, in this order, fixes the exact
            // float; one combined product could differ in its last bit and change a truncated
            // result in Idct.
            slots[slot][i] = Single(Single(kIdctScale[i / 8] * kIdctScale[i % 8]) * q);
        }
    }
}

void Idct(const int16_t coef[64], const float* slot, uint8_t out[64]) {
    int64_t ws[64];
    // The product is cut toward zero to an integer before the transform. Columns are transformed
    // first, then rows.
    for (int i = 0; i < 64; ++i) ws[i] = static_cast<int32_t>(Single(static_cast<float>(coef[i]) * slot[i]));
    for (int c = 0; c < 8; ++c) {
        int64_t v[8];
        for (int r = 0; r < 8; ++r) v[r] = ws[r * 8 + c];
        Butterfly(v);
        for (int r = 0; r < 8; ++r) ws[r * 8 + c] = v[r];
    }
    for (int r = 0; r < 8; ++r) {
        Butterfly(ws + r * 8);
        // The shift divides by 8 and the mask wraps to the 10 bits RangeLimit expects: 160 gives
        // 20 and then 148, while -8 gives 1023 and then 127.
        for (int c = 0; c < 8; ++c) out[r * 8 + c] = RangeLimit((ws[r * 8 + c] >> 3) & 0x3FF);
    }
}

int DecodeFrame(const uint8_t* payload, size_t length, int width, int height, FrameBuffer frame) {
    const uint32_t paddedWidth = (static_cast<uint16_t>(width) + 15u) / 16 * 16;
    const uint32_t paddedHeight = (static_cast<uint16_t>(height) + 15u) / 16 * 16;
    const uint32_t columns = paddedWidth / 16, rows = paddedHeight / 16;
    // Limits the length before anything is read; below the 8 header bytes nothing is drawn, yet
    // the result is still 1.
    length = std::min<size_t>(length, kPayloadBufferSize);
    if (payload == nullptr || length < 8) return 1;
    auto be32 = [](const uint8_t* p) {
        return uint32_t{p[0]} << 24 | uint32_t{p[1]} << 16 | uint32_t{p[2]} << 8 | uint32_t{p[3]};
    };
    const uint32_t count = be32(payload) & 0xFFFFFF;
    float slots[4][64];
    Slots(be32(payload + 4), slots);
    Reader r;
    r.start(std::span<const uint8_t>(payload + 8, length - 8));

    uint32_t column = 0, row = 0;
    int16_t predictor[3] = {0, 0, 0};
    for (uint32_t n = 0; n < count; ++n) {
        // The count is a claim of the header, so the loop also ends when the stream has no bits
        // left.
        if (r.consumedBits() >= r.availableBits()) break;
        const uint32_t code = r.peek(2);
        if (code >= 2) {
            // The position code takes 16 bits: 2 for the code, 7 for the column and 7 for the row.
            // Both are read from the window before skip moves it.
            column = (r.codebuf >> 23) & 0x7F;
            row = (r.codebuf >> 16) & 0x7F;
            r.skip(16);
        } else {
            r.skip(2);
        }
        const int lumaSlot = (code & 1) ? 0 : 2;
        uint8_t yuv[6][64];
        for (int unit = 0; unit < 6; ++unit) {
            int16_t coef[64];
            // Four luma units share predictor 0; units 4 and 5 use predictors 1 and 2.
            DataUnit(r, unit < 4 ? 0 : 1, predictor[unit < 4 ? 0 : unit - 3], coef);
            Idct(coef, slots[lumaSlot + (unit < 4 ? 0 : 1)], yuv[unit]);
        }
        // Bits past the end read as zero, so a macroblock that needed them is dropped before
        // drawing.
        if (r.consumedBits() > r.availableBits()) break;

        if (column < columns && row < rows) {
            for (int y = 0; y < 16; ++y)
                for (int x = 0; x < 16; ++x) {
                    // Pixel (9, 3) comes from luma unit 1, sample 3 * 8 + 1 = 25, and from chroma
                    // sample 1 * 8 + 4 = 12, as one chroma sample covers 2 x 2 pixels.
                    const int luma = yuv[(y / 8) * 2 + x / 8][(y % 8) * 8 + x % 8];
                    const int c = (y / 2) * 8 + x / 2;
                    const int cb = yuv[4][c] - 128, cr = yuv[5][c] - 128;
                    // Factors are in 1/65536ths. With cb = 31 and cr = 0, blue gains 62 and green
                    // loses 12, so luma 148 becomes 210, 136, 148.
                    const int toB = (132096 * cb + 32768) >> 16;
                    const int toR = (104704 * cr + 32768) >> 16;
                    const int toG = ((32768 - 25600 * cb) + (-53248 * cr)) >> 16;
                    const uint8_t px[4] = {Clamp16(luma + toB), Clamp16(luma + toG), Clamp16(luma + toR), 0};
                    const size_t offset = ((size_t{row} * 16 + y) * paddedWidth + size_t{column} * 16 + x) * 4;
                    if (uint8_t* p = frame.at(offset, 4)) std::copy(px, px + 4, p);
                }
        }
        // The position also advances after a macroblock that was not drawn. Past the right edge it
        // goes to column 0 of the next row, and past the last row back to row 0.
        if (++column >= columns) {
            column = 0;
            if (++row >= rows) row = 0;
        }
    }
    return 1;
}

}  // namespace astjpeg_ref
