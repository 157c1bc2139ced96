// The rectangle a decoder is made for: the whole screen at the origin.
#pragma once
#include <cstdint>

#include "decoder/RMDecoder.h"

inline Decodeinfo ScreenInfo(int32_t encodingNumber, int16_t width, int16_t height) {
    Decodeinfo info;
    info.width = width;
    info.height = height;
    info.encoding = encodingNumber;
    return info;
}
