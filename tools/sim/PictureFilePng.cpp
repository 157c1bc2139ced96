/*
 * Loads a PNG file and repacks its three bytes a pixel into 0x00RRGGBB words.
 */
#include "imageio/Png.h"
#include "sim/PictureFile.h"

namespace sim {

bool LoadPicture(const std::string& path, Picture& out, std::string& error) {
    imageio::RgbImage image;
    if (!imageio::ReadPng(path, image, &error)) return false;
    out = Picture(image.width, image.height);
    for (int y = 0; y < image.height; ++y)
        for (int x = 0; x < image.width; ++x) {
            // Rows follow each other without padding: at width 10, pixel (2, 1) starts at byte 36.
            const uint8_t* p = &image.rgb[(static_cast<size_t>(y) * static_cast<size_t>(image.width) + static_cast<size_t>(x)) * 3];
            out.set(x, y, Rgb(p[0], p[1], p[2]));
        }
    return true;
}

}  // namespace sim
