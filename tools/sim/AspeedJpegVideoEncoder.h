// The older ASPEED JPEG-style video (encoding 88): 16 x 16 macroblocks in
// 4:2:0, quantised at level 0 (coarsest) to 7 (finest). Changed macroblocks
// are sent with their positions.
#pragma once
#include "encoders/aspeed_jpeg/AspeedJpegEncoder.h"
#include "sim/VideoEncoder.h"

namespace sim {

class AspeedJpegVideoEncoder : public FormatEncoder {
public:
    static constexpr int kFinestLevel = 7;

    explicit AspeedJpegVideoEncoder(int level);
    static std::unique_ptr<VideoEncoder> FromForm(const FormWords& form, std::string& error);

    std::string form() const override { return "level=" + std::to_string(params_.levelA); }
    bool partialUpdates() const override { return true; }
    EncodedFrame encode(const Picture& current, const Picture* previous) override;
    // The level, limited to the format's 0 to 7; the mode is always 4:2:0.
    bool setQuality(int level, int mode) override;

private:
    aspeed_jpeg_enc::FrameParams params_;
};

}  // namespace sim
