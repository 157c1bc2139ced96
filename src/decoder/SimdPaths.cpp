#include "decoder/SimdPaths.h"

namespace simd_paths {

namespace detail {
std::atomic<bool> enabled{true};
}  // namespace detail

void SetEnabled(bool on) { detail::enabled.store(on, std::memory_order_relaxed); }

}  // namespace simd_paths
