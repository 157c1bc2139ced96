/*
 * Encodes an RGB image block by block, choosing between VQ and JPEG. Encoder::Run walks the blocks
 * in raster order, skips those equal to the previous image and passes the rest to Block, which
 * falls back to Jpeg when TryVq declines. Both write through one FrameWriter, closed by End and
 * then Finish. Two pieces of state must stay in step with the decoder: the running block position
 * and the four-colour VQ cache. ImageUnits and EncodeCoefficients offer the two halves of the JPEG
 * path separately, the first through MacroblockUnits, the second through the writer.
 */
#include "encoders/ast2100/Ast2100Encoder.h"

#include <algorithm>
#include <cmath>
#include <map>

#include "decoder/aspeed/ast2100_constants.h"
#include "decoder/aspeed/ast2100_tables.h"
#include "decoder/aspeed/jpeg_tables.h"

namespace ast2100_encoder {
namespace {

constexpr double kPi = 3.14159265358979323846;

struct DctBasis {
    double c[8][8];  // c[u][x] = C(u)/2 * cos((2x+1)u pi/16)
    DctBasis() {
        for (int u = 0; u < 8; ++u)
            for (int x = 0; x < 8; ++x)
                c[u][x] = (u == 0 ? std::sqrt(0.5) : 1.0) / 2.0 * std::cos((2 * x + 1) * u * kPi / 16.0);
    }
};

// The weights of each chroma channel sum to 0, so greys land on 128; the luma weights sum to 219,
// so white gives 16 + 219 = 235.
void ToYCbCr(const uint8_t* p, float& y, float& cb, float& cr) {
    const double r = p[0], g = p[1], b = p[2];
    y = static_cast<float>(16.0 + (65.481 * r + 128.553 * g + 24.966 * b) / 255.0);
    cb = static_cast<float>(128.0 + (-37.797 * r - 74.203 * g + 112.0 * b) / 255.0);
    cr = static_cast<float>(128.0 + (112.0 * r - 93.786 * g - 18.214 * b) / 255.0);
}

uint32_t Pack(const uint8_t* p) { return static_cast<uint32_t>(p[0]) << 16 | p[1] << 8 | p[2]; }

// The quantised units of the macroblock (b x b pixels) at column, row,
// appended in stream order.
void MacroblockUnits(const RgbImage& img, int b, int column, int row, int lumaLevel, int chromaLevel,
                     std::vector<Coefficients>& units) {
    const uint8_t* qy = jpeg_tables::kBaseLuminance[lumaLevel];
    const uint8_t* qc = jpeg_tables::kBaseChrominance[chromaLevel];
    // The row stride is 16 for both block sizes; with b = 8 only the top left quarter is filled
    // and read.
    float y[16 * 16], cb[16 * 16], cr[16 * 16];
    for (int r = 0; r < b; ++r)
        for (int c = 0; c < b; ++c)
            ToYCbCr(img.at(column * b + c, row * b + r), y[r * 16 + c], cb[r * 16 + c], cr[r * 16 + c]);
    float s[64];
    const int lumaUnits = b == 16 ? 4 : 1;
    for (int u = 0; u < lumaUnits; ++u) {
        const int ox = (u & 1) * 8, oy = (u >> 1) * 8;
        for (int i = 0; i < 64; ++i) s[i] = y[(oy + i / 8) * 16 + ox + i % 8] - 128.0f;
        units.push_back(ForwardDct(s, qy));
    }
    for (const float* plane : {cb, cr}) {
        for (int i = 0; i < 64; ++i) {
            const int r = i / 8, c = i % 8;
            if (b == 16) {
                // 4:2:0 chroma is the mean of a 2 x 2 group, so 16 x 16 pixels give one 8 x 8 unit
                // per plane.
                s[i] = (plane[(2 * r) * 16 + 2 * c] + plane[(2 * r) * 16 + 2 * c + 1] +
                        plane[(2 * r + 1) * 16 + 2 * c] + plane[(2 * r + 1) * 16 + 2 * c + 1]) / 4.0f - 128.0f;
            } else {
                s[i] = plane[r * 16 + c] - 128.0f;
            }
        }
        units.push_back(ForwardDct(s, qc));
    }
}

// Cache of the decoder's VQ colours, mirrored so that entries can be reused.
struct VqCache {
    uint32_t colours[4];
    int age[4] = {0, 0, 0, 0};
    int clock = 0;
    VqCache() { std::copy(ast2100_format::kInitialVqColours, ast2100_format::kInitialVqColours + 4, colours); }
};

class Encoder {
public:
    // The image and the options are held by reference and must outlive the encoder; stats may be
    // null.
    Encoder(const RgbImage& image, const Options& o, EncodeStats* stats)
        : img_(image), o_(o), stats_(stats), w_(o.lumaLevel, o.chromaLevel, ModeValue(o.sampling)) {
        b_ = o.sampling == Sampling::k420 ? 16 : 8;
        columns_ = (image.width + b_ - 1) / b_;
        rows_ = (image.height + b_ - 1) / b_;
    }

