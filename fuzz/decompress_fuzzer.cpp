// One of the two Yarkon payload decompressors (MOVANI_FUZZ_CODER: 0 RLE,
// 1 Huffman) over an arbitrary stream, into an output of a capacity the input
// chooses, allocated exactly: a write one byte beyond it is a fault. The
// interleaved Huffman decoder must give what the single-stream one gives,
// both where it chooses its starts and where the input's size puts them.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "decoder/yarkon/compression.h"

namespace {
// Output capacities up to 1 MiB cover every size class of both coders.
constexpr uint32_t kMaxOutput = 1u << 20;
constexpr size_t kCapacityBytes = 3;
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < kCapacityBytes) return 0;
    const uint32_t outsize = (uint32_t{data[0]} << 16 | uint32_t{data[1]} << 8 | data[2]) % (kMaxOutput + 1);
    const unsigned insize = static_cast<unsigned>(size - kCapacityBytes);
    // The stream in a buffer of its own length, so a read past it is caught too.
    std::unique_ptr<uint8_t[]> in(new uint8_t[insize == 0 ? 1 : insize]);
    std::memcpy(in.get(), data + kCapacityBytes, insize);
    std::unique_ptr<uint8_t[]> out(new uint8_t[outsize == 0 ? 1 : outsize]);
    unsigned int produced = ~0u;
#if MOVANI_FUZZ_CODER == 0
    int rc = RLE_Uncompress(in.get(), out.get(), insize, outsize, &produced);
#else
    int rc = Huffman_Uncompress(in.get(), out.get(), insize, outsize, &produced);
#endif
    if (rc < compression::kComplete || rc > compression::kTreeRejected) std::abort();
    if (produced > outsize) std::abort();
#if MOVANI_FUZZ_CODER == 1
    std::unique_ptr<uint8_t[]> want(new uint8_t[outsize == 0 ? 1 : outsize]);
    unsigned int wanted = ~0u;
    const int wantRc = Huffman_UncompressSingle(in.get(), want.get(), insize, outsize, &wanted);
    auto same = [&](int gotRc, unsigned got, const uint8_t* bytes) {
        return gotRc == wantRc && (wantRc == compression::kTreeRejected ||
                                   (got == wanted && std::memcmp(bytes, want.get(), wanted) == 0));
    };
    if (!same(rc, produced, out.get())) std::abort();
    const uint64_t bits = uint64_t{insize} * 8;
    const uint64_t starts[] = {bits / 4 + 3, bits / 2 + 5, bits * 3 / 4 + 1};
    produced = ~0u;
    rc = compression::HuffmanUncompressFrom(in.get(), out.get(), insize, outsize, &produced, starts);
    if (!same(rc, produced, out.get())) std::abort();
#endif
    return 0;
}
