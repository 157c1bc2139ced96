// Helpers shared by the tests of the encoding-88 decoder.
#pragma once
#include <cstdint>
#include <vector>

#include "decoder/aspeed/ast_jpeg.h"
#include "encoders/aspeed_jpeg/AspeedJpegEncoder.h"

namespace astjpeg_test {

inline constexpr uint8_t kUntouched = 0xA5;

struct Frame {
    int width = 0;
    int height = 0;
    int stride = 0;  // padded width
    std::vector<uint8_t> pixels;
    int result = -1;

    const uint8_t* at(int x, int y) const { return &pixels[(size_t(y) * size_t(stride) + size_t(x)) * 4]; }
};

inline int Pad16(int v) { return (v + 15) / 16 * 16; }

// Decodes `payload` into a frame buffer of the padded size, filled with kUntouched.
inline Frame DecodeFrame(const std::vector<uint8_t>& payload, int width, int height) {
    Frame f;
    f.width = width;
    f.height = height;
    f.stride = Pad16(width);
    f.pixels.assign(size_t(f.stride) * size_t(Pad16(height)) * 4, kUntouched);
    ast_jpeg decoder(payload.data(), FrameBuffer(f.pixels.data(), f.pixels.size()));
    ASTDecodeInfo info;
    info.decoderId = 88;
    info.width = static_cast<int16_t>(width);
    info.height = static_cast<int16_t>(height);
    UpdateBlock blocks[4];
    UpdateBlocks_t updates{0, blocks};
    f.result = decoder.decode(info, updates, static_cast<uint32_t>(payload.size()));
    return f;
}

// A macroblock of flat units: only the DC coefficients are set.
inline aspeed_jpeg_enc::Macroblock Flat(uint8_t code, int16_t yDc, int16_t cbDc = 0, int16_t crDc = 0,
                                        uint8_t column = 0, uint8_t row = 0) {
    aspeed_jpeg_enc::Macroblock mb;
    mb.code = code;
    mb.column = column;
    mb.row = row;
    for (int u = 0; u < 4; ++u) mb.coef[u][0] = yDc;
    mb.coef[4][0] = cbDc;
    mb.coef[5][0] = crDc;
    return mb;
}

}  // namespace astjpeg_test
