// Frame of the older ASPEED JPEG-style video:
//   word 0 (big-endian): bits 23-0 the number of macroblocks N;
//   word 1 (big-endian): quantisation parameters;
//   words 2.. (little-endian, each read from bit 31 down): the bit stream.
//
// Bounds. The stream is the payload that really arrived: the bit reader
// never loads a word past it, and a frame whose stream runs out before its N
// macroblocks ends there; the macroblock whose bits ran out is not drawn
// (its data would be made-up zeros). A position outside the frame decodes its
// macroblock, to stay in step with the stream, but draws nothing. Pixels that
// lie past the end of the host's frame buffer are not written.
#include "decoder/aspeed/ast_jpeg.h"

#include <algorithm>

#include "common/ByteReader.h"
#include "decoder/SimdPaths.h"
#include "decoder/aspeed/ast_jpeg_avx2.h"
#include "decoder/aspeed/ast_jpeg_sse2.h"

using namespace ast_jpeg_format;

std::atomic<int> ast_jpeg::flag{1};

namespace {

constexpr uint32_t PadToMacroblock(uint32_t v) { return (v + kMacroblock - 1) / kMacroblock * kMacroblock; }

constexpr int kCbOffset = 4 * 64;
constexpr int kCrOffset = 5 * 64;

inline uint8_t Limit(int16_t v) { return static_cast<uint8_t>(std::clamp<int>(v, 0, 255)); }

// One row of 16 pixels: y the 16 luminance samples, the chroma terms of the
// 8 chroma samples that serve it.
void RowByTables(const uint8_t* yLeft, const uint8_t* yRight, const int16_t* toB, const int16_t* toG,
                 const int16_t* toR, uint8_t* px) {
    for (int c = 0; c < 16; ++c) {
        const int y = c < 8 ? yLeft[c] : yRight[c - 8];
        const int k = c >> 1;
        // The sums are 16-bit, as the stream's decoder has always taken them.
        px[c * 4 + 0] = Limit(static_cast<int16_t>(y + toB[k]));
        px[c * 4 + 1] = Limit(static_cast<int16_t>(y + toG[k]));
        px[c * 4 + 2] = Limit(static_cast<int16_t>(y + toR[k]));
        px[c * 4 + 3] = 0;
    }
}

// The table form of ast_jpeg_sse2::ConvertMacroblock. Each chroma sample
// serves a 2 x 2 group of pixels: its three terms once.
void MacroblockByTables(const uint8_t* yuv, uint8_t* const* rows) {
    const JpegFixedTables& t = init_jpg_table();
    int16_t toB[64], toG[64], toR[64];
    for (int i = 0; i < 64; ++i) {
        const int cb = yuv[kCbOffset + i];
        const int cr = yuv[kCrOffset + i];
        toB[i] = static_cast<int16_t>(t.m_CbToB[cb]);
        toG[i] = static_cast<int16_t>((t.m_CbToG[cb] + t.m_CrToG[cr]) >> 16);
        toR[i] = static_cast<int16_t>(t.m_CrToR[cr]);
    }
    for (int r = 0; r < kMacroblock; ++r) {
        const uint8_t* yRow = yuv + ((r >> 3) * 2) * 64 + (r & 7) * 8;
        const int chromaRow = (r >> 1) * 8;
        // m_Y is the identity, so the samples are used as they are.
        RowByTables(yRow, yRow + 64, toB + chromaRow, toG + chromaRow, toR + chromaRow, rows[r]);
    }
}

}  // namespace

ast_jpeg::ast_jpeg(const unsigned char* payload, FrameBuffer frame) : ASTDecode(payload, frame) {}

const unsigned char* ast_jpeg::get_buffer() {
    return payload_ == nullptr ? nullptr : payload_ + kHeaderBytes;
}

