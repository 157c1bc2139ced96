// Pilot3 (encoding 97): full screens of 32 or 16 run-length-coded bit planes,
// 8- or 4-bit palette indices, or a text screen; or 32 x 32 tiles of planes
// or 8-bit indices.
#pragma once
#include "encoders/pilot3/Pilot3Encoder.h"
#include "sim/VideoEncoder.h"

namespace sim {

class Pilot3VideoEncoder : public VideoEncoder {
public:
    enum class Kind { Planes32, Planes16, Palette8, Palette4, Text };

    Pilot3VideoEncoder(Kind kind, bool tiles) : kind_(kind), tiles_(tiles) {}
    static std::unique_ptr<VideoEncoder> FromForm(const FormWords& form, std::string& error);

    std::string name() const override { return "pilot3"; }
    std::string form() const override;
    int32_t encoding() const override;
    int blockSize() const override { return kTile; }
    bool partialUpdates() const override { return tiles_; }
    EncodedFrame encode(const Picture& current, const Picture* previous) override;
    // Text screens are black and white: lossless only for such pictures.
    bool lossless() const override { return true; }
    Picture shown(const Picture& p) const override;
    FrameLayout layout(int width, int height) const override { return {width, height, 1}; }
    // 8 MiB work buffers: 2097152 pixels.
    int maxWidth() const override { return 2048; }
    int maxHeight() const override { return 1024; }

private:
    static constexpr int kTile = 32;
    // The full-screen payload and the picture it shows.
    pilot3_encoder::Encoded full(const Picture& p) const;

    Kind kind_;
    bool tiles_;
};

}  // namespace sim
