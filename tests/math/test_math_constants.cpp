// SPDX-License-Identifier: MIT
// morvane_math's constants against MPFR, its far reduction against the exact remainder, and a
// golden digest of its results: what a change of one ulp in a constant, or a wrong reduction
// beyond 2^20, does would stay within 1 ulp of the true function and so pass the error table.
#include "MorvaneMath.h"
#include "bit_digest.h"

#include <gtest/gtest.h>
#include <mpfr.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <random>
#include <string>

namespace {

namespace detail = morvane_math::detail;

// An MPFR number of `bits` precision, freed on scope exit.
class Big {
public:
    explicit Big(mpfr_prec_t bits = 400) { mpfr_init2(v, bits); }
    ~Big() { mpfr_clear(v); }
    Big(const Big&) = delete;
    Big& operator=(const Big&) = delete;
    mpfr_t v;
};

double nearest(const Big& x) {
    return mpfr_get_d(x.v, MPFR_RNDN);
}

// The number of significant bits of a double (its significand without trailing zeros).
int significant_bits(double x) {
    std::uint64_t bits;
    std::memcpy(&bits, &x, sizeof bits);
    std::uint64_t significand = (bits & ((std::uint64_t{1} << 52) - 1)) | (std::uint64_t{1} << 52);
    int count = 53;
    while ((significand & 1) == 0) {
        significand >>= 1;
        --count;
    }
    return count;
}

// pi/2 - (parts[0] + ... + parts[count - 1]), exactly (the parts are doubles).
void half_pi_minus(Big& out, const double* parts, int count) {
    mpfr_const_pi(out.v, MPFR_RNDN);
    mpfr_div_2ui(out.v, out.v, 1, MPFR_RNDN);
    for (int k = 0; k < count; ++k)
        mpfr_sub_d(out.v, out.v, parts[k], MPFR_RNDN);
}

// Each constant is what its comment says it is, to the last bit.
TEST(MathConstants, AreTheRoundedValuesTheyStandFor) {
    Big exact;
    mpfr_const_pi(exact.v, MPFR_RNDN);
    mpfr_ui_div(exact.v, 2, exact.v, MPFR_RNDN);
    EXPECT_EQ(detail::two_over_pi, nearest(exact)) << "2/pi";

    mpfr_const_pi(exact.v, MPFR_RNDN);
    mpfr_mul_2ui(exact.v, exact.v, 1, MPFR_RNDN);
    EXPECT_EQ(detail::two_pi, nearest(exact)) << "the double nearest 2 pi";

    // pi/2 in four parts: each the next bits of what the ones before leave, the first three of
    // 33 significant bits (so that their products with |n| < 2^20 are exact), the last the
    // double nearest the rest.
    const double parts[4] = {detail::half_pi_1, detail::half_pi_2, detail::half_pi_3,
                             detail::half_pi_4};
    for (int k = 0; k < 3; ++k) {
        EXPECT_LE(significant_bits(parts[k]), 33) << "half_pi_" << k + 1;
        Big rest;
        half_pi_minus(rest, parts, k);
        Big rounded(33);
        mpfr_set(rounded.v, rest.v, MPFR_RNDN);
        const double truncated_or_rounded = nearest(rounded);
        mpfr_set(rounded.v, rest.v, MPFR_RNDZ);
        EXPECT_TRUE(parts[k] == truncated_or_rounded || parts[k] == nearest(rounded))
            << "half_pi_" << k + 1 << " is not pi/2's next 33 bits";
    }
    Big rest;
    half_pi_minus(rest, parts, 3);
    EXPECT_EQ(detail::half_pi_4, nearest(rest)) << "half_pi_4";
    half_pi_minus(rest, parts, 4);
    EXPECT_LT(std::fabs(nearest(rest)), 0x1p-150) << "pi/2 in four parts, to about 152 bits";

    half_pi_minus(rest, parts, 1);
    EXPECT_EQ(detail::half_pi_1_tail, nearest(rest)) << "pi/2 - half_pi_1";

    mpfr_const_log2(exact.v, MPFR_RNDN);
    EXPECT_EQ(detail::ln2_hi, nearest(exact)) << "ln 2";
    mpfr_sub_d(exact.v, exact.v, detail::ln2_hi, MPFR_RNDN);
    EXPECT_EQ(detail::ln2_lo, nearest(exact)) << "ln 2 - ln2_hi";

    EXPECT_EQ(detail::round_shift, 0x1.8p52);
    EXPECT_EQ(detail::split_factor, 0x1p27 + 1.0);
    EXPECT_EQ(detail::fast_reduction_limit, 0x1p20);
}

// Beyond 2^20 the argument is reduced exactly modulo the double nearest 2 pi: the remainder is
// fmod's (exact in IEEE arithmetic), and the cosine is within 1 ulp of the cosine of it.
TEST(MathFarReduction, IsTheExactRemainderModuloTheDoubleNearestTwoPi) {
    std::vector<double> far = {0x1p20 * 1.0000001,
                               1048577.0,
                               3e6,
                               0x1p31,
                               1e9,
                               0x1p52 + 1.0,
                               1e17,
                               0x1p63,
                               1e22,
                               1e100,
                               0x1p500,
                               1e300,
                               1.7976931348623157e308};
    std::mt19937_64 rng(2026);
    for (int k = 0; k < 2000; ++k) {
        const double exponent = std::uniform_real_distribution<double>(20.0, 1023.0)(rng);
        far.push_back(std::exp2(exponent) * std::uniform_real_distribution<double>(1.0, 2.0)(rng));
    }
    Big x(64), remainder(1100), exact(200), modulus(64);
    mpfr_set_d(modulus.v, detail::two_pi, MPFR_RNDN);
    int checked = 0;
    for (double value : far) {
        for (double sign : {1.0, -1.0}) {
            const double v = sign * value;
            if (!(std::fabs(v) > 0x1p20))
                continue;
            SCOPED_TRACE(v);
            const double r = detail::exact_remainder_two_pi(std::fabs(v));
            ASSERT_EQ(r, std::fmod(std::fabs(v), detail::two_pi)) << "the remainder is not exact";
            mpfr_set_d(x.v, std::fabs(v), MPFR_RNDN);
            mpfr_fmod(remainder.v, x.v, modulus.v, MPFR_RNDN);
            ASSERT_EQ(r, mpfr_get_d(remainder.v, MPFR_RNDN));
            // Within 1 ulp of the exact cosine of the remainder (as the error table counts).
            mpfr_cos(exact.v, remainder.v, MPFR_RNDN);
            const double correct = mpfr_get_d(exact.v, MPFR_RNDN);
            const double got = morvane_math::cos(v);
            Big error(200);
            mpfr_set_d(error.v, got, MPFR_RNDN);
            mpfr_sub(error.v, error.v, exact.v, MPFR_RNDN);
            const double ulp = std::ldexp(1.0, std::ilogb(correct == 0.0 ? 1e-300 : correct) - 52);
            ASSERT_LT(std::fabs(mpfr_get_d(error.v, MPFR_RNDN)), ulp)
                << "cos of the remainder is off by 1 ulp or more";
            ++checked;
        }
    }
    EXPECT_GT(checked, 4000);
}

using bit_digest::fnv1a;

// Inputs across the ranges the oscillator uses and beyond: the phases of sweeps, arguments near
// the multiples of pi/2, far arguments, and the FM exponents with their edges.
std::vector<double> cos_inputs() {
    std::vector<double> in;
    for (int k = 0; k < 200000; ++k)
        in.push_back(-7.0 + 14.0 * k / 200000.0);
    for (int m = -2000; m <= 2000; ++m)
        for (double offset : {-1e-9, -0x1p-40, 0.0, 0x1p-40, 1e-9})
            in.push_back(m * 1.5707963267948966 + offset);
    std::mt19937_64 rng(17);
    for (int k = 0; k < 50000; ++k)
        in.push_back(std::uniform_real_distribution<double>(-1e6, 1e6)(rng));
    for (int k = 0; k < 200; ++k)
        in.push_back(std::exp2(21.0 + k * 5.0));
    return in;
}

std::vector<double> exp2_inputs() {
    std::vector<double> in;
    for (int k = 0; k < 200000; ++k)
        in.push_back(-12.0 + 24.0 * k / 200000.0);
    for (int k = -1080; k <= 1030; ++k)
        for (double offset : {-0.5, -1e-12, 0.0, 1e-12, 0.25})
            in.push_back(k + offset);
    return in;
}

// A golden digest of the results: any change to a constant, a kernel or the order of an
// operation moves some result by an ulp somewhere, which the error table would let through. The
// same digest for the scalar form and every batch form. A deliberate change to the math must
// come with new digests here (and a reason).
TEST(MathGoldenDigest, EveryResultAsItWas) {
    constexpr std::uint64_t cos_digest = 0xe2e88e4b30553471u;
    constexpr std::uint64_t exp2_digest = 0x5c239699dbf60065u;
    const std::vector<double> cos_in = cos_inputs(), exp2_in = exp2_inputs();
    // The digest of f over the inputs, and of a batch form over them.
    auto scalar_digest = [](double (*f)(double), const std::vector<double>& in) {
        std::uint64_t hash = bit_digest::Start;
        for (double x : in)
            hash = fnv1a(hash, f(x));
        return hash;
    };
    auto batch_digest = [](morvane_math::BatchFunction f, const std::vector<double>& in) {
        std::vector<double> out(in.size());
        f(in.data(), out.data(), static_cast<int>(in.size()));
        std::uint64_t hash = bit_digest::Start;
        for (double y : out)
            hash = fnv1a(hash, y);
        return hash;
    };
    const std::uint64_t c = scalar_digest(&morvane_math::cos, cos_in);
    const std::uint64_t e = scalar_digest(&morvane_math::exp2, exp2_in);
    EXPECT_EQ(c, cos_digest) << std::hex << "cos digest 0x" << c;
    EXPECT_EQ(e, exp2_digest) << std::hex << "exp2 digest 0x" << e;
    for (auto set : {morvane_math::InstructionSet::portable, morvane_math::InstructionSet::sse2,
                     morvane_math::InstructionSet::avx2, morvane_math::InstructionSet::avx512}) {
        const auto functions = morvane_math::batch_functions(set);
        EXPECT_EQ(batch_digest(functions.cos, cos_in), cos_digest)
            << "cos batch of set " << static_cast<int>(set);
        EXPECT_EQ(batch_digest(functions.exp2, exp2_in), exp2_digest)
            << "exp2 batch of set " << static_cast<int>(set);
    }
}

} // namespace
