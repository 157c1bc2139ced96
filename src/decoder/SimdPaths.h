// Whether the decoders use their vector inner loops, and which ones. On by
// default at the best level the build and the processor have; tests turn it
// off, or down a level, to check that every path draws the same frames.
//
// Current() tells the decoders which loops to take, once when a decoder, frame
// or payload starts. The vector code lives in translation units of its own
// (*_sse2.cpp, *_avx2.cpp, *_gfni.cpp, *_avx512.cpp), built for their
// instructions on x86 targets only and entered only when the processor
// reports them, so the library still runs on processors without them.
#pragma once
#include <atomic>

// This build has SSE2 and AVX2 translation units (x86 with a GCC-compatible
// compiler). The SSE2 ones are the only SSE2 code of a 32-bit build, whose
// baseline has none: every vector path is entered through a pointer chosen
// from Current(), never by a check of __SSE2__ in a unit built without it.
#if (defined(__x86_64__) || defined(__i386__)) && defined(__GNUC__)
#define MOVANI_SIMD_AVX2 1
#define MOVANI_SIMD_SSE2 1
#endif

namespace simd_paths {

enum class Level : int { kPortable = 0, kSse2 = 1, kAvx2 = 2 };

namespace detail {
extern std::atomic<bool> enabled;
// The level chosen for the enabled state; -1 until first asked.
extern std::atomic<int> level;
Level InitLevel();
}  // namespace detail

// Whether the vector loops are on at all; while off, every decoder takes its
// portable loops (Current() is kPortable).
inline bool Enabled() { return detail::enabled.load(std::memory_order_relaxed); }
void SetEnabled(bool on);

// The best level of this build on this processor (detected once).
Level Supported();
// The level in force: portable while disabled.
inline Level Current() {
    if (!Enabled()) return Level::kPortable;
    const int v = detail::level.load(std::memory_order_relaxed);
    return v < 0 ? detail::InitLevel() : static_cast<Level>(v);
}
// Clamped to Supported(); kPortable disables, any other level enables.
void SetLevel(Level level);

// GFNI beside AVX2: the bit-matrix loops that have a GFNI form take it at the
// AVX2 level when the processor has GFNI (on by default; tests switch it
// off to compare).
bool GfniSupported();
namespace detail {
extern std::atomic<bool> gfni;
}  // namespace detail
inline bool Gfni() { return Current() == Level::kAvx2 && detail::gfni.load(std::memory_order_relaxed); }
// Clamped to GfniSupported().
void SetGfni(bool on);

// AVX-512 (F, BW, VBMI) beside GFNI: the loops that have a 512-bit form take
// it when GFNI is taken and the processor and the operating system (the ZMM
// state saved) have it; tests switch it off to compare.
bool Avx512VbmiSupported();
namespace detail {
extern std::atomic<bool> avx512vbmi;
}  // namespace detail
inline bool Avx512Vbmi() { return Gfni() && detail::avx512vbmi.load(std::memory_order_relaxed); }
// Clamped to Avx512VbmiSupported().
void SetAvx512Vbmi(bool on);

}  // namespace simd_paths
