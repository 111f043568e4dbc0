// SPDX-License-Identifier: MIT
// morvane_math's functions for every program, compiled here without contraction and without
// fast-math: a caller's own flags cannot change their bits.
#include "MorvaneMath.h"

namespace morvane_math {

double cos(double x) {
    return scalar_cos(x);
}

double exp2(double x) {
    return scalar_exp2(x);
}

void cos_batch(const double* in, double* out, int count) {
    batch_functions(instruction_set()).cos(in, out, count);
}

void exp2_batch(const double* in, double* out, int count) {
    batch_functions(instruction_set()).exp2(in, out, count);
}

} // namespace morvane_math
