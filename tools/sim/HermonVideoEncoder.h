// Hermon (encoding 89): the whole screen in raster order, or 16 x 16 tiles,
// of 8-bit (2 bits a colour) or 16-bit (5 bits a colour) pixels.
#pragma once
#include "encoders/hermon/HermonEncoder.h"
#include "decoder/RMDecoder.h"
#include "sim/VideoEncoder.h"

namespace sim {

class HermonVideoEncoder : public FormatEncoder {
public:
    // The decoder's conversion buffer holds 1280 x 1024 pixels.
    HermonVideoEncoder(bool tiles, hermon_encoder::Depth depth)
        : FormatEncoder({"hermon", encoding::kHermon, kTile, true, 1280, 1024}), tiles_(tiles), depth_(depth) {}
    static std::unique_ptr<VideoEncoder> FromForm(const FormWords& form, std::string& error);

    std::string form() const override;
    // The full-screen form always redraws everything.
    bool partialUpdates() const override { return tiles_; }
    EncodedFrame encode(const Picture& current, const Picture* previous) override;
    Picture shown(const Picture& p) const override;

private:
    static constexpr int kTile = 16;
    bool tiles_;
    hermon_encoder::Depth depth_;
};

}  // namespace sim
