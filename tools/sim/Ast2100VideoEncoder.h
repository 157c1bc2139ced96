// AST2100 (encoding 87): JPEG macroblocks and VQ blocks of up to four
// colours, 4:4:4 (8 x 8 blocks) or 4:2:0 (16 x 16), at quality levels 0
// (coarsest) to 11. The viewer's level and mode (message 50) switch both.
#pragma once
#include "encoders/ast2100/Ast2100Encoder.h"
#include "sim/VideoEncoder.h"

namespace sim {

class Ast2100VideoEncoder : public FormatEncoder {
public:
    static constexpr int kFinestLevel = 11;

    explicit Ast2100VideoEncoder(const ast2100_encoder::Options& options);
    static std::unique_ptr<VideoEncoder> FromForm(const FormWords& form, std::string& error);

    std::string form() const override;
    bool partialUpdates() const override { return true; }
    EncodedFrame encode(const Picture& current, const Picture* previous) override;
    // Level for both components; mode 422 or 444 (others keep the sampling).
    bool setQuality(int level, int mode) override;

private:
    // The block size follows the sampling, and the largest desktop the block size.
    static FormatFacts FactsFor(const ast2100_encoder::Options& options);

    ast2100_encoder::Options options_;
};

}  // namespace sim
