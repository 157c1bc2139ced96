// Hermon (encoding 89): the whole screen in raster order, or 16 x 16 tiles,
// of 8-bit (2 bits a colour) or 16-bit (5 bits a colour) pixels.
#pragma once
#include "encoders/hermon/HermonEncoder.h"
#include "sim/VideoEncoder.h"

namespace sim {

class HermonVideoEncoder : public VideoEncoder {
public:
    HermonVideoEncoder(bool tiles, hermon_encoder::Depth depth) : tiles_(tiles), depth_(depth) {}
    static std::unique_ptr<VideoEncoder> FromForm(const FormWords& form, std::string& error);

    std::string name() const override { return "hermon"; }
    std::string form() const override;
    int32_t encoding() const override;
    int blockSize() const override { return kTile; }
    // The full-screen form always redraws everything.
    bool partialUpdates() const override { return tiles_; }
    EncodedFrame encode(const Picture& current, const Picture* previous) override;
    bool lossless() const override { return true; }
    Picture shown(const Picture& p) const override;
    FrameLayout layout(int width, int height) const override { return {width, height, 1}; }
    // The decoder's conversion buffer holds 1280 x 1024 pixels.
    int maxWidth() const override { return 1280; }
    int maxHeight() const override { return 1024; }

private:
    static constexpr int kTile = 16;
    bool tiles_;
    hermon_encoder::Depth depth_;
};

}  // namespace sim
