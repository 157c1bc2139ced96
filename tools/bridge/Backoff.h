// The wait before each reconnect attempt after a lost controller: the first
// wait, doubled for every further attempt, up to the maximum (as the viewer).
#pragma once
#include <algorithm>
#include <cstdint>

namespace bridge {

struct Backoff {
    int64_t initialMs = 1000;
    int64_t maxMs = 30000;

    // The wait before attempt `n` (from 1).
    int64_t delay(int n) const {
        const int64_t first = std::max<int64_t>(1, initialMs);
        const int64_t cap = std::max(first, maxMs);
        int64_t d = first;
        for (int i = 1; i < n && d < cap; ++i) d *= 2;
        return std::min(d, cap);
    }
};

}  // namespace bridge
