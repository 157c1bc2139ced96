// Pilot3 (encoding 97): full screens of 32 or 16 run-length-coded bit planes,
// 8- or 4-bit palette indices, or a text screen; or 32 x 32 tiles of planes
// or 8-bit indices.
#pragma once
#include "encoders/pilot3/Pilot3Encoder.h"
#include "decoder/RMDecoder.h"
#include "sim/VideoEncoder.h"

namespace sim {

class Pilot3VideoEncoder : public FormatEncoder {
public:
    enum class Kind { Planes32, Planes16, Palette8, Palette4, Text };

    // 8 MiB work buffers: 2097152 pixels. Text screens are black and white:
    // lossless only for such pictures.
    Pilot3VideoEncoder(Kind kind, bool tiles)
        : FormatEncoder({"pilot3", encoding::kPilot3, kTile, true, 2048, 1024}), kind_(kind), tiles_(tiles) {}
    static std::unique_ptr<VideoEncoder> FromForm(const FormWords& form, std::string& error);

    std::string form() const override;
    bool partialUpdates() const override { return tiles_; }
    EncodedFrame encode(const Picture& current, const Picture* previous) override;
    Picture shown(const Picture& p) const override;

private:
    static constexpr int kTile = 32;
    // The full-screen payload and the picture it shows.
    pilot3_encoder::Encoded full(const Picture& p) const;

    Kind kind_;
    bool tiles_;
};

}  // namespace sim