    // The cursor is the block the decoder expects next, and a position is sent only where the
    // actual block differs. With 4 columns and blocks 1 and 2 of row 0 skipped, block 3 carries a
    // position; the cursor then wraps to column 0 of row 1, which needs none.
    std::vector<uint8_t> Run() {
        int cursorColumn = 0, cursorRow = 0;
        for (int row = 0; row < rows_; ++row)
            for (int column = 0; column < columns_; ++column) {
                if (o_.previous && Unchanged(column, row)) continue;
                std::optional<BlockPosition> at;
                if (column != cursorColumn || row != cursorRow) {
                    at = BlockPosition{column, row};
                    if (stats_) ++stats_->positioned;
                }
                Block(column, row, at);
                cursorColumn = column + 1;
                cursorRow = row;
                if (cursorColumn >= columns_) {
                    cursorColumn = 0;
                    if (++cursorRow >= rows_) cursorRow = 0;
                }
            }
        w_.End();
        return w_.Finish();
    }

private:
    // If the sizes differ, nothing counts as unchanged and the whole image is sent. Pixels past
    // the edge need no comparison, as they repeat edge pixels of the same block.
    bool Unchanged(int column, int row) const {
        const RgbImage& p = *o_.previous;
        if (p.width != img_.width || p.height != img_.height) return false;
        for (int y = row * b_; y < std::min(img_.height, (row + 1) * b_); ++y)
            for (int x = column * b_; x < std::min(img_.width, (column + 1) * b_); ++x)
                if (!std::equal(img_.at(x, y), img_.at(x, y) + 3, p.at(x, y))) return false;
        return true;
    }

    void Block(int column, int row, std::optional<BlockPosition> at) {
        // TryVq returns false before it touches the cache or the writer, so the JPEG fallback
        // starts from an unchanged state.
        if (o_.useVq && TryVq(column, row, at)) {
            if (stats_) ++stats_->vqBlocks;
            return;
        }
        if (stats_) ++stats_->jpegBlocks;
        Jpeg(column, row, at);
    }

