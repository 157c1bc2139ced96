// The run-length decoding loop, written once and built into each unit that
// includes it with that unit's vector helpers: rle.cpp's plain ones,
// rle_sse2.cpp's and rle_avx2.cpp's. Everything here has internal linkage and
// calls no inline function of another header, so a copy built for a vector
// level never stands in for the plain one.
//
// `Lanes` gives one helper, Tokens(in, i, insize, out, o, outsize, marker):
// it decodes literals and tokens while both sides have room for its widest
// stores, and leaves i at a literal or at a token's marker (a plain form does
// nothing). The checked loop after it takes the rest, up to both ends.
#pragma once
#include <cstdint>
#include <cstring>

#include "decoder/yarkon/compression.h"

namespace rle_decode {
namespace {

constexpr unsigned kShortRunMax = 2;       // M n with n up to this repeats the marker
constexpr unsigned kLongRunFlag = 0x80;    // M n k s: a 15-bit count
constexpr unsigned kMediumRunBytes = 128;  // the most an M n s repeats

// Tokens from `V`'s vector operations: its vector type Vec of kWide bytes,
// Load and Store (unaligned), Set1 (a byte everywhere), Equal (bytes equal:
// all ones) and Mask (a bit for each byte's top bit). Bytes stored past a
// marker or past a run lie within `outsize`, and what comes next overwrites
// them.
template <class V>
struct VectorLanes {
    static constexpr unsigned kStep = 2 * V::kWide;

    // Most tokens of a frame are a few literals then a run of up to a few
    // dozen bytes, so each is taken in one pass with no test of room or kind
    // that the stream does not decide: a step of literals is stored whole up
    // to its first marker, and a medium run is stored as its longest. Far
    // enough from both ends that every token's bytes are in the input and
    // every store fits the output; a long run that does not fit is left to
    // the checked loop, which reports it.
    [[gnu::always_inline]] static void Tokens(const unsigned char* in, unsigned& i, unsigned insize,
                                              unsigned char* out, unsigned& o, unsigned outsize,
                                              unsigned char marker) {
        constexpr unsigned kTokenBytes = 4;
        if (insize < kStep + kTokenBytes || outsize < kStep + kMediumRunBytes) return;
        const unsigned inLast = insize - (kStep + kTokenBytes);
        const unsigned outLast = outsize - (kStep + kMediumRunBytes);
        const typename V::Vec m = V::Set1(marker);
        unsigned at = i;
        unsigned to = o;
        while (at <= inLast && to <= outLast) {
            const typename V::Vec a = V::Load(in + at);
            const typename V::Vec b = V::Load(in + at + V::kWide);
            V::Store(out + to, a);
            V::Store(out + to + V::kWide, b);
            const uint64_t hits = uint64_t{V::Mask(V::Equal(a, m))} | uint64_t{V::Mask(V::Equal(b, m))} << V::kWide;
            if (hits == 0) {
                at += kStep;
                to += kStep;
                continue;
            }
            const auto n = static_cast<unsigned>(__builtin_ctzll(hits));
            at += n;
            to += n;
            const unsigned c = in[at + 1];
            if (c <= kShortRunMax) {
                V::Store(out + to, m);
                at += 2;
                to += c + 1;
            } else if (c & kLongRunFlag) {
                const unsigned copies = ((c & ~kLongRunFlag) << 8) + in[at + 2] + 1;
                if (copies > outsize - to) break;
                std::memset(out + to, in[at + 3], copies);
                at += 4;
                to += copies;
            } else {
                const typename V::Vec s = V::Set1(in[at + 2]);
#pragma GCC unroll 8
                for (unsigned k = 0; k < kMediumRunBytes; k += V::kWide) V::Store(out + to + k, s);
                at += 3;
                to += c + 1;
            }
        }
        i = at;
        o = to;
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
        Lanes::Tokens(in, i, insize, out, o, outsize, marker);
        while (i < insize) {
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
            } else {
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
