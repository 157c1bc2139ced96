#include "decoder/SimdPaths.h"

#include <algorithm>

namespace simd_paths {

namespace detail {
std::atomic<bool> enabled{true};
std::atomic<int> level{-1};

Level InitLevel() {
    int expected = -1;
    const int best = static_cast<int>(Supported());
    // A level set meanwhile wins over the default.
    level.compare_exchange_strong(expected, best, std::memory_order_relaxed);
    return static_cast<Level>(level.load(std::memory_order_relaxed));
}
}  // namespace detail

namespace {

Level Detect() {
#if defined(MOVANI_SIMD_AVX2)
    __builtin_cpu_init();
    // BMI2 too: the AVX2 units are built with it (all AVX2 processors have it).
    if (__builtin_cpu_supports("avx2") && __builtin_cpu_supports("bmi2")) return Level::kAvx2;
#endif
#if defined(__SSE2__)
    return Level::kSse2;
#else
    return Level::kPortable;
#endif
}

}  // namespace

void SetEnabled(bool on) { detail::enabled.store(on, std::memory_order_relaxed); }

Level Supported() {
    static const Level best = Detect();
    return best;
}

void SetLevel(Level level) {
    const Level clamped = std::min(level, Supported());
    detail::level.store(static_cast<int>(clamped), std::memory_order_relaxed);
    SetEnabled(clamped != Level::kPortable);
}

}  // namespace simd_paths
