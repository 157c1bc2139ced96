/*
 * Turns RGB pixels or ready-made coefficients into the bytes of a complete frame.
 * MacroblocksFromRgb transforms and quantises 16 x 16 areas with the tables SlotQuant derives from
 * the frame parameters; EncodeFrame then feeds macroblocks to one StreamWriter, whose finish()
 * puts the two header words in front. Both halves need the same FrameParams, since the
 * coefficients are divided by the tables that the header announces. The writer carries its bit
 * accumulator and DC predictors from call to call, so the order of calls shapes the stream.
 */
#include "encoders/aspeed_jpeg/AspeedJpegEncoder.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "decoder/aspeed/jpeg_tables.h"

namespace aspeed_jpeg_enc {
namespace {

struct HuffCode {
    uint16_t code[256] = {};
    // Stays 0 for a symbol the table lacks, and bits() then writes nothing for it.
    uint8_t size[256] = {};
};

// Canonical Huffman assignment: codes of one length count upwards in table order, and the shift at
// each new length appends a zero bit. If one symbol has length 2 it gets 00; the counter is then
// 1, doubles to 2, and the length-3 codes start at 010.
HuffCode MakeCodes(const jpeg_tables::HuffmanSpec& codes) {
    HuffCode h;
    uint32_t code = 0;
    int k = 0;
    for (int L = 1; L <= 16; ++L) {
        for (int j = 0; j < codes.counts[L - 1]; ++j, ++k) {
            h.code[codes.symbols[k]] = static_cast<uint16_t>(code++);
            h.size[codes.symbols[k]] = static_cast<uint8_t>(L);
        }
        code <<= 1;
    }
    return h;
}

const HuffCode& Codes(bool chroma, bool ac) {
    static const HuffCode dcL = MakeCodes(jpeg_tables::kDcLuminance);
    static const HuffCode dcC = MakeCodes(jpeg_tables::kDcChrominance);
    static const HuffCode acL = MakeCodes(jpeg_tables::kAcLuminance);
    static const HuffCode acC = MakeCodes(jpeg_tables::kAcChrominance);
    if (ac) return chroma ? acC : acL;
    return chroma ? dcC : dcL;
}

int BitSize(int v) {
    int a = v < 0 ? -v : v;
    int n = 0;
    while (a) {
        ++n;
        a >>= 1;
    }
    return n;
}

// JPEG's signed form: a negative value is sent as v + 2^size - 1, which makes its top bit 0. With
// size 3, 5 becomes 101 and -5 becomes 2, or 010.
uint32_t Magnitude(int v, int size) {
    return static_cast<uint32_t>(v < 0 ? v + (1 << size) - 1 : v) & ((1u << size) - 1);
}

// Forward DCT of T.81 A.3.3 in double precision.
void ForwardDct(const double in[64], double out[64]) {
    static const auto cosines = [] {
        std::array<double, 64> c{};
        for (int x = 0; x < 8; ++x)
            for (int u = 0; u < 8; ++u) c[x * 8 + u] = std::cos((2 * x + 1) * u * std::numbers::pi / 16.0);
        return c;
    }();
    for (int v = 0; v < 8; ++v)
        for (int u = 0; u < 8; ++u) {
            double s = 0;
            for (int y = 0; y < 8; ++y)
                for (int x = 0; x < 8; ++x) s += in[y * 8 + x] * cosines[x * 8 + u] * cosines[y * 8 + v];
            double cu = u == 0 ? (1.0 / std::numbers::sqrt2) : 1.0, cv = v == 0 ? (1.0 / std::numbers::sqrt2) : 1.0;
            out[v * 8 + u] = 0.25 * cu * cv * s;
        }
}

void Quantise(const double samples[64], const std::array<uint16_t, 64>& q, bool dc, int16_t* coef) {
    double centred[64], f[64];
    for (int i = 0; i < 64; ++i) centred[i] = samples[i] - 128.0;
    ForwardDct(centred, f);
    for (int i = 0; i < 64; ++i) {
        long v = std::lround(f[i] / q[i]);
        // An AC level of at most 1023 keeps BitSize within 10, the largest AC size that has a code
        // in the Annex K tables.
        long lim = (i == 0 && dc) ? 2047 : 1023;
        coef[i] = static_cast<int16_t>(std::clamp(v, -lim, lim));
    }
}

}  // namespace

void SymbolCode(bool chroma, bool ac, uint8_t symbol, uint32_t& code, int& size) {
    const HuffCode& h = Codes(chroma, ac);
    code = h.code[symbol];
    size = h.size[symbol];
}

void StreamWriter::symbol(bool chroma, bool ac, uint8_t s) {
    const HuffCode& h = Codes(chroma, ac);
    bits(h.code[s], h.size[s]);
}

// The masks keep an oversized value out of the neighbouring fields. Level A 4, scale A 16, level B
// 7 and scale B 0 give 0x00F00400.
uint32_t FrameParams::Word1() const {
    return (chromaFromLuma ? 1u << 31 : 0u) | (uint32_t{scaleB} & 0x1F) << 24 | (uint32_t{levelB} & 7) << 21 |
           (uint32_t{scaleA} & 0x1F) << 16 | (uint32_t{levelA} & 7) << 8;
}

std::array<uint16_t, 64> SlotQuant(const FrameParams& p, int slot) {
    bool slotsB = slot >= 2;
    bool chroma = (slot & 1) != 0;
    int level = (slotsB ? p.levelB : p.levelA) & 7;
    int scale = (slotsB ? p.scaleB : p.scaleA) & 0x1F;
    if (scale == 0) scale = 16;
    const uint8_t* base = (chroma && !p.chromaFromLuma) ? jpeg_tables::kBaseChrominance[level]
                                                        : jpeg_tables::kBaseLuminance[level];
    std::array<uint16_t, 64> q{};
    // A larger scale makes finer steps: base 20 gives 40 at scale 8 and 10 at scale 31. The lower
    // bound matters for base 1 at scale 31, where the integer division yields 0 and Quantise would
    // divide by it.
    for (int i = 0; i < 64; ++i) q[i] = static_cast<uint16_t>(std::clamp(base[i] * 16 / scale, 1, 255));
    return q;
}

// Fewer than 32 bits are pending on entry, so up to 32 more fit the 64-bit accumulator. With 20
// pending and n = 16, the top 32 of the 36 bits become a word and 4 stay behind.
void StreamWriter::bits(uint32_t value, int n) {
    if (n <= 0) return;
    if (n < 32) value &= (1u << n) - 1;
    acc_ = acc_ << n | value;
    accBits_ += n;
    bitCount_ += static_cast<size_t>(n);
    while (accBits_ >= 32) {
        words_.push_back(static_cast<uint32_t>(acc_ >> (accBits_ - 32)));
        accBits_ -= 32;
    }
    acc_ &= accBits_ ? (uint64_t{1} << accBits_) - 1 : 0;
}

void StreamWriter::header(const Macroblock& mb) {
    // The code, 7 bits of column and 7 of row: code 2 at column 5, row 3 is 0x8283.
    if (mb.code >= kPosition23)
        bits(uint32_t{mb.code} << 14 | uint32_t(mb.column & 0x7F) << 7 | (mb.row & 0x7F), 16);
    else
        bits(mb.code, 2);
}

void StreamWriter::dataUnit(const int16_t* coef, bool chroma, int16_t& predictor) {
    const HuffCode& dc = Codes(chroma, false);
    const HuffCode& ac = Codes(chroma, true);
    int diff = static_cast<int16_t>(coef[0] - predictor);
    predictor = coef[0];
    int size = BitSize(diff);
    bits(dc.code[size], dc.size[size]);
    if (size) bits(Magnitude(diff, size), size);
    int run = 0;
    for (int k = 1; k < 64; ++k) {
        int v = coef[jpeg_tables::kNaturalOrder[k]];
        if (v == 0) {
            ++run;
            continue;
        }
        // Long runs are split only once a non-zero level follows, so trailing zeros cost just the
        // end-of-block code below. After 18 zeros, -3 is sent as one 0xF0, then symbol 0x22 and
        // the bits 00.
        while (run > 15) {
            bits(ac.code[0xF0], ac.size[0xF0]);
            run -= 16;
        }
        int s = BitSize(v);
        int symbol = run << 4 | s;
        bits(ac.code[symbol], ac.size[symbol]);
        bits(Magnitude(v, s), s);
        run = 0;
    }
    // A unit whose last zigzag coefficient is non-zero ends without this code, as its 64 positions
    // are already filled.
    if (run > 0) bits(ac.code[0x00], ac.size[0x00]);
}

void StreamWriter::macroblock(const Macroblock& mb) {
    header(mb);
    // The four luma units share one predictor, and predictors run on from the previous macroblock
    // even if this one carries its own position.
    for (int u = 0; u < 4; ++u) dataUnit(mb.coef[u], false, pred_[0]);
    dataUnit(mb.coef[4], true, pred_[1]);
    dataUnit(mb.coef[5], true, pred_[2]);
}

std::vector<uint8_t> StreamWriter::finish(const FrameParams& params, uint32_t count) const {
    // Works on a copy, so the writer can go on after finish().
    std::vector<uint32_t> words = words_;
    if (accBits_ > 0) words.push_back(static_cast<uint32_t>(acc_ << (32 - accBits_)));
    std::vector<uint8_t> out(8 + words.size() * 4);
    uint32_t w0 = uint32_t{params.word0High} << 24 | (count & 0xFFFFFF);
    uint32_t w1 = params.Word1();
    for (int i = 0; i < 4; ++i) {
        // Header words go out most significant byte first, unlike the stream words below, where
        // 0x11223344 is stored as 44 33 22 11.
        out[i] = static_cast<uint8_t>(w0 >> (24 - 8 * i));
        out[4 + i] = static_cast<uint8_t>(w1 >> (24 - 8 * i));
    }
    for (size_t i = 0; i < words.size(); ++i)
        for (int b = 0; b < 4; ++b) out[8 + i * 4 + b] = static_cast<uint8_t>(words[i] >> (8 * b));
    return out;
}

std::vector<uint8_t> EncodeFrame(const FrameParams& params, std::span<const Macroblock> mbs,
                                 std::optional<uint32_t> count) {
    StreamWriter w;
    for (const Macroblock& mb : mbs) w.macroblock(mb);
    return w.finish(params, count.value_or(static_cast<uint32_t>(mbs.size())));
}

void RgbToYcc(int r, int g, int b, double& y, double& cb, double& cr) {
    // The inverse of blue = y + 2.016 (cb - 128), red = y + 1.596 (cr - 128),
    // green = y - 0.391 (cb - 128) - 0.813 (cr - 128): the decoder's tables.
    y = 0.299 * r + 0.587 * g + 0.114 * b;
    cb = 128.0 + (b - y) / (132096.0 / 65536.0);
    cr = 128.0 + (r - y) / (104704.0 / 65536.0);
}

std::vector<Macroblock> MacroblocksFromRgb(std::span<const uint8_t> rgb, int width, int height,
                                           const FrameParams& params, uint8_t code) {
    std::vector<Macroblock> out;
    if (width <= 0 || height <= 0 || rgb.size() < size_t(width) * size_t(height) * 3) return out;
    const int cols = (width + 15) / 16, rows = (height + 15) / 16;
    const auto qY = SlotQuant(params, LumaSlot(code));
    const auto qC = SlotQuant(params, LumaSlot(code) + 1);
    out.reserve(size_t(cols) * size_t(rows));
    for (int mr = 0; mr < rows; ++mr)
        for (int mc = 0; mc < cols; ++mc) {
            double Y[256], Cb[256], Cr[256];
            for (int r = 0; r < 16; ++r)
                for (int c = 0; c < 16; ++c) {
                    // At width 20 the second macroblock repeats pixel 19 for columns 20 to 31.
                    int px = std::min(mc * 16 + c, width - 1), py = std::min(mr * 16 + r, height - 1);
                    const uint8_t* p = &rgb[(size_t(py) * size_t(width) + size_t(px)) * 3];
                    RgbToYcc(p[0], p[1], p[2], Y[r * 16 + c], Cb[r * 16 + c], Cr[r * 16 + c]);
                }
            Macroblock mb;
            mb.code = code;
            mb.column = static_cast<uint8_t>(mc);
            mb.row = static_cast<uint8_t>(mr);
            for (int u = 0; u < 4; ++u) {
                double s[64];
                for (int r = 0; r < 8; ++r)
                    for (int c = 0; c < 8; ++c) s[r * 8 + c] = Y[((u / 2) * 8 + r) * 16 + (u % 2) * 8 + c];
                Quantise(s, qY, true, mb.coef[u]);
            }
            double cb[64], cr[64];
            for (int r = 0; r < 8; ++r)
                for (int c = 0; c < 8; ++c) {
                    int i = (2 * r) * 16 + 2 * c;
                    cb[r * 8 + c] = (Cb[i] + Cb[i + 1] + Cb[i + 16] + Cb[i + 17]) / 4.0;
                    cr[r * 8 + c] = (Cr[i] + Cr[i + 1] + Cr[i + 16] + Cr[i + 17]) / 4.0;
                }
            Quantise(cb, qC, true, mb.coef[4]);
            Quantise(cr, qC, true, mb.coef[5]);
            out.push_back(mb);
        }
    return out;
}

}  // namespace aspeed_jpeg_enc
