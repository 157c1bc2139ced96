/*
 * Builds and reads baseline JPEG data in memory through libjpeg. The writers share one set-up
 * object that fixes colour space, sampling and quantisation tables; one writer hands it finished
 * coefficient blocks, the others feed it pixel rows, and both paths finish the compression before
 * taking the bytes out. Decoding goes the other way, to interleaved YCbCr rows, while the marker
 * walk works on the raw bytes without libjpeg. Errors go to libjpeg's standard handler, which
 * prints a message and exits the process, so callers get no failure value.
 */
#include "libjpeg_support.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
// clang-format off
#include <jpeglib.h>
// clang-format on

namespace libjpeg_support {
namespace {

using ast2100_encoder::Coefficients;
using ast2100_encoder::Sampling;

// Must stay where it was constructed: c.err points at the err member, and the memory destination
// keeps the addresses of out and size. A copy would still refer to the old object.
struct Compressor {
    jpeg_compress_struct c{};
    jpeg_error_mgr err{};
    unsigned char* out = nullptr;
    unsigned long size = 0;

    Compressor(int width, int height, J_COLOR_SPACE in, Sampling sampling, const uint8_t* lumaQ,
               const uint8_t* chromaQ) {
        // The error handler has to be in place before jpeg_create_compress, which already reports
        // its errors through it.
        c.err = jpeg_std_error(&err);
        jpeg_create_compress(&c);
        // With out null and size 0, libjpeg allocates the buffer itself and replaces it with a
        // larger one as the data grows.
        jpeg_mem_dest(&c, &out, &size);
        c.image_width = static_cast<JDIMENSION>(width);
        c.image_height = static_cast<JDIMENSION>(height);
        c.input_components = 3;
        c.in_color_space = in;
        // Needs in_color_space to be set, and fills in every other parameter, so the settings of
        // this constructor that differ from the defaults come after it.
        jpeg_set_defaults(&c);
        // Resets the sampling factors and table numbers of the components, so it has to precede
        // the assignments to comp_info below.
        jpeg_set_colorspace(&c, JCS_YCbCr);
        c.optimize_coding = FALSE;
        c.dct_method = JDCT_ISLOW;
        const int f = sampling == Sampling::k420 ? 2 : 1;
        c.comp_info[0].h_samp_factor = c.comp_info[0].v_samp_factor = f;
        for (int i = 1; i < 3; ++i) c.comp_info[i].h_samp_factor = c.comp_info[i].v_samp_factor = 1;
        unsigned int q[2][64];
        for (int i = 0; i < 64; ++i) {
            q[0][i] = lumaQ[i];
            q[1][i] = chromaQ[i];
        }
        // A scale of 100 percent keeps the entries as they are; TRUE limits them to 1..255, so of
        // the byte values only 0 changes, to 1.
        jpeg_add_quant_table(&c, 0, q[0], 100, TRUE);
        jpeg_add_quant_table(&c, 1, q[1], 100, TRUE);
        c.comp_info[0].quant_tbl_no = 0;
        c.comp_info[1].quant_tbl_no = c.comp_info[2].quant_tbl_no = 1;
    }
    // Call once, after jpeg_finish_compress: that call flushes the last bytes and stores the final
    // out and size. Destroying the compressor does not release the output buffer, hence the
    // separate free.
    std::vector<uint8_t> Take() {
        std::vector<uint8_t> v(out, out + size);
        jpeg_destroy_compress(&c);
        std::free(out);
        out = nullptr;
        return v;
    }
};

// Expects rows of width * 3 bytes with no padding between them. jpeg_write_scanlines advances
// next_scanline, which drives the loop.
std::vector<uint8_t> Pixels(Compressor& k, const ast2100_encoder::RgbImage& image) {
    jpeg_start_compress(&k.c, TRUE);
    while (k.c.next_scanline < k.c.image_height) {
        const size_t offset = static_cast<size_t>(k.c.next_scanline) * image.width * 3;
        JSAMPROW row = const_cast<JSAMPROW>(image.rgb.data() + offset);
        jpeg_write_scanlines(&k.c, &row, 1);
    }
    jpeg_finish_compress(&k.c);
    return k.Take();
}

}  // namespace

std::vector<uint8_t> WriteCoefficients(int width, int height, Sampling sampling, const uint8_t lumaQ[64],
                                       const uint8_t chromaQ[64], const std::vector<Coefficients>& units) {
    Compressor k(width, height, JCS_YCbCr, sampling, lumaQ, chromaQ);
    // A 4:2:0 macroblock covers 16 x 16 pixels and a 4:4:4 one 8 x 8, so f is the number of luma
    // blocks along each side of a macroblock.
    const int mb = sampling == Sampling::k420 ? 16 : 8;
    const int columns = width / mb, rows = height / mb;
    const int f = mb / 8;
    jvirt_barray_ptr arrays[3];
    for (int ci = 0; ci < 3; ++ci) {
        const int s = ci == 0 ? f : 1;
        // The last argument is the number of block rows that may be accessed at once; the
        // coefficient writer takes a component's full sampling height per macroblock row. For 32 x
        // 16 in 4:2:0, luma gets 4 x 2 blocks and each chroma array 2 x 1.
        arrays[ci] = k.c.mem->request_virt_barray(reinterpret_cast<j_common_ptr>(&k.c), JPOOL_IMAGE, TRUE,
                                                  static_cast<JDIMENSION>(columns * s),
                                                  static_cast<JDIMENSION>(rows * s), static_cast<JDIMENSION>(s));
    }
    // The requests above reserve nothing yet; the arrays have memory, and may be accessed, from
    // here on.
    k.c.mem->realize_virt_arrays(reinterpret_cast<j_common_ptr>(&k.c));
    const size_t per = sampling == Sampling::k420 ? 6 : 3;
    for (int row = 0; row < rows; ++row)
        for (int column = 0; column < columns; ++column) {
            const Coefficients* u = units.data() + (static_cast<size_t>(row) * columns + column) * per;
            auto put = [&](int ci, int bx, int by, const Coefficients& src) {
                JBLOCKARRAY b = k.c.mem->access_virt_barray(reinterpret_cast<j_common_ptr>(&k.c), arrays[ci],
                                                            static_cast<JDIMENSION>(by), 1, TRUE);
                for (int i = 0; i < 64; ++i) b[0][bx][i] = src[i];
            };
            if (f == 2) {
                // Units 0 to 3 go left to right, then down: unit 2 has y & 1 = 0 and y >> 1 = 1,
                // so it lands in the left block of the lower row.
                for (int y = 0; y < 4; ++y) put(0, column * 2 + (y & 1), row * 2 + (y >> 1), u[y]);
                put(1, column, row, u[4]);
                put(2, column, row, u[5]);
            } else {
                put(0, column, row, u[0]);
                put(1, column, row, u[1]);
                put(2, column, row, u[2]);
            }
        }
    jpeg_write_coefficients(&k.c, arrays);
    // The blocks are entropy-coded here, as jpeg_write_coefficients just prepares the output, so
    // the arrays must live until this call returns.
    jpeg_finish_compress(&k.c);
    return k.Take();
}

std::vector<uint8_t> CompressRgb(const ast2100_encoder::RgbImage& image, Sampling sampling, const uint8_t lumaQ[64],
                                 const uint8_t chromaQ[64]) {
    Compressor k(image.width, image.height, JCS_RGB, sampling, lumaQ, chromaQ);
    return Pixels(k, image);
}

std::vector<uint8_t> CompressRgbQuality(const ast2100_encoder::RgbImage& image, int quality) {
    uint8_t ones[64];
    std::fill(ones, ones + 64, 1);
    Compressor k(image.width, image.height, JCS_RGB, Sampling::k420, ones, ones);
    // Overwrites quantisation tables 0 and 1, the two the components refer to, so the ones passed
    // to the constructor have no effect on the result.
    jpeg_set_quality(&k.c, quality, TRUE);
    return Pixels(k, image);
}

std::vector<uint8_t> DecodeToYCbCr(const std::vector<uint8_t>& jpeg, int& width, int& height) {
    jpeg_decompress_struct d{};
    jpeg_error_mgr err{};
    d.err = jpeg_std_error(&err);
    jpeg_create_decompress(&d);
    jpeg_mem_src(&d, jpeg.data(), static_cast<unsigned long>(jpeg.size()));
    jpeg_read_header(&d, TRUE);
    // These settings belong between jpeg_read_header, which sets defaults for them, and
    // jpeg_start_decompress, which acts on them.
    d.out_color_space = JCS_YCbCr;
    d.dct_method = JDCT_ISLOW;
    d.do_fancy_upsampling = FALSE;
    jpeg_start_decompress(&d);
    // The output size is taken after jpeg_start_decompress, which computes it; the caller's values
    // are overwritten, not read.
    width = static_cast<int>(d.output_width);
    height = static_cast<int>(d.output_height);
    std::vector<uint8_t> out(static_cast<size_t>(width) * height * 3);
    while (d.output_scanline < d.output_height) {
        JSAMPROW row = out.data() + static_cast<size_t>(d.output_scanline) * width * 3;
        jpeg_read_scanlines(&d, &row, 1);
    }
    jpeg_finish_decompress(&d);
    jpeg_destroy_decompress(&d);
    return out;
}

// Returns the segments found so far when the data ends early or a length does not fit. The
// start-of-scan segment is included as the last one.
std::vector<Segment> Segments(const std::vector<uint8_t>& jpeg) {
    std::vector<Segment> out;
    size_t i = 2;  // after SOI
    while (i + 4 <= jpeg.size() && jpeg[i] == 0xFF) {
        const uint8_t marker = jpeg[i + 1];
        // The big-endian length counts its own two bytes: 00 43 means 67, so the body is 65 bytes
        // and the next marker lies 69 bytes after this one.
        const size_t length = static_cast<size_t>(jpeg[i + 2]) << 8 | jpeg[i + 3];
        // A length below 2 would put the end of the body before its start.
        if (length < 2 || i + 2 + length > jpeg.size()) break;
        out.push_back({marker, std::vector<uint8_t>(jpeg.begin() + static_cast<std::ptrdiff_t>(i + 4),
                                                    jpeg.begin() + static_cast<std::ptrdiff_t>(i + 2 + length))});
        // Entropy-coded data follows the scan header, with no length to step over it.
        if (marker == 0xDA) break;  // start of scan
        i += 2 + length;
    }
    return out;
}

}  // namespace libjpeg_support
