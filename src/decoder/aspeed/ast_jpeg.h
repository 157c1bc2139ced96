// Bit-stream decoder of the older ASPEED JPEG-style video (encoding 88):
// an eight-byte frame header, then 16 x 16 macroblocks in 4:2:0 sampling,
// each behind a two-bit code that may carry its position.
#pragma once
#include <atomic>
#include <cstdint>

#include "decoder/aspeed/ASTDecode.h"
#include "decoder/aspeed/decoder_fun.h"

namespace ast_jpeg_format {
inline constexpr int32_t kDecoderId = 88;
inline constexpr size_t kHeaderBytes = 8;
inline constexpr int kMacroblock = 16;
inline constexpr uint32_t kCountMask = 0x00FFFFFF;  // word 0: macroblocks in the frame
// Word 1.
inline constexpr int kChromaFromLumaBit = 31;
inline constexpr int kScaleBShift = 24;  // slots 2 and 3
inline constexpr int kLevelBShift = 21;
inline constexpr int kScaleAShift = 16;  // slots 0 and 1
inline constexpr int kLevelAShift = 8;
inline constexpr uint32_t kScaleMask = 0x1F;
inline constexpr uint32_t kLevelMask = 0x7;
// Macroblock codes, the top two bits of the bit window.
inline constexpr uint32_t kCodeCurrentSlots23 = 0;
inline constexpr uint32_t kCodeCurrentSlots01 = 1;
inline constexpr uint32_t kCodePositionSlots23 = 2;
inline constexpr uint32_t kCodePositionSlots01 = 3;
inline constexpr int kCodeBits = 2;
inline constexpr int kPositionCodeBits = 16;  // code, 7-bit column, 7-bit row
inline constexpr int kColumnShift = 23;
inline constexpr int kRowShift = 16;
inline constexpr uint32_t kPositionMask = 0x7F;
}  // namespace ast_jpeg_format

class ast_jpeg : public ASTDecode {
public:
    ast_jpeg(const unsigned char* payload, FrameBuffer frame);

    // Decodes one frame; always 1, appends no update and leaves `info` alone.
    int decode(ASTDecodeInfo& info, UpdateBlocks_t& updates, uint32_t payloadLength) override;
    const unsigned char* get_buffer() override;
    int get_decoderID() override { return ast_jpeg_format::kDecoderId; }

    // 1 until the process-wide toolkit tables have been built.
    static std::atomic<int> flag;

private:
    void ScreenResolution();

    decoder_fun fun_;
    // The colour conversion of the frame's vector level: the 4:2:0
    // macroblock into 16 rows of 64 bytes.
    void (*convert_)(const uint8_t* yuv, uint8_t* const* rows) = nullptr;
    // The hand-over values of one macroblock. They are members, not
    // process-wide words, so that two decoders may run side by side.
    int G_txb = 0;
    int G_tyb = 0;
    int G_QT_TableSelection = 0;
    uint32_t paddedWidth_ = 0;
    uint32_t paddedHeight_ = 0;
    alignas(16) uint8_t byTileYuv[6 * 64] = {};
};
