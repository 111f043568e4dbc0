// SPDX-License-Identifier: MIT
// Measures the error of morvane_math::cos and morvane_math::exp2 against MPFR (200 bits), on the
// point sets that the accuracy test asserts and the error table prints.
#pragma once

#include "Morvane.h"
#include "MorvaneMath.h"

#include <mpfr.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <functional>
#include <limits>
#include <random>
#include <string>
#include <vector>

namespace math_accuracy {

constexpr double Pi = Morvane::Pi;
constexpr double TwoPi = Morvane::TwoPi;

enum class Function { cos, exp2 };

// The error of one result: in ulps of the exact value (fractional), and as the number of doubles
// between the result and the correctly rounded value (0 when it is the correctly rounded one).
struct PointError {
    double ulps = 0.0;
    std::uint64_t steps = 0;
    bool special_ok = true; // for a NaN or infinite exact value: the result is the same kind
};

class Reference {
public:
    Reference() {
        mpfr_init2(x_, 64);
        mpfr_init2(exact_, 200);
        mpfr_init2(diff_, 200);
        mpfr_init2(rounded_, 64);
    }
    ~Reference() { mpfr_clears(x_, exact_, diff_, rounded_, static_cast<mpfr_ptr>(nullptr)); }
    Reference(const Reference&) = delete;
    Reference& operator=(const Reference&) = delete;

    PointError error(Function f, double x, double got) {
        PointError e;
        mpfr_set_d(x_, x, MPFR_RNDN);
        if (f == Function::cos)
            mpfr_cos(exact_, x_, MPFR_RNDN);
        else
            mpfr_exp2(exact_, x_, MPFR_RNDN);
        if (mpfr_nan_p(exact_)) {
            e.special_ok = std::isnan(got);
            return e;
        }
        // The correctly rounded double (MPFR rounds into the subnormal range and to infinity
        // as a double would).
        const double correct = mpfr_get_d(exact_, MPFR_RNDN);
        mpfr_set_d(rounded_, correct, MPFR_RNDN);
        if (std::isinf(correct)) {
            e.special_ok = got == correct;
            return e;
        }
        e.steps = ordered_distance(got, correct);
        // |got - exact| / ulp(exact), with the ulp of the double binade that exact lies in.
        mpfr_set_d(diff_, got, MPFR_RNDN);
        mpfr_sub(diff_, diff_, exact_, MPFR_RNDN);
        mpfr_abs(diff_, diff_, MPFR_RNDN);
        const double magnitude = std::fabs(correct);
        double ulp = std::numeric_limits<double>::denorm_min();
        if (magnitude >= std::numeric_limits<double>::min()) {
            int exponent = 0;
            std::frexp(magnitude, &exponent);
            ulp = std::ldexp(1.0, exponent - 53);
            // exact may lie just below a power of two whose double it rounds to.
            if (mpfr_cmpabs(exact_, rounded_) < 0 && magnitude == std::ldexp(1.0, exponent - 1))
                ulp = ulp / 2;
        }
        mpfr_div_d(diff_, diff_, ulp, MPFR_RNDN); // in MPFR: a subnormal difference stays exact
        e.ulps = mpfr_get_d(diff_, MPFR_RNDN);
        if (!std::isfinite(got))
            e.ulps = std::numeric_limits<double>::infinity();
        return e;
    }

private:
    // Doubles between a and b in the order of their values (both finite).
    static std::uint64_t ordered_distance(double a, double b) {
        if (!std::isfinite(a) || !std::isfinite(b))
            return std::numeric_limits<std::uint64_t>::max();
        auto key = [](double v) {
            std::int64_t i;
            std::memcpy(&i, &v, sizeof i);
            return i < 0 ? -(i & 0x7fffffffffffffff) : i;
        };
        const std::int64_t d = key(a) - key(b);
        return static_cast<std::uint64_t>(d < 0 ? -d : d);
    }

