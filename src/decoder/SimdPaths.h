// Whether the decoders use their vector (SSE2) inner loops where the target
// has them. On by default; tests turn it off to check that the portable
// loops draw the same frames.
#pragma once

namespace simd_paths {

bool Enabled();
void SetEnabled(bool on);

}  // namespace simd_paths
