// SPDX-License-Identifier: MIT
// morvane_math against MPFR: every point set of the error table within 1 ulp (and within one
// double of the correctly rounded result), the special values as the standard functions give
// them, cos within -1..1 everywhere, 2^k exact, and every batch form with the scalar form's bits.
#include "math_accuracy.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <random>
#include <vector>

namespace {

constexpr double Pi = Morvane::Pi;

using math_accuracy::Function;

class MathAccuracy : public ::testing::TestWithParam<math_accuracy::PointSet> {};

TEST_P(MathAccuracy, WithinOneUlpWithTheSameBitsInEveryForm) {
    math_accuracy::Reference reference;
    const math_accuracy::RowResult r = math_accuracy::measure(GetParam(), reference);
    EXPECT_EQ(r.batch_mismatches, 0u);
    EXPECT_EQ(r.special_failures, 0u);
    EXPECT_EQ(r.out_of_bounds, 0u);
    if (GetParam().accuracy_promised) {
        EXPECT_LT(r.worst_ulps, 1.0) << "at " << r.worst_at;
        EXPECT_LE(r.worst_steps, 1u);
    }
}

std::string row_name(const ::testing::TestParamInfo<math_accuracy::PointSet>& param) {
    std::string name;
    for (char c : param.param.name)
        name += std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
    return name;
}

INSTANTIATE_TEST_SUITE_P(ErrorTable, MathAccuracy,
                         ::testing::ValuesIn(math_accuracy::point_sets(1)), row_name);

TEST(MathSpecialValues, AsTheStandardFunctionsGiveThem) {
    const double inf = std::numeric_limits<double>::infinity();
    const double nan = std::numeric_limits<double>::quiet_NaN();
    EXPECT_TRUE(std::isnan(morvane_math::cos(nan)));
    EXPECT_TRUE(std::isnan(morvane_math::cos(inf)));
    EXPECT_TRUE(std::isnan(morvane_math::cos(-inf)));
    EXPECT_EQ(morvane_math::cos(0.0), 1.0);
    EXPECT_EQ(morvane_math::cos(-0.0), 1.0);
    EXPECT_EQ(morvane_math::cos(Pi), -1.0);
    EXPECT_TRUE(std::isnan(morvane_math::exp2(nan)));
    EXPECT_EQ(morvane_math::exp2(-inf), 0.0);
    EXPECT_EQ(morvane_math::exp2(inf), inf);
    EXPECT_EQ(morvane_math::exp2(1024.0), inf);
    EXPECT_EQ(morvane_math::exp2(-1075.0), 0.0);
    EXPECT_EQ(morvane_math::exp2(0.0), 1.0);
    EXPECT_EQ(morvane_math::exp2(-0.0), 1.0);
    // Whole octaves stay exact, subnormal powers included.
    for (int k = -1074; k <= 1023; ++k)
        ASSERT_EQ(morvane_math::exp2(static_cast<double>(k)), std::ldexp(1.0, k)) << k;
}

} // namespace

