// SPDX-License-Identifier: MIT
// The validation invariants, checked on every fuzzed vector; a violation aborts (a finding).
#pragma once

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <limits>

inline void require(bool condition, const char* what) {
    if (!condition) {
        std::fprintf(stderr, "invariant broken: %s\n", what);
        std::abort();
    }
}

inline void check_outputs(const double* audio, const double* sync, long n) {
    for (long k = 0; k < n; ++k) {
        const double a = audio[k];
        require(std::isfinite(a), "audio is finite");
        require(std::fabs(a) <= 1.0, "audio within -1..1");
        require(a == 0.0 || std::fabs(a) >= std::numeric_limits<double>::min(),
                "audio is not subnormal");
        if (sync != nullptr)
            require(sync[k] == 0.0 || sync[k] == 1.0, "sync only 0 or 1");
    }
}
