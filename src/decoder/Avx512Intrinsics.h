// <immintrin.h> for units built for AVX-512, included before any other
// header. GCC 12's 512-bit intrinsics start from a self-initialised
// "undefined" vector, which its uninitialised-use warnings then report in
// the intrinsics header wherever such an intrinsic is inlined; the warnings
// stay off for the rest of the unit.
#pragma once
#if defined(__GNUC__) && !defined(__clang__) && __GNUC__ < 13
#pragma GCC diagnostic ignored "-Wuninitialized"
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#endif
#include <immintrin.h>
