// Deterministic test pictures: a desktop (flat areas, window chrome, text,
// gradients, a photo inset) and a photo (smooth shapes and fine texture).
#pragma once
#include <cstdint>

#include "encoders/ast2100/Ast2100Encoder.h"

namespace ast2100_encoder {

// The desktop's flat colours are ones the decoder's colour conversion can
// produce exactly, so that VQ-coded areas come back unchanged.
RgbImage DesktopImage(int width, int height, uint32_t seed = 1);
RgbImage PhotoImage(int width, int height, uint32_t seed = 1);

// Peak signal-to-noise ratio over all channels of the common area, in dB.
double Psnr(const RgbImage& a, const RgbImage& b);

}  // namespace ast2100_encoder
