#include "decoder/aspeed/ast_jpeg_factory.h"

#include "decoder/aspeed/ast_jpeg.h"

ASTDecode* MakeAspeedJpegDecoder(const unsigned char* payload, FrameBuffer frame) {
    return new ast_jpeg(payload, frame);
}
