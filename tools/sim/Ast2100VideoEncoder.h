// AST2100 (encoding 87): JPEG macroblocks and VQ blocks of up to four
// colours, 4:4:4 (8 x 8 blocks) or 4:2:0 (16 x 16), at quality levels 0
// (coarsest) to 11. The viewer's level and mode (message 50) switch both.
#pragma once
#include "encoders/ast2100/Ast2100Encoder.h"
#include "sim/VideoEncoder.h"

namespace sim {

class Ast2100VideoEncoder : public VideoEncoder {
public:
    static constexpr int kFinestLevel = 11;

    explicit Ast2100VideoEncoder(const ast2100_encoder::Options& options) : options_(options) {}
    static std::unique_ptr<VideoEncoder> FromForm(const FormWords& form, std::string& error);

    std::string name() const override { return "ast2100"; }
    std::string form() const override;
    int32_t encoding() const override;
    int blockSize() const override;
    bool partialUpdates() const override { return true; }
    EncodedFrame encode(const Picture& current, const Picture* previous) override;
    // Level for both components; mode 422 or 444 (others keep the sampling).
    bool setQuality(int level, int mode) override;
    bool lossless() const override { return false; }
    FrameLayout layout(int width, int height) const override;
    // Block positions are 8 bits; the changed-block list holds 32768 blocks.
    int maxWidth() const override { return 256 * blockSize(); }
    int maxHeight() const override { return 128 * blockSize(); }

private:
    ast2100_encoder::Options options_;
};

}  // namespace sim
