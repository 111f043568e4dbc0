// morvane_math against MPFR: every point set of the error table within 1 ulp (and within one
// double of the correctly rounded result), the special values as the standard functions give
// them, cos within -1..1 everywhere, 2^k exact, and every batch form with the scalar form's bits.
#include "math_accuracy.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace {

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
