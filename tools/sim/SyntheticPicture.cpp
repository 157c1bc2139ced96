/*
 * Draws a named test picture with a seeded generator, then copies its RGB bytes pixel by pixel
 * into the simulator's own picture type. The name is checked first, so a refused name costs no
 * drawing.
 */
#include "sim/SyntheticPicture.h"

#include "encoders/ast2100/SyntheticImages.h"

namespace sim {
namespace {

// The generators' fixed seed: every run serves the same picture.
constexpr uint32_t kSeed = 7;

}  // namespace

bool MakeSyntheticPicture(const std::string& name, int width, int height, Picture& out, std::string& error) {
    ast2100_encoder::RgbImage image;
    if (name == "desktop") image = ast2100_encoder::DesktopImage(width, height, kSeed);
    else if (name == "photo") image = ast2100_encoder::PhotoImage(width, height, kSeed);
    else {
        error = "no generated picture \"" + name + "\" (desktop | photo)";
        return false;
    }
    // Reached only with a known name; on refusal the caller's picture keeps its old contents.
    out = Picture(width, height);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            const uint8_t* px = image.at(x, y);
            out.set(x, y, Rgb(px[0], px[1], px[2]));
        }
    return true;
}

}  // namespace sim
