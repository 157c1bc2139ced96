// Whether the decoders use their vector (SSE2) inner loops where the target
// has them. On by default; tests turn it off to check that the portable
// loops draw the same frames.
#pragma once
#include <atomic>

namespace simd_paths {

namespace detail {
extern std::atomic<bool> enabled;
}  // namespace detail

// Inline: it is asked once per row or block in the hot loops.
inline bool Enabled() { return detail::enabled.load(std::memory_order_relaxed); }
void SetEnabled(bool on);

}  // namespace simd_paths
