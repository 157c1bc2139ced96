// A test's choice of vector forms: the level (clamped to what the processor
// has) and, at the AVX2 level, whether the GFNI and AVX-512 loops are taken,
// for the scope's life; the best forms come back when it ends, also when an
// assertion leaves the test early.
#pragma once
#include "decoder/SimdPaths.h"

class LevelScope {
public:
    explicit LevelScope(simd_paths::Level level, bool gfni = true, bool avx512 = true) {
        simd_paths::SetLevel(level);
        simd_paths::SetGfni(gfni);
        simd_paths::SetAvx512Vbmi(avx512);
    }
    ~LevelScope() {
        simd_paths::SetLevel(simd_paths::Supported());
        simd_paths::SetGfni(true);
        simd_paths::SetAvx512Vbmi(true);
    }
    LevelScope(const LevelScope&) = delete;
    LevelScope& operator=(const LevelScope&) = delete;
};
