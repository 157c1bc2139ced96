#include "decoder/SimdPaths.h"

#include <atomic>

namespace simd_paths {
namespace {
std::atomic<bool> enabled{true};
}  // namespace

bool Enabled() { return enabled.load(std::memory_order_relaxed); }
void SetEnabled(bool on) { enabled.store(on, std::memory_order_relaxed); }

}  // namespace simd_paths
