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
// VectorLanes builds both from a unit's vector operations.
#pragma once
#include <cstdint>
#include <cstring>

#include "decoder/yarkon/compression.h"

namespace rle_decode {
namespace {

constexpr unsigned kShortRunMax = 2;     // M n with n up to this repeats the marker
constexpr unsigned kLongRunFlag = 0x80;  // M n k s: a 15-bit count

// The vector helpers from `V`: its vector type Vec of kWide bytes, Load and
// Store (unaligned), Set1 (a byte everywhere), Equal (bytes equal: all ones),
// Or, and Mask (a bit for each byte's top bit). Literals take two loads a
// step and one test of both, as literals between markers are mostly long;
// how far both ends allow is counted once. Short runs are two stores. Bytes
// stored past a marker or past a run lie within `outsize`, and what comes
// next overwrites them.
template <class V>
struct VectorLanes {
    static constexpr unsigned kStep = 2 * V::kWide;

    [[gnu::always_inline]] static void Literals(const unsigned char* in, unsigned& i, unsigned insize,
                                                unsigned char* out, unsigned& o, unsigned outsize,
                                                unsigned char marker) {
        const unsigned inRoom = insize - i;
        const unsigned outRoom = outsize - o;
        const unsigned steps = (inRoom < outRoom ? inRoom : outRoom) / kStep;
        if (steps == 0) return;
        const typename V::Vec m = V::Set1(marker);
        const unsigned char* p = in + i;
        unsigned char* q = out + o;
        const unsigned char* const end = p + size_t{steps} * kStep;
        do {
            const typename V::Vec a = V::Load(p);
            const typename V::Vec b = V::Load(p + V::kWide);
            V::Store(q, a);
            V::Store(q + V::kWide, b);
            const typename V::Vec hitA = V::Equal(a, m);
            const typename V::Vec hitB = V::Equal(b, m);
            if (V::Mask(V::Or(hitA, hitB)) != 0) {
                const uint64_t hits = uint64_t{V::Mask(hitA)} | uint64_t{V::Mask(hitB)} << V::kWide;
                const auto n = static_cast<unsigned>(__builtin_ctzll(hits));
                p += n;
                q += n;
                break;
            }
            p += kStep;
            q += kStep;
        } while (p != end);
        const auto taken = static_cast<unsigned>(p - (in + i));
        i += taken;
        o += taken;
    }
    [[gnu::always_inline]] static bool ShortRun(unsigned char* at, unsigned char symbol, unsigned copies,
                                                unsigned room) {
        if (copies > kStep || room < kStep) return false;
        const typename V::Vec v = V::Set1(symbol);
        V::Store(at, v);
        V::Store(at + V::kWide, v);
        return true;
    }
};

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
