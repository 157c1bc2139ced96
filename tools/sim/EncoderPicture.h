// The pictures of the Hermon and Pilot3 encoders, which hold the same
// 0x00RRGGBB pixels as ours.
#pragma once
#include "encoders/RgbImage.h"
#include "sim/Picture.h"

namespace sim {

inline ::RgbImage ToEncoderImage(const Picture& p) {
    ::RgbImage out(static_cast<size_t>(p.width), static_cast<size_t>(p.height));
    out.pixels = p.pixels;
    return out;
}

inline Picture FromEncoderImage(const ::RgbImage& image) {
    Picture out(static_cast<int>(image.width), static_cast<int>(image.height));
    out.pixels = image.pixels;
    return out;
}

}  // namespace sim
