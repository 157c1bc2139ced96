// Bit-stream decoder of the AST2100 video engine (encoding 87): one payload is
// one frame of JPEG macroblocks and vector-quantised blocks.
#pragma once
#include <cstdint>

#include "decoder/aspeed/ASTDecode.h"
#include "decoder/aspeed/ast2100_colour.h"
#include "decoder/aspeed/ast2100_constants.h"

class ast2100 : public ASTDecode {
public:
    ast2100(const unsigned char* payload, FrameBuffer frame);

    int decode(ASTDecodeInfo& info, UpdateBlocks_t& updates, uint32_t payloadLength) override;
    const unsigned char* get_buffer() override {
        return payload_ == nullptr ? nullptr : payload_ + ast2100_format::kHeaderSize;
    }
    int get_decoderID() override { return ast2100_format::kDecoderId; }

    // The four-entry colour cache of the VQ blocks.
    struct COLOR_CACHE {
        uint32_t colours[4];
        uint8_t slots[4];
        int bitsPerPixel;
    };

    // Stream window and frame geometry of the frame being decoded.
    struct BitStream;
    struct Frame;

private:
    void init_JPG_decoding(int lumaLevel, int chromaLevel);
    void VQ_Initialize();
    int DecodeBlocks(BitStream& bs, const Frame& f, UpdateBlocks_t& updates);
    // One JPEG macroblock into the sample buffer; baseSlot 0 or 2. Returns
    // whether every unit was DC only with one luminance value: a flat block.
    bool Decompress(BitStream& bs, const Frame& f, int baseSlot);
    template <int kBits, bool kUnchecked, bool kComputedExtra>
    bool DecompressUnits(BitStream& bs, const Frame& f, int baseSlot);
    // One VQ block into the sample buffer as 8x8 4:4:4.
    void VQ_Decompress(BitStream& bs, int colourCount);
    void YUVToRGB(const Frame& f, int column, int row, const uint8_t* samples);

    // The frame is decoded with the vector paths (simd_paths::Current()):
    // the wide Huffman look-up and flat blocks filled. The portable path
    // keeps the narrow look-up and converts every block, as a reference.
    bool vectorPaths_ = true;
    // On the vector paths, the balance of the last macroblocks' AC codes that
    // the look-up missed against their coefficients (ast2100.cpp), zero at
    // the start of every frame: while it is positive, the next macroblock's
    // coefficients are taken with their extra bits computed rather than from
    // the look-up (the form that suits large coefficients).
    int missBalance_ = 0;
    // The inverse DCT and colour conversion of that level.
    void (*idctAndClear_)(int32_t* d, uint8_t* samples) = nullptr;
    // Two units at once where the level has that form: a macroblock's units
    // then each have their own coefficients, and are transformed in pairs.
    void (*idctPairAndClear_)(int32_t* d0, uint8_t* s0, int32_t* d1, uint8_t* s1) = nullptr;
    ast2100_colour::BlockKernel convert_ = nullptr;
    // Sampling in force: 0 until a frame names one.
    int sampling_ = 0;
    // Luminance level the quantisation slots were last built for; -1 before.
    int quantLumaLevel_ = -1;
    // Multipliers in zigzag order. Slots 0/1: the frame's levels; 2/3:
    // level 0 (codes 4 and 12).
    const int64_t* quant_[4] = {};
    int16_t predictor_[3] = {};
    COLOR_CACHE cache_{};
    // One macroblock: dequantised coefficients of each unit (of the first
    // alone when units are transformed one by one), then samples.
    alignas(64) int32_t coef_[6][64];
    alignas(32) uint8_t samples_[6 * 64];
};
