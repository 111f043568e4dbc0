// SPDX-License-Identifier: MIT
// Which inlets carry a signal: a vector whose first `count` samples are all 0 carries none; any
// other value there (a NaN included, -0.0 not) makes it a signal, for 64-bit and 32-bit samples
// alike, whatever the count and wherever the value lies.
#include "InletSignals.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

namespace {

template <typename Sample> void check_every_position() {
    const Sample values[] = {Sample(1), Sample(-1e-30), std::numeric_limits<Sample>::quiet_NaN(),
                             std::numeric_limits<Sample>::infinity(),
                             std::numeric_limits<Sample>::denorm_min()};
    for (long count = 0; count <= 40; ++count) {
        std::vector<Sample> zeros(static_cast<std::size_t>(count) + 8, Sample(0));
        for (long i = 0; i < count; i += 2)
            zeros[static_cast<std::size_t>(i)] = Sample(-0.0); // -0.0 is 0 too
        EXPECT_FALSE(inlet_signals::carries_signal(zeros.data(), count)) << count;
        for (long at = 0; at < count + 8; ++at) {
            for (Sample v : values) {
                std::vector<Sample> vector = zeros;
                vector[static_cast<std::size_t>(at)] = v;
                EXPECT_EQ(inlet_signals::carries_signal(vector.data(), count), at < count)
                    << "count " << count << ", value at " << at;
            }
        }
    }
}

TEST(InletSignals, AnyNonZeroLeadingSampleIsASignal) {
    check_every_position<double>();
    check_every_position<float>();
}

TEST(InletSignals, LeadingSamplesOfEachInlet) {
    struct Row {
        int inlet;
        long n, leading;
    } const rows[] = {{0, 64, 4}, {0, 3, 3}, {1, 64, 32},  {1, 15, 7},  {1, 1, 1}, {1, 2, 1},
                      {1, 0, 0},  {2, 1, 1}, {3, 4096, 4}, {4, 64, 64}, {4, 1, 1}};
    for (const Row& r : rows)
        EXPECT_EQ(inlet_signals::leading_samples(r.inlet, r.n), r.leading)
            << "inlet " << r.inlet << ", n " << r.n;
}

} // namespace