    // 8x8 VQ cells: one pixel each in 4:4:4, a uniform 2x2 in 4:2:0.
    bool TryVq(int column, int row, std::optional<BlockPosition> at) {
        const int step = b_ / 8;
        uint32_t cells[64];
        std::vector<uint32_t> distinct;
        for (int cy = 0; cy < 8; ++cy)
            for (int cx = 0; cx < 8; ++cx) {
                const int x0 = column * b_ + cx * step, y0 = row * b_ + cy * step;
                const uint32_t c = Pack(img_.at(x0, y0));
                for (int dy = 0; dy < step; ++dy)
                    for (int dx = 0; dx < step; ++dx)
                        if (Pack(img_.at(x0 + dx, y0 + dy)) != c) return false;
                cells[cy * 8 + cx] = c;
                if (std::find(distinct.begin(), distinct.end(), c) == distinct.end()) {
                    if (distinct.size() == 4) return false;
                    distinct.push_back(c);
                }
            }
        // A block gets 1, 2 or 4 entries, so three colours are padded by repeating the last. The
        // repeat finds its colour already cached and stores nothing new.
        const size_t n = distinct.size() == 1 ? 1 : distinct.size() == 2 ? 2 : 4;
        std::vector<uint32_t> ycc;
        for (uint32_t c : distinct) ycc.push_back(Best(c));
        while (ycc.size() < n) ycc.push_back(ycc.back());

        // Entries: reuse a cached colour, or store it where the oldest unused one was.
        std::vector<VqEntry> entries(n);
        bool taken[4] = {false, false, false, false};
        for (size_t i = 0; i < n; ++i) {
            int index = -1;
            for (int k = 0; k < 4; ++k)
                if (cache_.colours[k] == ycc[i]) index = k;
            if (index >= 0) {
                entries[i] = {index, std::nullopt};
            } else {
                // Evicts the least recently used slot, sparing those this block has taken and
                // those whose colour another of its entries can reuse.
                for (int k = 0; k < 4; ++k)
                    if (!taken[k] && std::find(ycc.begin(), ycc.end(), cache_.colours[k]) == ycc.end() &&
                        (index < 0 || cache_.age[k] < cache_.age[index]))
                        index = k;
                // Reached when the untaken slots all hold colours of this block. One is given up,
                // and a later entry that finds its colour gone stores it again.
                if (index < 0)
                    for (int k = 0; k < 4 && index < 0; ++k)
                        if (!taken[k]) index = k;
                // The mirror changes together with the entry that carries the colour; otherwise
                // later reuse by index would show a wrong colour.
                cache_.colours[index] = ycc[i];
                entries[i] = {index, ycc[i]};
            }
            // Keeps a later entry of this block from overwriting the slot, which would leave two
            // entries pointing at one colour.
            taken[index] = true;
            cache_.age[index] = ++cache_.clock;
        }
        // distinct and entries share their order, so a position in distinct is the entry number.
        // With three colours the choices are 0 to 2 and the padding entry goes unused.
        uint8_t choices[64];
        for (int p = 0; p < 64; ++p)
            choices[p] = static_cast<uint8_t>(std::find(distinct.begin(), distinct.end(), cells[p]) - distinct.begin());
        w_.VqBlock(entries, choices, at);
        return true;
    }

    // BestYCbCr tries 343 candidates, so its result is kept per colour for the life of the
    // encoder.
    uint32_t Best(uint32_t rgb) {
        auto it = best_.find(rgb);
        if (it != best_.end()) return it->second;
        const uint32_t v = BestYCbCr(static_cast<uint8_t>(rgb >> 16), static_cast<uint8_t>(rgb >> 8),
                                     static_cast<uint8_t>(rgb));
        best_[rgb] = v;
        return v;
    }

    void Jpeg(int column, int row, std::optional<BlockPosition> at) {
        // The units are divided by the tables of these levels, so the flag given to JpegBlock
        // below must agree with them.
        const int lumaLevel = o_.level0Blocks ? 0 : std::clamp(o_.lumaLevel, 0, ast2100_format::kMaxLevel);
        const int chromaLevel = o_.level0Blocks ? 0 : std::clamp(o_.chromaLevel, 0, ast2100_format::kMaxLevel);
        std::vector<Coefficients> units;
        MacroblockUnits(img_, b_, column, row, lumaLevel, chromaLevel, units);
        w_.JpegBlock(units, o_.level0Blocks, at);
    }

