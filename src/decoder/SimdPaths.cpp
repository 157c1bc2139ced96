#include "decoder/SimdPaths.h"

#include <algorithm>

#if defined(MOVANI_SIMD_AVX2)
#include <cpuid.h>
#endif

namespace simd_paths {

namespace detail {
std::atomic<bool> enabled{true};
std::atomic<int> level{-1};
std::atomic<bool> gfni{GfniSupported()};
std::atomic<bool> avx512vbmi{Avx512VbmiSupported()};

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
#elif defined(MOVANI_SIMD_SSE2)
    // A 32-bit build without SSE2 in its baseline: the *_sse2.cpp units.
    return __builtin_cpu_supports("sse2") ? Level::kSse2 : Level::kPortable;
#else
    return Level::kPortable;
#endif
}

bool DetectGfni() {
#if defined(MOVANI_SIMD_AVX2)
    // Leaf 7, ECX bit 8; only beside AVX2, whose detection also covers the
    // operating system's saving of the vector registers.
    unsigned a = 0, b = 0, c = 0, d = 0;
    return Supported() == Level::kAvx2 && __get_cpuid_count(7, 0, &a, &b, &c, &d) != 0 && (c & (1u << 8)) != 0;
#else
    return false;
#endif
}

bool DetectAvx512Vbmi() {
#if defined(MOVANI_SIMD_AVX2)
    if (!GfniSupported()) return false;
    unsigned a = 0, b = 0, c = 0, d = 0;
    // Leaf 1, ECX bit 27: the operating system uses XSAVE, so XGETBV may be asked.
    if (__get_cpuid(1, &a, &b, &c, &d) == 0 || (c & (1u << 27)) == 0) return false;
    if (__get_cpuid_count(7, 0, &a, &b, &c, &d) == 0) return false;
    // F (EBX 16), BW (EBX 30), VBMI (ECX 1).
    if ((b & (1u << 16)) == 0 || (b & (1u << 30)) == 0 || (c & (1u << 1)) == 0) return false;
    unsigned lo = 0, hi = 0;
    asm volatile("xgetbv" : "=a"(lo), "=d"(hi) : "c"(0));
    // XCR0: SSE and AVX state (bits 1, 2), opmask and ZMM state (bits 5 to 7).
    constexpr unsigned kZmmState = 0xE6;
    return (lo & kZmmState) == kZmmState;
#else
    return false;
#endif
}

}  // namespace

bool Avx512VbmiSupported() {
    static const bool has = DetectAvx512Vbmi();
    return has;
}

void SetAvx512Vbmi(bool on) { detail::avx512vbmi.store(on && Avx512VbmiSupported(), std::memory_order_relaxed); }

bool GfniSupported() {
    static const bool has = DetectGfni();
    return has;
}

void SetGfni(bool on) { detail::gfni.store(on && GfniSupported(), std::memory_order_relaxed); }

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
