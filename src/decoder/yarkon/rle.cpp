// Run-length coder. The stream opens with a marker byte M, the byte the
// encoder found least often; every other byte stands for itself, and M
// introduces a run:
//   M n        (n <= 2)        M, n + 1 times
//   M n s      (3 <= n <= 127) s, n + 1 times
//   M n k s    (n >= 128)      s, ((n & 0x7F) << 8) + k + 1 times
// A run is written as far as the output has room; a token cut off by the end
// of the input produces nothing.
#include <algorithm>
#include <array>
#include <cstring>
#include <limits>

#include "decoder/yarkon/compression.h"

namespace {

constexpr unsigned kShortRunMax = 2;      // M n with n up to this repeats the marker
constexpr unsigned kMediumRunMax = 127;   // M n s up to this n
constexpr unsigned kLongRunFlag = 0x80;   // M n k s: a 15-bit count
constexpr unsigned kLongRunMax = 0x8000;  // copies a long run can express
constexpr unsigned kLiteralRunMax = 3;    // shorter runs are cheaper as literals

}  // namespace

extern "C" int RLE_Uncompress(const unsigned char* in, unsigned char* out, unsigned int insize,
                              unsigned int outsize, unsigned int* outlen) {
    unsigned int o = 0;
    int result = compression::kComplete;
    if (insize >= 2) {
        const unsigned char marker = in[0];
        unsigned int i = 1;
        while (i < insize) {
            // Literals up to the next marker go over in one copy.
            const void* next = std::memchr(in + i, marker, insize - i);
            const unsigned int literals =
                next == nullptr ? insize - i : static_cast<unsigned int>(static_cast<const unsigned char*>(next) - in) - i;
            if (literals > 0) {
                const unsigned int n = std::min(literals, outsize - o);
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

extern "C" unsigned int RLE_CompressBound(unsigned int insize) {
    // Only a literal marker grows (to two bytes), and the marker is the rarest byte.
    const unsigned long long bound = 1ULL + insize + insize / 256 + 1;
    return static_cast<unsigned int>(std::min<unsigned long long>(bound, std::numeric_limits<unsigned int>::max()));
}

extern "C" unsigned int RLE_Compress(const unsigned char* in, unsigned char* out, unsigned int insize,
                                     unsigned int outsize) {
    if (insize == 0) return 0;
    std::array<unsigned int, 256> histogram{};
    for (unsigned int i = 0; i < insize; ++i) ++histogram[in[i]];
    const unsigned char marker =
        static_cast<unsigned char>(std::min_element(histogram.begin(), histogram.end()) - histogram.begin());

    unsigned int o = 0;
    auto put = [&](unsigned char v) {
        if (o >= outsize) return false;
        out[o++] = v;
        return true;
    };
    if (!put(marker)) return 0;
    unsigned int i = 0;
    while (i < insize) {
        const unsigned char symbol = in[i];
        unsigned int run = 1;
        while (i + run < insize && in[i + run] == symbol && run < kLongRunMax) ++run;
        i += run;
        bool ok = true;
        if (run <= kLiteralRunMax) {
            if (symbol == marker) {
                ok = put(marker) && put(static_cast<unsigned char>(run - 1));
            } else {
                for (unsigned int k = 0; k < run && ok; ++k) ok = put(symbol);
            }
        } else if (run - 1 <= kMediumRunMax) {
            ok = put(marker) && put(static_cast<unsigned char>(run - 1)) && put(symbol);
        } else {
            const unsigned int count = run - 1;
            ok = put(marker) && put(static_cast<unsigned char>(kLongRunFlag | (count >> 8))) &&
                 put(static_cast<unsigned char>(count & 0xFF)) && put(symbol);
        }
        if (!ok) return 0;
    }
    return o;
}
