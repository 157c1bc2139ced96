// The SSE2 inner loops of the AST2100 decoder. Built for SSE2 on x86 targets
// only (MOVANI_SIMD_SSE2) and entered only through the pointers chosen for
// simd_paths::Level::kSse2, which a 32-bit build chooses only when the
// processor has SSE2; each gives the same bits as the portable form it
// stands for.
#pragma once
#include <cstdint>

namespace ast2100_sse2 {

// ast2100_idct::IdctScalar, leaving all 64 coefficients zero for the next
// unit.
void IdctAndClear(int32_t* d, uint8_t* samples);

// One block of ast2100_colour::ConvertBlock, as ast2100_avx2::ConvertBlock.
void ConvertBlock(int layout, const uint8_t* samples, uint8_t* const* rows);
// ast2100_colour::ConvertEightByTables.
void ConvertEight(const uint8_t* y, const uint8_t* cb, const uint8_t* cr, bool lumaTwice, bool chromaTwice,
                  uint8_t* out);

}  // namespace ast2100_sse2
