// Creates the encoding-88 bit-stream decoder for the ASPEED adapter.
#pragma once
#include "decoder/FrameBuffer.h"
#include "decoder/aspeed/ASTDecode.h"

// The caller owns the result and deletes it through ASTDecode.
ASTDecode* MakeAspeedJpegDecoder(const unsigned char* payload, FrameBuffer frame);
