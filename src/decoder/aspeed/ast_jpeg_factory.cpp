#include "decoder/aspeed/ASTDecode.h"

// Stand-in until the decoder of encoding 88 lands: no decoder, so such a
// rectangle decodes nothing and reports failure.
ASTDecode* MakeAspeedJpegDecoder(const unsigned char*, FrameBuffer) { return nullptr; }