int ast_jpeg::decode(ASTDecodeInfo& info, UpdateBlocks_t&, uint32_t payloadLength) {
    if (flag.load(std::memory_order_acquire) != 0) {
        init_jpg_table();
        flag.store(0, std::memory_order_release);
    }
    paddedWidth_ = PadToMacroblock(static_cast<uint16_t>(info.width));
    paddedHeight_ = PadToMacroblock(static_cast<uint16_t>(info.height));
    const uint32_t columns = paddedWidth_ / kMacroblock;
    const uint32_t rows = paddedHeight_ / kMacroblock;

    const size_t length = std::min<size_t>(payloadLength, kPayloadBufferSize);
    if (payload_ == nullptr || length < kHeaderBytes) return 1;

    const uint32_t word0 = LoadBE32(payload_);
    const uint32_t word1 = LoadBE32(payload_ + 4);
    const uint32_t count = word0 & kCountMask;
    const int scaleA = static_cast<int>((word1 >> kScaleAShift) & kScaleMask);
    const int scaleB = static_cast<int>((word1 >> kScaleBShift) & kScaleMask);
    // The vector forms of this frame, from the level in force as it starts.
    const simd_paths::Level level = simd_paths::Current();
    fun_.setLevel(level);
    convert_ = MacroblockByTables;
#if defined(MOVANI_SIMD_SSE2)
    if (level != simd_paths::Level::kPortable) convert_ = ast_jpeg_sse2::ConvertMacroblock;
#endif
#if defined(MOVANI_SIMD_AVX2)
    if (level == simd_paths::Level::kAvx2) convert_ = ast_jpeg_avx2::ConvertMacroblock;
#endif
    fun_.set_QuantLevel(static_cast<int>(word1 >> kChromaFromLumaBit),
                        static_cast<int>((word1 >> kLevelAShift) & kLevelMask),
                        static_cast<int>((word1 >> kLevelBShift) & kLevelMask), scaleA, scaleA, scaleB, scaleB);
    fun_.init_JPG_decoding();
    fun_.start(std::span<const uint8_t>(payload_ + kHeaderBytes, length - kHeaderBytes));

    uint32_t column = 0;
    uint32_t row = 0;
    int16_t predictor[3] = {0, 0, 0};
    for (uint32_t n = 0; n < count; ++n) {
        if (fun_.consumedBits() >= fun_.availableBits()) break;
        const uint32_t code = fun_.peek(kCodeBits);
        if (code == kCodePositionSlots23 || code == kCodePositionSlots01) {
            const uint32_t window = fun_.get_codebuf();
            column = (window >> kColumnShift) & kPositionMask;
            row = (window >> kRowShift) & kPositionMask;
            fun_.skip(kPositionCodeBits);
        } else {
            fun_.skip(kCodeBits);
        }
        G_QT_TableSelection = (code == kCodeCurrentSlots01 || code == kCodePositionSlots01) ? 0 : 2;

        // Y0..Y3, Cb, Cr: process_Huffman_data_unit and IDCT_transform per unit.
        fun_.decodeMacroblock(G_QT_TableSelection, predictor, byTileYuv);

        if (fun_.consumedBits() > fun_.availableBits()) break;

        G_txb = static_cast<int>(column);
        G_tyb = static_cast<int>(row);
        if (column < columns && row < rows) ScreenResolution();

        if (++column >= columns) {
            column = 0;
            if (++row >= rows) row = 0;
        }
    }
    return 1;
}

// Converts the macroblock in byTileYuv into pixels (blue, green, red, 0) at
// macroblock (G_txb, G_tyb); rows are the padded width apart. Only whole
// pixels that lie inside the host's buffer are written; later rows lie
// further on, so the first short row ends the block.
void ast_jpeg::ScreenResolution() {
    const size_t stride = paddedWidth_;
    const size_t x0 = static_cast<size_t>(G_txb) * kMacroblock;
    const size_t y0 = static_cast<size_t>(G_tyb) * kMacroblock;
    constexpr size_t kRowBytes = kMacroblock * 4;
    uint8_t* rows[kMacroblock];
    // Straight into the frame when the whole block fits, which is the rule;
    // else through a copy, row by row.
    const size_t first = (y0 * stride + x0) * 4;
    const size_t span = (kMacroblock - 1) * stride * 4 + kRowBytes;
    if (uint8_t* block = frame_.at(first, span)) {
        for (int r = 0; r < kMacroblock; ++r) rows[r] = block + static_cast<size_t>(r) * stride * 4;
        convert_(byTileYuv, rows);
        return;
    }
    uint8_t px[kMacroblock][kRowBytes];
    for (int r = 0; r < kMacroblock; ++r) rows[r] = px[r];
    convert_(byTileYuv, rows);
    for (int r = 0; r < kMacroblock; ++r) {
        const size_t offset = ((y0 + static_cast<size_t>(r)) * stride + x0) * 4;
        const size_t room = frame_.length() > offset ? (frame_.length() - offset) / 4 * 4 : 0;
        const size_t n = std::min(kRowBytes, room);
        if (n > 0) frame_.write(offset, px[r], n);
        if (n < kRowBytes) return;
    }
}
