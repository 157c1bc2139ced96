// The run-length decoding loop, written once and built into each unit that
// includes it with that unit's vector helpers: rle.cpp's plain ones,
// rle_sse2.cpp's and rle_avx2.cpp's. Everything here has internal linkage and
// calls no inline function of another header, so a copy built for a vector
// level never stands in for the plain one.
//
// `Lanes` gives two helpers:
//   Literals(in, i, insize, out, o, outsize, marker): copies literals ahead
//     of the next marker while both sides have room for a wide copy; leaves
//     i and o at a marker or near either end (a plain form does nothing).
//   ShortRun(at, symbol, copies, room): writes a run of `copies` (2 to 32)
//     when `room` allows a wide store past it; false when it did not.
#pragma once
#include <cstring>

#include "decoder/yarkon/compression.h"

namespace rle_decode {
namespace {

constexpr unsigned kShortRunMax = 2;     // M n with n up to this repeats the marker
constexpr unsigned kLongRunFlag = 0x80;  // M n k s: a 15-bit count

template <class Lanes>
int Decode(const unsigned char* in, unsigned char* out, unsigned int insize, unsigned int outsize,
           unsigned int* outlen) {
    unsigned int o = 0;
    int result = compression::kComplete;
    if (insize >= 2) {
        const unsigned char marker = in[0];
        unsigned int i = 1;
        while (i < insize) {
            Lanes::Literals(in, i, insize, out, o, outsize, marker);
            if (i >= insize) break;
            // Literals up to the next marker go over in one copy.
            unsigned int literals = 0;
            if (in[i] != marker) {
                const void* next = std::memchr(in + i, marker, insize - i);
                literals = next == nullptr ? insize - i
                                           : static_cast<unsigned int>(static_cast<const unsigned char*>(next) - in) - i;
            }
            if (literals > 0) {
                const unsigned int room = outsize - o;
                const unsigned int n = literals < room ? literals : room;
                std::memcpy(out + o, in + i, n);
                o += n;
                i += n;
                if (n < literals) {
                    result = compression::kOutputFull;
                    break;
                }
                continue;
            }
            const unsigned char b = in[i++];
            unsigned char symbol = b;
            unsigned int copies = 1;
            if (b == marker) {
                if (i >= insize) {
                    result = compression::kInputEnded;
                    break;
                }
                const unsigned n = in[i++];
                if (n <= kShortRunMax) {
                    copies = n + 1;
                } else {
                    unsigned count = n;
                    if (n & kLongRunFlag) {
                        if (i >= insize) {
                            result = compression::kInputEnded;
                            break;
                        }
                        count = ((n & ~kLongRunFlag) << 8) + in[i++];
                    }
                    if (i >= insize) {
                        result = compression::kInputEnded;
                        break;
                    }
                    symbol = in[i++];
                    copies = count + 1;
                }
            }
            const unsigned int room = outsize - o;
            if (copies > room) {
                std::memset(out + o, symbol, room);
                o = outsize;
                result = compression::kOutputFull;
                break;
            }
            if (copies == 1) {
                out[o] = symbol;
            } else if (!Lanes::ShortRun(out + o, symbol, copies, room)) {
                std::memset(out + o, symbol, copies);
            }
            o += copies;
        }
    }
    if (outlen != nullptr) *outlen = o;
    return result;
}

}  // namespace
}  // namespace rle_decode
