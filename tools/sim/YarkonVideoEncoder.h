// Yarkon (encoding 96): 16 x 16 tiles of 5-bit-per-colour pixels, raw or
// hextile, the tile list plain or Huffman- or run-length-compressed.
#pragma once
#include "encoders/yarkon/YarkonEncoder.h"
#include "sim/VideoEncoder.h"

namespace sim {

class YarkonVideoEncoder : public FormatEncoder {
public:
    YarkonVideoEncoder(yarkonenc::TileCoding coding, yarkonenc::Compression compression);
    // Null with the reason when the form has a word it does not know.
    static std::unique_ptr<VideoEncoder> FromForm(const FormWords& form, std::string& error);

    std::string form() const override;
    bool partialUpdates() const override { return true; }
    EncodedFrame encode(const Picture& current, const Picture* previous) override;
    Picture shown(const Picture& p) const override;

    // The chip's pixel value of an 0x00RRGGBB colour: 5 bits each.
    static uint16_t Pixel(uint32_t rgb);

private:
    yarkonenc::TileCoding coding_;
    yarkonenc::Compression compression_;
};

}  // namespace sim
