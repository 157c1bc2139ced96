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
#include <bit>
#include <cstring>
#include <limits>

#include "decoder/SimdPaths.h"
#include "decoder/yarkon/compression.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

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
#if defined(__SSE2__)
        const bool simd = simd_paths::Enabled();
#endif
        while (i < insize) {
#if defined(__SSE2__)
            // Literals are copied 16 at a time while looking for the marker in
            // the same pass; the bytes stored past a marker lie within
            // `outsize` and what the marker stands for overwrites them.
            if (simd) {
                const __m128i m = _mm_set1_epi8(static_cast<char>(marker));
                while (insize - i >= 16 && outsize - o >= 16) {
                    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + i));
                    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + o), v);
                    const unsigned hits = static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(v, m)));
                    if (hits != 0) {
                        const unsigned n = static_cast<unsigned>(std::countr_zero(hits));
                        i += n;
                        o += n;
                        break;
                    }
                    i += 16;
                    o += 16;
                }
                // At a marker, or within 16 bytes of either end: the plain way below.
                if (i >= insize) break;
            }
#endif
            // Literals up to the next marker go over in one copy.
            unsigned int literals = 0;
            if (in[i] != marker) {
                const void* next = std::memchr(in + i, marker, insize - i);
                literals = next == nullptr ? insize - i
                                           : static_cast<unsigned int>(static_cast<const unsigned char*>(next) - in) - i;
            }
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
#if defined(__SSE2__)
            } else if (simd && copies <= 32 && room >= 32) {
                // Short runs, the common ones, as two stores; the bytes past
                // the run lie within `outsize` and what follows overwrites them.
                const __m128i v = _mm_set1_epi8(static_cast<char>(symbol));
                _mm_storeu_si128(reinterpret_cast<__m128i*>(out + o), v);
                _mm_storeu_si128(reinterpret_cast<__m128i*>(out + o + 16), v);
#endif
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