    mpfr_t x_, exact_, diff_, rounded_;
};

// One row of the error table: a named set of arguments.
struct PointSet {
    std::string name;
    Function function;
    std::vector<double> points;
    bool accuracy_promised = true; // false: only the bounds and the specials are promised
};

// For test names and messages: a set prints as its name.
template <typename Stream> Stream& operator<<(Stream& os, const PointSet& set) {
    os << set.name;
    return os;
}

struct RowResult {
    std::size_t count = 0;
    double worst_ulps = 0.0;
    double worst_at = 0.0;
    double mean_ulps = 0.0;
    std::uint64_t worst_steps = 0;
    std::size_t special_failures = 0;
    std::size_t out_of_bounds = 0;    // cos outside -1..1
    std::size_t batch_mismatches = 0; // a batch form whose bits differ from the scalar form
};

inline double scalar(Function f, double x) {
    return f == Function::cos ? morvane_math::cos(x) : morvane_math::exp2(x);
}

inline RowResult measure(const PointSet& set, Reference& reference) {
    RowResult r;
    r.count = set.points.size();
    const int n = static_cast<int>(set.points.size());
    std::vector<std::vector<double>> batches;
    for (auto instruction_set :
         {morvane_math::InstructionSet::portable, morvane_math::InstructionSet::sse2,
          morvane_math::InstructionSet::avx2}) {
        const morvane_math::BatchFunctions b = morvane_math::batch_functions(instruction_set);
        std::vector<double> out(set.points.size());
        (set.function == Function::cos ? b.cos : b.exp2)(set.points.data(), out.data(), n);
        batches.push_back(std::move(out));
    }
    double total = 0.0;
    for (std::size_t i = 0; i < set.points.size(); ++i) {
        const double x = set.points[i];
        const double got = scalar(set.function, x);
        for (const auto& batch : batches)
            if (std::memcmp(&batch[i], &got, sizeof got) != 0)
                ++r.batch_mismatches;
        if (set.function == Function::cos && std::isfinite(x) && !(std::fabs(got) <= 1.0))
            ++r.out_of_bounds;
        if (!set.accuracy_promised && std::isfinite(x))
            continue;
        const PointError e = reference.error(set.function, x, got);
        if (!e.special_ok)
            ++r.special_failures;
        total += e.ulps;
        if (e.ulps > r.worst_ulps) {
            r.worst_ulps = e.ulps;
            r.worst_at = x;
        }
        if (e.steps > r.worst_steps)
            r.worst_steps = e.steps;
    }
    r.mean_ulps = r.count > 0 ? total / static_cast<double>(r.count) : 0.0;
    return r;
}

// The point sets. `scale` multiplies the number of random and grid points (1 for the test).
inline std::vector<PointSet> point_sets(int scale) {
    std::mt19937_64 rng(20261222);
    auto uniform = [&](double lo, double hi, int count) {
        std::uniform_real_distribution<double> u(lo, hi);
        std::vector<double> v(static_cast<std::size_t>(count));
        for (double& x : v)
            x = u(rng);
        return v;
    };
    auto grid = [](double lo, double hi, int count) {
        std::vector<double> v(static_cast<std::size_t>(count));
        for (int k = 0; k < count; ++k)
            v[static_cast<std::size_t>(k)] = lo + (hi - lo) * k / (count - 1);
        return v;
    };
    auto log_spread = [&](double lo_exp, double hi_exp, int count, bool negatives) {
        std::uniform_real_distribution<double> u(lo_exp, hi_exp);
        std::vector<double> v(static_cast<std::size_t>(count));
        for (double& x : v) {
            x = std::pow(2.0, u(rng));
            if (negatives && (rng() & 1))
                x = -x;
        }
        return v;
    };
    const double inf = std::numeric_limits<double>::infinity();
    const double nan = std::numeric_limits<double>::quiet_NaN();
    std::vector<PointSet> sets;

    // cos
    sets.push_back(
        {"cos, grid over [-2 pi, 2 pi]", Function::cos, grid(-2 * Pi, 2 * Pi, 100000 * scale)});
    sets.push_back({"cos, the oscillator's phases [0, 2 pi + pi/4]", Function::cos,
                    uniform(0.0, TwoPi + Pi / 4, 100000 * scale)});
    sets.push_back(
        {"cos, random in [-1e5, 1e5]", Function::cos, uniform(-1e5, 1e5, 100000 * scale)});
    sets.push_back({"cos, random magnitudes 2^-1074 .. 2^20", Function::cos,
                    log_spread(-1074, 20, 50000 * scale, true)});
    {
        // The doubles nearest to the multiples of pi/2 (and 2 ulps either side), where the
        // reduction cancels most: every multiple up to 1e5.
        std::vector<double> v;
        mpfr_t m;
        mpfr_init2(m, 200);
        for (long k = 1; k <= 63662; k += (scale > 1 ? 1 : 3)) {
            mpfr_const_pi(m, MPFR_RNDN);
            mpfr_mul_si(m, m, k, MPFR_RNDN);
            mpfr_div_ui(m, m, 2, MPFR_RNDN);
            double x = mpfr_get_d(m, MPFR_RNDN);
            for (int s = 0; s < 2; ++s)
                x = std::nextafter(x, 0.0);
            for (int s = 0; s < 5; ++s) {
                v.push_back(x);
                v.push_back(-x);
                x = std::nextafter(x, inf);
            }
        }
        mpfr_clear(m);
        sets.push_back({"cos, next to multiples of pi/2 up to 1e5", Function::cos, v});
    }
    sets.push_back({"cos, special values",
                    Function::cos,
                    {0.0,    -0.0,    5e-324,  -5e-324, 2.2250738585072014e-308,
                     1e-200, 0x1p-27, 0x1p-26, Pi / 4,  -Pi / 4,
                     Pi / 2, Pi,      TwoPi,   1e5,     -1e5,
                     0x1p20, -0x1p20, inf,     -inf,    nan}});
    {
        PointSet far{"cos, beyond 2^20 (within -1..1; accuracy not promised)", Function::cos,
                     log_spread(20, 1023.9, 20000 * scale, true)};
        far.points.push_back(std::numeric_limits<double>::max());
        far.points.push_back(-std::numeric_limits<double>::max());
        far.points.push_back(std::nextafter(0x1p20, inf));
        far.accuracy_promised = false;
        sets.push_back(far);
    }

    // exp2
    sets.push_back({"exp2, grid over [-1, 1]", Function::exp2, grid(-1.0, 1.0, 100000 * scale)});
    sets.push_back({"exp2, the FM range [-10, 10] and beyond to +/-64", Function::exp2,
                    uniform(-64.0, 64.0, 100000 * scale)});
    sets.push_back({"exp2, random over the finite range [-1075, 1024]", Function::exp2,
                    uniform(-1075.0, 1024.0, 100000 * scale)});
    sets.push_back({"exp2, subnormal results [-1075, -1022]", Function::exp2,
                    uniform(-1075.0, -1022.0, 50000 * scale)});
    sets.push_back({"exp2, tiny arguments 2^-1074 .. 2^-1", Function::exp2,
                    log_spread(-1074, -1, 50000 * scale, true)});
    {
        std::vector<double> v;
        for (int k = -1080; k <= 1030; ++k) {
            const double x = k;
            v.push_back(x);
            v.push_back(std::nextafter(x, -inf));
            v.push_back(std::nextafter(x, inf));
            v.push_back(x + 0.5);
        }
        sets.push_back(
            {"exp2, every integer -1080..1030, one ulp either side, halves", Function::exp2, v});
    }
    sets.push_back({"exp2, special values",
                    Function::exp2,
                    {0.0, -0.0, 5e-324, -5e-324, 1023.9999999999999, 1024.0, 1100.0, 1e300, -1074.0,
                     -1074.5, -1075.0, std::nextafter(-1075.0, 0.0), -1e300, -1022.0,
                     std::nextafter(-1022.0, 0.0), inf, -inf, nan}});
    return sets;
}

} // namespace math_accuracy
