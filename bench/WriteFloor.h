// The write floor of a frame: the least time that writing it with ordinary
// stores (no non-temporal ones, as a decoder writing a frame the host reads
// next uses) takes on this machine. Sampled between the cases of a run, best
// of every sample, so that it saw the same load as they did.
#pragma once
#include <algorithm>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "decoder/SimdPaths.h"

class WriteFloor {
public:
    explicit WriteFloor(size_t bytes) : frame_((bytes + 63) / 64 * 64 / sizeof(uint64_t)) {}

    // Writes the frame `runs` times and keeps the best time.
    void Sample(int runs = 5) {
        for (int r = 0; r < runs; ++r) {
            const auto start = std::chrono::steady_clock::now();
            Write(static_cast<uint64_t>(++round_) * 0x0101010101010101ULL);
            const std::chrono::duration<double, std::nano> took = std::chrono::steady_clock::now() - start;
            best_ = std::min(best_, took.count());
        }
    }
    // Nanoseconds per frame.
    double Best() const { return best_; }

private:
    void Write(uint64_t value) {
        uint64_t* p = frame_.data();
        const size_t n = frame_.size();
#if defined(__SSE2__)
        const __m128i v = _mm_set1_epi64x(static_cast<long long>(value));
        for (size_t i = 0; i < n; i += 8) {
            _mm_store_si128(reinterpret_cast<__m128i*>(p + i), v);
            _mm_store_si128(reinterpret_cast<__m128i*>(p + i + 2), v);
            _mm_store_si128(reinterpret_cast<__m128i*>(p + i + 4), v);
            _mm_store_si128(reinterpret_cast<__m128i*>(p + i + 6), v);
        }
#else
        for (size_t i = 0; i < n; ++i) p[i] = value;
#endif
        // Keeps the stores: the compiler must assume the frame is read.
        asm volatile("" : : "r"(p) : "memory");
    }

    std::vector<uint64_t> frame_;
    double best_ = 1e30;
    unsigned round_ = 0;
};

// The vector level the decoders run at, for the benchmarks' output.
inline std::string VectorLevelName() {
    switch (simd_paths::Current()) {
        case simd_paths::Level::kAvx2:
            return simd_paths::Avx512Vbmi() ? "AVX2 with GFNI and AVX-512 VBMI" : simd_paths::Gfni() ? "AVX2 with GFNI" : "AVX2";
        case simd_paths::Level::kSse2: return "SSE2";
        default: return "portable";
    }
}

inline void PrintVectorLevel() {
    std::printf("vector level: %s\n", VectorLevelName().c_str());
    std::fflush(stdout);
}
