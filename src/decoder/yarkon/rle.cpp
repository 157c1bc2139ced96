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
#include <limits>

#include "decoder/SimdPaths.h"
#include "decoder/yarkon/RleDecode.h"
#include "decoder/yarkon/compression.h"
#include "decoder/yarkon/rle_avx2.h"
#include "decoder/yarkon/rle_sse2.h"

namespace {

constexpr unsigned kMediumRunMax = rle_decode::kMediumRunBytes - 1;  // M n s up to this n
using rle_decode::kLongRunFlag;
constexpr unsigned kLongRunMax = 0x8000;  // copies a long run can express
constexpr unsigned kLiteralRunMax = 3;    // shorter runs are cheaper as literals

// The plain loop alone: literals by memchr and memcpy, runs by memset.
struct PlainLanes {
    static void Tokens(const unsigned char*, unsigned&, unsigned, unsigned char*, unsigned&, unsigned,
                       unsigned char) {}
};

}  // namespace

extern "C" int RLE_Uncompress(const unsigned char* in, unsigned char* out, unsigned int insize,
                              unsigned int outsize, unsigned int* outlen) {
#if defined(MOVANI_SIMD_AVX2)
    if (simd_paths::Current() == simd_paths::Level::kAvx2) {
        return rle_avx2::Uncompress(in, out, insize, outsize, outlen);
    }
#endif
#if defined(MOVANI_SIMD_SSE2)
    if (simd_paths::Current() != simd_paths::Level::kPortable) {
        return rle_sse2::Uncompress(in, out, insize, outsize, outlen);
    }
#endif
    return rle_decode::Decode<PlainLanes>(in, out, insize, outsize, outlen);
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