namespace {

bool same_bits(double a, double b) {
    return std::memcmp(&a, &b, sizeof a) == 0;
}

// The sums-and-cosines forms: every instruction set writes what the portable loop writes,
// stops at the same sample and leaves the same sum and total, on random paths (steps of either
// sign, limits inside and beyond the run, far arguments, modulations with NaN and infinities).
TEST(MathStepForms, EveryInstructionSetMatchesThePortableLoop) {
    std::mt19937_64 rng(7);
    std::uniform_real_distribution<double> unit(0.0, 1.0);
    const double specials[] = {std::numeric_limits<double>::quiet_NaN(),
                               std::numeric_limits<double>::infinity(),
                               -std::numeric_limits<double>::infinity(),
                               1100.0,
                               -1100.0,
                               0.0};
    const morvane_math::BatchFunctions portable =
        morvane_math::batch_functions(morvane_math::InstructionSet::portable);
    for (int trial = 0; trial < 20000; ++trial) {
        const int count = static_cast<int>(rng() % 70);
        const double start = trial % 50 == 0 ? 3e6 * (unit(rng) - 0.5) : 8 * unit(rng) - 1;
        const double step = (trial % 7 == 0 ? -1 : 1) * unit(rng) * 0.3;
        const double limit = start + unit(rng) * 12;
        const double m_max = unit(rng) * 12;
        std::vector<double> powers(static_cast<std::size_t>(count));
        for (double& o : powers)
            o = morvane_math::exp2(rng() % 20 == 0 ? specials[rng() % 6] : 6 * unit(rng) - 3);
        std::vector<double> want(static_cast<std::size_t>(count), -7.0);
        double x_want = start;
        const int n_want = portable.cos_of_steps(x_want, step, limit, want.data(), count);
        std::vector<double> want_m(static_cast<std::size_t>(count), -7.0);
        double xm_want = start, total_want = 0.5;
        const int nm_want = portable.cos_of_modulated_steps(xm_want, total_want, step, limit, m_max,
                                                            powers.data(), want_m.data(), count);
        for (auto set : {morvane_math::InstructionSet::sse2, morvane_math::InstructionSet::avx2,
                         morvane_math::InstructionSet::avx512}) {
            const morvane_math::BatchFunctions f = morvane_math::batch_functions(set);
            std::vector<double> got(static_cast<std::size_t>(count), -7.0);
            double x = start;
            ASSERT_EQ(f.cos_of_steps(x, step, limit, got.data(), count), n_want) << trial;
            ASSERT_TRUE(same_bits(x, x_want)) << trial;
            for (int k = 0; k < count; ++k)
                ASSERT_TRUE(
                    same_bits(got[static_cast<std::size_t>(k)], want[static_cast<std::size_t>(k)]))
                    << trial << " " << k;
            std::vector<double> got_m(static_cast<std::size_t>(count), -7.0);
            double xm = start, total = 0.5;
            ASSERT_EQ(f.cos_of_modulated_steps(xm, total, step, limit, m_max, powers.data(),
                                               got_m.data(), count),
                      nm_want)
                << trial;
            ASSERT_TRUE(same_bits(xm, xm_want) && same_bits(total, total_want)) << trial;
            for (int k = 0; k < count; ++k)
                ASSERT_TRUE(same_bits(got_m[static_cast<std::size_t>(k)],
                                      want_m[static_cast<std::size_t>(k)]))
                    << trial << " " << k;
        }
    }
}

} // namespace

namespace {

// A phase very near a multiple of pi/2 needs the full reduction; in the lanes it is taken in the
// scalar form alone, the other lanes of its group keep theirs. Every position of such a phase
// in a group (and two in one group), on every instruction set, gives the scalar form's bits.
TEST(MathBatchForms, PhasesNearMultiplesOfHalfPiInAnyLane) {
    // As a cycle of 4.8 samples meets them: (2 pi / 4.8) * 1.2 is pi/2 to the last bits.
    const double cycle_inc = 2 * Pi / 4.8;
    const double near_multiples[] = {
        Pi / 2, Pi, 3 * Pi / 2, 2 * Pi, cycle_inc * 1.2, cycle_inc * 2.4 + cycle_inc * 1.2,
        -Pi / 2};
    for (auto set : {morvane_math::InstructionSet::portable, morvane_math::InstructionSet::sse2,
                     morvane_math::InstructionSet::avx2, morvane_math::InstructionSet::avx512}) {
        const morvane_math::BatchFunctions f = morvane_math::batch_functions(set);
        for (double near : near_multiples)
            for (int at = 0; at < 16; ++at) {
                std::vector<double> in(19);
                for (std::size_t j = 0; j < in.size(); ++j)
                    in[j] = 0.3 + 0.37 * static_cast<double>(j);
                in[static_cast<std::size_t>(at)] = near;
                in[static_cast<std::size_t>((at + 3) % 16)] = near; // a second one, now and then
                std::vector<double> got(in.size()), steps(in.size());
                f.cos(in.data(), got.data(), static_cast<int>(in.size()));
                for (std::size_t j = 0; j < in.size(); ++j)
                    ASSERT_TRUE(same_bits(got[j], morvane_math::scalar_cos(in[j])))
                        << static_cast<int>(set) << " " << near << " at " << at << " lane " << j;
                // The same phases as a chain of sums: the fused form meets them in its lanes.
                double x = near - 5 * cycle_inc;
                double x_plain = x;
                const int made = f.cos_of_steps(x, cycle_inc, 100.0, steps.data(), 16);
                ASSERT_EQ(made, 16);
                for (int j = 0; j < made; ++j) {
                    ASSERT_TRUE(same_bits(steps[static_cast<std::size_t>(j)],
                                          morvane_math::scalar_cos(x_plain)))
                        << static_cast<int>(set) << " chain at " << j;
                    x_plain = x_plain + cycle_inc;
                }
            }
    }
}

} // namespace
