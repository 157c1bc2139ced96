/*
 * Turns macroblocks of quantised coefficients into a JPEG with libjpeg, and decodes JPEG data to
 * YCbCr or RGB. Writing bypasses colour conversion and the DCT: blocks are copied into libjpeg's
 * virtual arrays and entropy-coded as they are. Both directions replace libjpeg's exit-on-error
 * handler with a longjmp back into the calling function, which releases its resources and returns
 * an empty vector. For that reason the jump target is set before the first libjpeg call that can
 * fail.
 */
#include "JpegFromCoefficients.h"

#include <csetjmp>
#include <cstdio>
#include <cstdlib>
// clang-format off
#include <jpeglib.h>
// clang-format on

namespace astjpeg_test {
namespace {

// pub must stay the first member: libjpeg keeps just a pointer to it, and OnError casts that
// pointer back to the whole structure to reach jump.
struct ErrorManager {
    jpeg_error_mgr pub;
    std::jmp_buf jump;
};

// libjpeg requires error_exit not to return, so control leaves through the jump buffer; the setjmp
// there then yields 1.
void OnError(j_common_ptr cinfo) {
    std::longjmp(reinterpret_cast<ErrorManager*>(cinfo->err)->jump, 1);
}

}  // namespace

std::vector<uint8_t> JpegFromCoefficients(std::span<const aspeed_jpeg_enc::Macroblock> mbs, int width, int height,
                                          const std::array<uint16_t, 64>& qY, const std::array<uint16_t, 64>& qC) {
    // Partial macroblocks count as whole ones: 17 x 16 pixels give 2 columns and 1 row, so mbs
    // must hold exactly 2 entries.
    const int cols = (width + 15) / 16, rows = (height + 15) / 16;
    if (width <= 0 || height <= 0 || mbs.size() != size_t(cols) * size_t(rows)) return {};
    jpeg_compress_struct cinfo;
    ErrorManager err;
    cinfo.err = jpeg_std_error(&err.pub);
    err.pub.error_exit = OnError;
    unsigned char* mem = nullptr;
    unsigned long memSize = 0;
    if (setjmp(err.jump)) {
        jpeg_destroy_compress(&cinfo);
        // mem starts as null, which free accepts, so an error before the destination has allocated
        // anything is handled too.
        std::free(mem);
        return {};
    }
    jpeg_create_compress(&cinfo);
    jpeg_mem_dest(&cinfo, &mem, &memSize);
    cinfo.image_width = JDIMENSION(width);
    cinfo.image_height = JDIMENSION(height);
    cinfo.input_components = 3;
    cinfo.in_color_space = JCS_YCbCr;
    jpeg_set_defaults(&cinfo);
    // Restores default sampling factors, so the factors are assigned after it.
    jpeg_set_colorspace(&cinfo, JCS_YCbCr);
    cinfo.comp_info[0].h_samp_factor = cinfo.comp_info[0].v_samp_factor = 2;
    for (int c = 1; c < 3; ++c) cinfo.comp_info[c].h_samp_factor = cinfo.comp_info[c].v_samp_factor = 1;
    unsigned int tables[2][64];
    for (int i = 0; i < 64; ++i) {
        tables[0][i] = qY[size_t(i)];
        tables[1][i] = qC[size_t(i)];
    }
    // Scale 100 leaves the values alone, but TRUE forces baseline limits: an entry above 255
    // becomes 255 and a 0 becomes 1.
    jpeg_add_quant_table(&cinfo, 0, tables[0], 100, TRUE);
    jpeg_add_quant_table(&cinfo, 1, tables[1], 100, TRUE);
    cinfo.optimize_coding = FALSE;

    jvirt_barray_ptr arrays[3];
    // Sizes are in 8 x 8 blocks and cover the padded picture: 17 x 16 pixels need 4 x 2 luma
    // blocks and 2 x 1 for each chroma component.
    const JDIMENSION blocksW[3] = {JDIMENSION(cols * 2), JDIMENSION(cols), JDIMENSION(cols)};
    const JDIMENSION blocksH[3] = {JDIMENSION(rows * 2), JDIMENSION(rows), JDIMENSION(rows)};
    for (int c = 0; c < 3; ++c)
        arrays[c] = (*cinfo.mem->request_virt_barray)(reinterpret_cast<j_common_ptr>(&cinfo), JPOOL_IMAGE, TRUE,
                                                      blocksW[c], blocksH[c], c == 0 ? 2 : 1);
    // This allocates the requested arrays and prepares the output without reading a coefficient,
    // so it has to come before the access calls below, and the filling can follow it.
    jpeg_write_coefficients(&cinfo, arrays);
    for (int c = 0; c < 3; ++c)
        for (JDIMENSION by = 0; by < blocksH[c]; ++by) {
            JBLOCKARRAY row = (*cinfo.mem->access_virt_barray)(reinterpret_cast<j_common_ptr>(&cinfo), arrays[c], by,
                                                               1, TRUE);
            for (JDIMENSION bx = 0; bx < blocksW[c]; ++bx) {
                const aspeed_jpeg_enc::Macroblock* mb;
                int unit;
                if (c == 0) {
                    // Maps a luma block to its macroblock and unit: with 2 columns, block (3, 1)
                    // belongs to macroblock 1 and is unit 1 * 2 + 1 = 3.
                    mb = &mbs[size_t(by / 2) * size_t(cols) + bx / 2];
                    unit = int((by % 2) * 2 + bx % 2);
                } else {
                    mb = &mbs[size_t(by) * size_t(cols) + bx];
                    // Component 1 takes unit 4 and component 2 takes unit 5.
                    unit = 3 + c;
                }
                for (int i = 0; i < 64; ++i) row[0][bx][i] = mb->coef[unit][i];
            }
        }
    // The encoding pass over the filled arrays runs here, and mem and memSize get their final
    // values.
    jpeg_finish_compress(&cinfo);
    jpeg_destroy_compress(&cinfo);
    // The bytes are copied out before the buffer is freed; destroying the compressor left that
    // buffer allocated.
    std::vector<uint8_t> out(mem, mem + memSize);
    std::free(mem);
    return out;
}

namespace {

// width and height are what the caller expects, not outputs: a JPEG of another size gives an empty
// result, as does a libjpeg error.
std::vector<uint8_t> Decode(const std::vector<uint8_t>& jpeg, int width, int height, J_COLOR_SPACE space) {
    jpeg_decompress_struct cinfo;
    ErrorManager err;
    cinfo.err = jpeg_std_error(&err.pub);
    err.pub.error_exit = OnError;
    // On the heap: the error path longjmps past this frame, which must hold no destructors.
    std::vector<uint8_t>* out = new std::vector<uint8_t>(size_t(width) * size_t(height) * 3);
    if (setjmp(err.jump)) {
        jpeg_destroy_decompress(&cinfo);
        delete out;
        return {};
    }
    jpeg_create_decompress(&cinfo);
    jpeg_mem_src(&cinfo, jpeg.data(), static_cast<unsigned long>(jpeg.size()));
    jpeg_read_header(&cinfo, TRUE);
    // Set after jpeg_read_header, which would overwrite these choices with defaults, and before
    // jpeg_start_decompress, which uses them.
    cinfo.out_color_space = space;
    cinfo.dct_method = JDCT_ISLOW;
    cinfo.do_fancy_upsampling = FALSE;
    jpeg_start_decompress(&cinfo);
    // The buffer was sized from the arguments, so a larger picture would make the row loop write
    // past its end.
    if (int(cinfo.output_width) != width || int(cinfo.output_height) != height || cinfo.output_components != 3) {
        jpeg_destroy_decompress(&cinfo);
        delete out;
        return {};
    }
    while (cinfo.output_scanline < cinfo.output_height) {
        JSAMPROW row = out->data() + size_t(cinfo.output_scanline) * size_t(width) * 3;
        jpeg_read_scanlines(&cinfo, &row, 1);
    }
    jpeg_finish_decompress(&cinfo);
    jpeg_destroy_decompress(&cinfo);
    // Takes over the bytes without copying them; the emptied heap vector still has to be deleted.
    std::vector<uint8_t> result = std::move(*out);
    delete out;
    return result;
}

}  // namespace

std::vector<uint8_t> DecodeToYcc(const std::vector<uint8_t>& jpeg, int width, int height) {
    return Decode(jpeg, width, height, JCS_YCbCr);
}

std::vector<uint8_t> DecodeToRgb(const std::vector<uint8_t>& jpeg, int width, int height) {
    return Decode(jpeg, width, height, JCS_RGB);
}

}  // namespace astjpeg_test