    const RgbImage& img_;
    const Options& o_;
    EncodeStats* stats_;
    FrameWriter w_;
    VqCache cache_;
    std::map<uint32_t, uint32_t> best_;
    int b_ = 8, columns_ = 0, rows_ = 0;
};

}  // namespace

// std::clamp needs an upper bound no lower than 0 here, so the image must have at least one pixel.
// Encoder and ImageUnits meet this for an empty image because their block loops do not run.
const uint8_t* RgbImage::at(int x, int y) const {
    x = std::clamp(x, 0, width - 1);
    y = std::clamp(y, 0, height - 1);
    return rgb.data() + (static_cast<size_t>(y) * width + x) * 3;
}

int ModeValue(Sampling s) { return s == Sampling::k420 ? ast2100_format::kMode420 : ast2100_format::kMode444; }

// Reads the decoder's own colour tables, so their rounding is part of the error that BestYCbCr
// measures.
void DecodedRgb(uint32_t ycbcr, uint8_t rgb[3]) {
    const ast2100_tables::ColourTables& t = ast2100_tables::Colour();
    const int yy = t.y[(ycbcr >> 16) & 0xFF];
    const int cb = (ycbcr >> 8) & 0xFF, cr = ycbcr & 0xFF;
    rgb[0] = static_cast<uint8_t>(std::clamp(yy + t.crR[cr], 0, 255));
    rgb[1] = static_cast<uint8_t>(std::clamp(yy + t.cbG[cb] + t.crG[cr], 0, 255));
    rgb[2] = static_cast<uint8_t>(std::clamp(yy + t.cbB[cb], 0, 255));
}

uint32_t BestYCbCr(uint8_t r, uint8_t g, uint8_t b) {
    const uint8_t p[3] = {r, g, b};
    float y, cb, cr;
    ToYCbCr(p, y, cb, cr);
    const int y0 = static_cast<int>(std::lround(y)), cb0 = static_cast<int>(std::lround(cb)),
              cr0 = static_cast<int>(std::lround(cr));
    uint32_t best = 0;
    int bestError = 1 << 30;
    // Rounding the three channels separately can miss the closest decoded colour, so 7 x 7 x 7
    // neighbouring triples are tried. On equal errors the first one found stays.
    for (int dy = -3; dy <= 3; ++dy)
        for (int db = -3; db <= 3; ++db)
            for (int dr = -3; dr <= 3; ++dr) {
                const int yy = std::clamp(y0 + dy, 0, 255), bb = std::clamp(cb0 + db, 0, 255),
                          rr = std::clamp(cr0 + dr, 0, 255);
                const uint32_t v = static_cast<uint32_t>(yy) << 16 | bb << 8 | rr;
                uint8_t out[3];
                DecodedRgb(v, out);
                const int e = (out[0] - r) * (out[0] - r) + (out[1] - g) * (out[1] - g) + (out[2] - b) * (out[2] - b);
                if (e < bestError) {
                    bestError = e;
                    best = v;
                }
            }
    return best;
}

Coefficients ForwardDct(const float samples[64], const uint8_t q[64]) {
    static const DctBasis basis;
    Coefficients out{};
    for (int v = 0; v < 8; ++v)
        for (int u = 0; u < 8; ++u) {
            double sum = 0;
            for (int y = 0; y < 8; ++y) {
                double row = 0;
                for (int x = 0; x < 8; ++x) row += basis.c[u][x] * samples[y * 8 + x];
                sum += basis.c[v][y] * row;
            }
            // The decoder's inverse DCT truncates where it would round; half a
            // level more DC (8 * 0.5 in this scale) takes the bias out.
            if (u == 0 && v == 0) sum += 4.0;
            // A flat block of 10s sums to 80, or 84 with the added DC; divided by q = 16 that is
            // 5.25, so the level is 5.
            const double level = std::round(sum / q[v * 8 + u]);
            out[v * 8 + u] = static_cast<int16_t>(std::clamp(level, -2047.0, 2047.0));
        }
    return out;
}

std::vector<uint8_t> EncodeFrame(const RgbImage& image, const Options& options, EncodeStats* stats) {
    Encoder e(image, options, stats);
    return e.Run();
}

std::vector<Coefficients> ImageUnits(const RgbImage& image, Sampling sampling, int lumaLevel, int chromaLevel) {
    const int b = sampling == Sampling::k420 ? 16 : 8;
    std::vector<Coefficients> units;
    for (int row = 0; row < (image.height + b - 1) / b; ++row)
        for (int column = 0; column < (image.width + b - 1) / b; ++column)
            MacroblockUnits(image, b, column, row, std::clamp(lumaLevel, 0, ast2100_format::kMaxLevel),
                            std::clamp(chromaLevel, 0, ast2100_format::kMaxLevel), units);
    return units;
}

std::vector<uint8_t> EncodeCoefficients(Sampling sampling, int lumaLevel, int chromaLevel,
                                        const std::vector<Coefficients>& units) {
    FrameWriter w(lumaLevel, chromaLevel, ModeValue(sampling));
    const size_t per = sampling == Sampling::k420 ? 6 : 3;
    // An incomplete group at the end is dropped: 14 units in 4:2:0 give 2 macroblocks and leave 2
    // units out.
    for (size_t i = 0; i + per <= units.size(); i += per)
        w.JpegBlock(std::span<const Coefficients>(units.data() + i, per));
    w.End();
    return w.Finish();
}

}  // namespace ast2100_encoder
