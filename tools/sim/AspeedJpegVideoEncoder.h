// The older ASPEED JPEG-style video (encoding 88): 16 x 16 macroblocks in
// 4:2:0, quantised at level 0 (coarsest) to 7 (finest). Changed macroblocks
// are sent with their positions.
#pragma once
#include "encoders/aspeed_jpeg/AspeedJpegEncoder.h"
#include "sim/VideoEncoder.h"

namespace sim {

class AspeedJpegVideoEncoder : public VideoEncoder {
public:
    static constexpr int kFinestLevel = 7;

    explicit AspeedJpegVideoEncoder(int level) { params_.levelA = static_cast<uint8_t>(level); }
    static std::unique_ptr<VideoEncoder> FromForm(const FormWords& form, std::string& error);

    std::string name() const override { return "aspeed-jpeg"; }
    std::string form() const override { return "level=" + std::to_string(params_.levelA); }
    int32_t encoding() const override;
    int blockSize() const override { return aspeed_jpeg_enc::kMacroblock; }
    bool partialUpdates() const override { return true; }
    EncodedFrame encode(const Picture& current, const Picture* previous) override;
    // The level, limited to the format's 0 to 7; the mode is always 4:2:0.
    bool setQuality(int level, int mode) override;
    bool lossless() const override { return false; }
    FrameLayout layout(int width, int height) const override;
    // Positions are 7 bits of macroblocks.
    int maxWidth() const override { return 128 * aspeed_jpeg_enc::kMacroblock; }
    int maxHeight() const override { return maxWidth(); }

private:
    aspeed_jpeg_enc::FrameParams params_;
};

}  // namespace sim
