// SPDX-License-Identifier: MIT
// morvane-math-errors: prints the error table of morvane_math::cos and morvane_math::exp2
// against MPFR at 200 bits: for each set of arguments the number of points, the largest and
// mean error in ulps of the exact value, where the largest was found, the largest distance in
// doubles from the correctly rounded result, and whether every batch form gave the scalar
// form's bits.
//
//   morvane-math-errors [SCALE]    SCALE multiplies the random and grid points (default 10)
#include "math_accuracy.h"

#include <cstdio>
#include <cstdlib>

int main(int argc, char** argv) {
    const int scale = argc > 1 ? std::atoi(argv[1]) : 10;
    if (scale < 1) {
        std::fprintf(stderr, "usage: morvane-math-errors [SCALE >= 1]\n");
        return 2;
    }
    // In the order of morvane_math::InstructionSet.
    static const char* const set_names[] = {"portable", "SSE2", "AVX2", "WebAssembly SIMD",
                                            "AVX-512"};
    std::printf("instruction set in use: %s\n",
                set_names[static_cast<int>(morvane_math::instruction_set())]);
    std::printf("%-64s %9s %9s %9s %24s %6s %s\n", "arguments", "points", "max ulp", "mean ulp",
                "at", "steps", "batch forms");
    math_accuracy::Reference reference;
    bool all_good = true;
    for (const math_accuracy::PointSet& set : math_accuracy::point_sets(scale)) {
        const math_accuracy::RowResult r = math_accuracy::measure(set, reference);
        const bool good = r.batch_mismatches == 0 && r.special_failures == 0 &&
                          r.out_of_bounds == 0 &&
                          (!set.accuracy_promised || (r.worst_ulps < 1.0 && r.worst_steps <= 1));
        all_good = all_good && good;
        if (set.accuracy_promised)
            std::printf("%-64s %9zu %9.3f %9.3f %24.17g %6llu %s%s\n", set.name.c_str(), r.count,
                        r.worst_ulps, r.mean_ulps, r.worst_at,
                        static_cast<unsigned long long>(r.worst_steps),
                        r.batch_mismatches == 0 ? "same bits" : "DIFFER", good ? "" : "  FAIL");
        else
            std::printf("%-64s %9zu %9s %9s %24s %6s %s%s\n", set.name.c_str(), r.count, "-", "-",
                        r.out_of_bounds == 0 ? "all within -1..1" : "OUT OF -1..1", "-",
                        r.batch_mismatches == 0 ? "same bits" : "DIFFER", good ? "" : "  FAIL");
    }
    return all_good ? 0 : 1;
}
