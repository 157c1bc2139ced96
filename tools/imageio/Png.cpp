/*
 * Moves pictures between PNG files, raw frame buffers and RgbImage, whose rgb vector holds three
 * bytes per pixel, red first, with no padding between rows. WritePng and ReadPng drive libpng in
 * the order it requires and report failure by returning false with an optional message.
 * FromFrameBuffer does no file work; its result can go straight to WritePng.
 */
#include "imageio/Png.h"

#include <png.h>

#include <cstdio>
#include <memory>

namespace imageio {

namespace {
// Closes the file on each way out of the functions below, including the return after a libpng
// error.
struct FileCloser {
    void operator()(FILE* f) const {
        if (f != nullptr) std::fclose(f);
    }
};
using File = std::unique_ptr<FILE, FileCloser>;

// Callers that want no message pass null.
void Fail(std::string* error, const std::string& what) {
    if (error != nullptr) *error = what;
}
}  // namespace

bool WritePng(const std::string& path, const RgbImage& image, std::string* error) {
    File f(std::fopen(path.c_str(), "wb"));
    if (!f) {
        Fail(error, "cannot create " + path);
        return false;
    }
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png != nullptr ? png_create_info_struct(png) : nullptr;
    // One of the two is null here, so there is never an info struct to free.
    if (png == nullptr || info == nullptr) {
        png_destroy_write_struct(&png, nullptr);
        Fail(error, "out of memory");
        return false;
    }
    // A libpng error in any later call jumps back to here. Keep locals with destructors out of the
    // code below, as the jump would skip them.
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        Fail(error, "cannot write " + path);
        return false;
    }
    png_init_io(png, f.get());
    png_set_IHDR(png, info, static_cast<png_uint_32>(image.width), static_cast<png_uint_32>(image.height), 8,
                 PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_set_compression_level(png, 3);
    png_write_info(png, info);
    for (int y = 0; y < image.height; ++y) {
        png_write_row(png, image.rgb.data() + static_cast<size_t>(y) * static_cast<size_t>(image.width) * 3);
    }
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    return true;
}

bool ReadPng(const std::string& path, RgbImage& image, std::string* error) {
    File f(std::fopen(path.c_str(), "rb"));
    if (!f) {
        Fail(error, "cannot open " + path);
        return false;
    }
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png != nullptr ? png_create_info_struct(png) : nullptr;
    if (png == nullptr || info == nullptr) {
        png_destroy_read_struct(&png, nullptr, nullptr);
        Fail(error, "out of memory");
        return false;
    }
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_read_struct(&png, &info, nullptr);
        Fail(error, "not a readable PNG: " + path);
        return false;
    }
    png_init_io(png, f.get());
    png_read_info(png, info);
    // Together these reduce each kind of pixel to 8-bit RGB, the 3 bytes per pixel that the buffer
    // below is sized for. They must come before png_read_update_info, which puts them into effect.
    png_set_strip_16(png);
    png_set_strip_alpha(png);
    png_set_palette_to_rgb(png);
    png_set_gray_to_rgb(png);
    png_read_update_info(png, info);
    // The caller's image is filled in place, so after a failure in a later row it holds the new
    // size and only some of the rows.
    image.width = static_cast<int>(png_get_image_width(png, info));
    image.height = static_cast<int>(png_get_image_height(png, info));
    image.rgb.assign(static_cast<size_t>(image.width) * static_cast<size_t>(image.height) * 3, 0);
    for (int y = 0; y < image.height; ++y) {
        png_read_row(png, image.rgb.data() + static_cast<size_t>(y) * static_cast<size_t>(image.width) * 3, nullptr);
    }
    png_destroy_read_struct(&png, &info, nullptr);
    return true;
}

RgbImage FromFrameBuffer(const uint8_t* frame, size_t frameLength, int width, int height, int stride,
                         int blueOffset) {
    RgbImage out;
    out.width = width;
    out.height = height;
    out.rgb.assign(static_cast<size_t>(width) * static_cast<size_t>(height) * 3, 0);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            // The stride counts pixels, not bytes. With stride 800 and blueOffset 0, pixel (2, 1)
            // starts at (800 + 2) * 4 = 3208, and blue, green and red follow in that order.
            size_t at = (static_cast<size_t>(y) * static_cast<size_t>(stride) + static_cast<size_t>(x)) * 4 +
                        static_cast<size_t>(blueOffset);
            // Pixels beyond the end of a short frame stay black.
            if (at + 3 > frameLength) continue;
            uint8_t* px = &out.rgb[(static_cast<size_t>(y) * static_cast<size_t>(width) + static_cast<size_t>(x)) * 3];
            px[0] = frame[at + 2];
            px[1] = frame[at + 1];
            px[2] = frame[at];
        }
    }
    return out;
}

}  // namespace imageio
