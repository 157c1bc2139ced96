// Wipes secrets (the password) with stores the compiler may not drop as dead.
#pragma once
#include <cstddef>

inline void SecureZero(void* p, size_t n) {
    volatile unsigned char* b = static_cast<volatile unsigned char*>(p);
    for (size_t i = 0; i < n; ++i) b[i] = 0;
}
