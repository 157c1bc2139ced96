// The two coders a Yarkon payload may carry its tile list in: a byte-oriented
// run-length coder and a static Huffman coder, both with the stream formats of
// the controller's firmware. Plain functions with C linkage.
//
// Every decoder here is bounded: it stops at the end of its input and at the
// end of its output, whichever comes first, and says which through its result.
// The wire decides neither how much is read nor how much is written.
#pragma once
#include <cstdint>
#include <span>

// Results of the decoders.
namespace compression {
inline constexpr int kComplete = 0;     // the whole input decoded, output within capacity
inline constexpr int kInputEnded = 1;   // input ran out inside a token or before `outsize` bytes
inline constexpr int kOutputFull = 2;   // the stream describes more than `outsize` bytes
inline constexpr int kTreeRejected = 3; // Huffman tree over kMaxHuffmanNodes nodes, or cut off

// 256 leaves and 255 inner nodes.
inline constexpr unsigned kMaxHuffmanNodes = 511;
// Coded tree of at most 256 leaves of 9 bits and 255 inner nodes of 1 bit, in bytes.
inline constexpr unsigned kMaxHuffmanTreeBytes = (256 * 9 + 255 + 7) / 8;
}  // namespace compression

extern "C" {

// Decodes `insize` bytes of run-length stream at `in` into at most `outsize`
// bytes at `out`; `*outlen` (when not null) receives the bytes written. The
// bytes of `out` past `*outlen` (but within `outsize`) may be overwritten.
int RLE_Uncompress(const unsigned char* in, unsigned char* out, unsigned int insize, unsigned int outsize,
                   unsigned int* outlen);

// Decodes a Huffman stream of `insize` bytes at `in` into `outsize` bytes at
// `out`, fewer when the input ends first; `*outlen` receives the bytes written.
// The bytes of `out` past `*outlen` (but within `outsize`) may be overwritten.
// `insize` 0 leaves `out` untouched.
int Huffman_Uncompress(const unsigned char* in, unsigned char* out, unsigned int insize, unsigned int outsize,
                       unsigned int* outlen);

// The same output, result and `*outlen` as Huffman_Uncompress, from one
// decoder going through the codes one after the other: the reference the
// interleaved decoder is held to.
int Huffman_UncompressSingle(const unsigned char* in, unsigned char* out, unsigned int insize,
                             unsigned int outsize, unsigned int* outlen);

// Encoders, producing the streams the decoders above read. Each writes at most
// `outsize` bytes and returns the stream length, or 0 when `out` is too small
// (an empty input also gives 0). The *Bound functions give a size that always fits.
unsigned int RLE_Compress(const unsigned char* in, unsigned char* out, unsigned int insize, unsigned int outsize);
unsigned int RLE_CompressBound(unsigned int insize);
unsigned int Huffman_Compress(const unsigned char* in, unsigned char* out, unsigned int insize,
                              unsigned int outsize);
unsigned int Huffman_CompressBound(unsigned int insize);

}  // extern "C"

namespace compression {
// Huffman_Uncompress with further decoders started at the given bit positions
// (any, up to three; sorted here) instead of those it chooses itself, whatever
// the sizes: for tests that try every place.
int HuffmanUncompressFrom(const unsigned char* in, unsigned char* out, unsigned int insize, unsigned int outsize,
                          unsigned int* outlen, std::span<const uint64_t> starts);
}  // namespace compression
