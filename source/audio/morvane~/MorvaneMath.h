// SPDX-License-Identifier: MIT
// morvane_math: the oscillator's own cosine and 2^x, with the same bits on every platform.
//
// Both functions are built from plain IEEE 754 double operations (add, subtract, multiply,
// conversions between integers and doubles through their bit patterns) in a fixed order, with
// no fused multiply-add and no table, so that the scalar form and every batch form (SSE2 with
// 2 lanes, AVX2 with 4 lanes, and the portable loop for other CPUs) give identical bits for the
// same input on every compiler and CPU, as long as the code is compiled without contraction
// (-ffp-contract=off) and without fast-math, and on 32-bit x86 with SSE2 arithmetic
// (-msse2 -mfpmath=sse) instead of the x87 unit. The engine's library is; a program that uses
// it calls the functions there (declared first below), whatever its own flags. The inline
// implementation, for the engine's own files, is compiled only with MORVANE_MATH_INLINE.
//
// cos(x)
//   Method: x is reduced to r + y (a double-double) in [-pi/4, pi/4] around the nearest
//   multiple n of pi/2 (Cody and Waite's method): with pi/2 in two parts, the first of 33
//   significant bits so that n times it is exact for |n| < 2^20, which serves unless x lies
//   within |n| * 2^-23 of a multiple of pi/2; there with pi/2 in four parts (152 bits), the
//   partial differences formed exactly (Knuth's two-sum). cos(r + y) or sin(r + y), chosen and
//   signed by n mod 4, then comes from a polynomial in r^2 (Chebyshev interpolants of degree 5 and
//   6, fitted by tools/math/fit_coefficients.py) whose leading terms are summed so that their
//   rounding errors are recovered (1 - r^2/2 with its exact error; r + r^3 s with the tail y).
//   Error bound: below 1 ulp of the correctly rounded result for |x| <= 2^20 (measured: see
//   tools/math, morvane-math-errors). Beyond 2^20 the argument is first reduced exactly modulo
//   the double nearest 2 pi (an exact integer remainder): the result is then the cosine of a
//   point that differs from x modulo 2 pi by up to |x| * 2.5e-16, as with any reduction by a
//   double constant, and stays within -1..1. cos(NaN) and cos(+/-inf) are NaN. For every finite
//   x the result lies in -1..1.
//
// exp2(x)
//   Method: x = k + f with k the nearest integer and |f| <= 1/2 (exact); 2^f = 1 + f * E(f) with
//   E a Chebyshev interpolant of degree 11 whose constant term ln 2 is held in two parts; the
//   last multiplication and the final sum are made exactly (Dekker's product, two-sum), so the
//   one rounding that matters is the last. The result is 2^f scaled by 2^k in two exact steps,
//   the second of which rounds once where the result is subnormal.
//   Error bound: below 1 ulp over the whole finite range, subnormal results included; 2^k is
//   exact for every integer k; exp2(-inf) = 0, exp2(+inf) = inf, exp2(NaN) = NaN, overflow
//   (x >= 1024) gives inf and x <= -1075 gives 0.
//
// Batch forms: cos_batch(in, out, count) and exp2_batch(in, out, count) set out[k] to the scalar
// form of in[k] for k < count; in and out may be the same array. The instruction set is chosen
// once (AVX2 where the CPU and the system support it, else SSE2 on x86, else the portable
// loop); every choice gives the same bits.
//
// Real-time safe: no allocation, lock, system call or exception in any form.
#pragma once

// --- For every program: defined in the engine's library and compiled there as written, so
// that the results are the same bits whatever flags the caller's own files are compiled with
// (-ffast-math, -mfma, contraction) ---
namespace morvane_math {
double cos(double x);
double exp2(double x);
void cos_batch(const double* in, double* out, int count);
void exp2_batch(const double* in, double* out, int count);
} // namespace morvane_math

// --- The implementation, inline: for the engine's own files and the project's tests, which
// are compiled without fast-math and without contraction (MORVANE_MATH_INLINE) ---
#if defined(MORVANE_MATH_INLINE)

#include <atomic>
#include <cstdint>

#if defined(__x86_64__) || defined(__i386__)
#include <cpuid.h>
#include <immintrin.h>
#define MORVANE_MATH_X86 1
#endif
// WebAssembly built with its 128-bit SIMD (-msimd128; every current browser and Node runs it):
// the lanes in two 64-bit lanes, chosen when the module is compiled (a module either has SIMD
// instructions or not; there is nothing to detect at run time).
#if defined(__wasm_simd128__)
#include <wasm_simd128.h>
#define MORVANE_MATH_WASM_SIMD 1
#endif

namespace morvane_math {

namespace detail {

// --- Bit patterns (the builtin copy compiles to a register move, also with -fno-builtin) ---
inline std::uint64_t bits_of(double x) {
    std::uint64_t b;
    __builtin_memcpy(&b, &x, sizeof b);
    return b;
}
inline double double_of(std::uint64_t b) {
    double x;
    __builtin_memcpy(&x, &b, sizeof x);
    return x;
}

// Adding and then subtracting 1.5 * 2^52 rounds a double of magnitude below 2^51 to the nearest
// integer (ties to even); the integer is then also the low bits of the sum's pattern.
constexpr double round_shift = 0x1.8p52;

// --- cos: constants ---
constexpr double two_over_pi = 0x1.45f306dc9c883p-1;
// pi/2 = half_pi_1 + half_pi_2 + half_pi_3 + half_pi_4 to about 152 bits; the first three have
// 33 significant bits, so their products with an integer below 2^20 are exact.
constexpr double half_pi_1 = 0x1.921fb54400000p+0;
constexpr double half_pi_2 = 0x1.0b4611a600000p-34;
constexpr double half_pi_3 = 0x1.3198a2e000000p-69;
constexpr double half_pi_4 = 0x1.b839a252049c1p-104;
// pi/2 - half_pi_1 to 53 bits: with half_pi_1, pi/2 to about 86 bits, which is enough for
// the short reduction unless x lies within |n| * 2^-23 of a multiple of pi/2.
constexpr double half_pi_1_tail = 0x1.0b4611a626331p-34;
constexpr double short_reduction_margin = 0x1p-23;
// Largest |x| reduced in the fast way: |n| stays below 2^20.
constexpr double fast_reduction_limit = 0x1p20;
// The double nearest 2 pi, the modulus of the exact reduction beyond the limit.
constexpr double two_pi = 6.283185307179586;

// cos r = 1 - r^2/2 + r^4 C(r^2) on |r| <= pi/4 (tools/math/fit_coefficients.py).
constexpr double cos_c0 = 0.041666666666666664;
constexpr double cos_c1 = -0.0013888888888887398;
constexpr double cos_c2 = 2.480158729876569e-05;
constexpr double cos_c3 = -2.7557317271729793e-07;
constexpr double cos_c4 = 2.08761462684032e-09;
constexpr double cos_c5 = -1.1382632425521717e-11;
// sin r = r + r^3 (sin_s0 + r^2 S(r^2)) on |r| <= pi/4.
constexpr double sin_s0 = -0.16666666666666666;
constexpr double sin_s1 = 0.008333333333333331;
constexpr double sin_s2 = -0.00019841269841265065;
constexpr double sin_s3 = 2.7557319219339167e-06;
constexpr double sin_s4 = -2.5052106232447578e-08;
constexpr double sin_s5 = 1.6058531618986147e-10;
constexpr double sin_s6 = -7.586697117706918e-13;

// --- exp2: constants ---
// ln 2 = ln2_hi + ln2_lo.
constexpr double ln2_hi = 0x1.62e42fefa39efp-1;
constexpr double ln2_lo = 0x1.abc9e3b39803fp-56;
// 2^f = 1 + f (ln 2 + f E(f)) on |f| <= 1/2.
constexpr double exp2_e1 = 0.24022650695910072;
constexpr double exp2_e2 = 0.055504108664821625;
constexpr double exp2_e3 = 0.00961812910762848;
constexpr double exp2_e4 = 0.001333355814640647;
constexpr double exp2_e5 = 0.00015403530393370734;
constexpr double exp2_e6 = 1.5252733841556773e-05;
constexpr double exp2_e7 = 1.3215486808705563e-06;
constexpr double exp2_e8 = 1.0178057087733941e-07;
constexpr double exp2_e9 = 7.0548973041554995e-09;
constexpr double exp2_e10 = 4.4558179083360645e-10;
constexpr double exp2_e11 = 2.5729324177362305e-11;
// Beyond these the result is inf or 0 anyway; bounding x keeps k a small integer.
constexpr double exp2_high = 1100.0;
constexpr double exp2_low = -1100.0;
// Dekker's split: 2^27 + 1.
constexpr double split_factor = 134217729.0;

// --- Scalar kernels ---

// The polynomials are evaluated in Estrin's order (pairs, then pairs of pairs), which is as
// accurate as Horner's here and has a third of its chain of dependent operations.

// a0 + a1 x + ... + a5 x^5, with x2 = x * x.
inline double estrin6(double x, double x2, double a0, double a1, double a2, double a3, double a4,
                      double a5) {
    const double x4 = x2 * x2;
    return ((a0 + a1 * x) + x2 * (a2 + a3 * x)) + x4 * (a4 + a5 * x);
}

// E(f) - ln 2 over f, that is exp2_e1 + exp2_e2 f + ... + exp2_e11 f^10.
inline double exp2_polynomial(double f) {
    const double f2 = f * f;
    const double f4 = f2 * f2;
    const double f8 = f4 * f4;
    const double low = (exp2_e1 + exp2_e2 * f) + f2 * (exp2_e3 + exp2_e4 * f);
    const double middle = (exp2_e5 + exp2_e6 * f) + f2 * (exp2_e7 + exp2_e8 * f);
    const double high = (exp2_e9 + exp2_e10 * f) + f2 * exp2_e11;
    return (low + f4 * middle) + f8 * high;
}

// cos(r + y) for |r| <= pi/4 (a little beyond is harmless), |y| <= ulp(r).
inline double cos_kernel(double r, double y) {
    const double z = r * r;
    const double z2 = z * z;
    const double c = estrin6(z, z2, cos_c0, cos_c1, cos_c2, cos_c3, cos_c4, cos_c5);
    const double half_z = 0.5 * z;
    const double w = 1.0 - half_z;
    return w + (((1.0 - w) - half_z) + (z * (z * c) - r * y));
}

// sin(r + y) for |r| <= pi/4, |y| <= ulp(r).
inline double sin_kernel(double r, double y) {
    const double z = r * r;
    const double v = z * r;
    const double s = estrin6(z, z * z, sin_s1, sin_s2, sin_s3, sin_s4, sin_s5, sin_s6);
    return r - ((z * (0.5 * y - v * s) - y) - v * sin_s0);
}

// x modulo the double two_pi, exactly (the remainder of the two significands by long
// division), for finite x >= two_pi. Slow (up to about 1000 steps); used only beyond 2^20.
inline double exact_remainder_two_pi(double x) {
    const std::uint64_t implicit_bit = std::uint64_t{1} << 52;
    const std::uint64_t mantissa_mask = implicit_bit - 1;
    const std::uint64_t xb = bits_of(x);
    const std::uint64_t mb = bits_of(two_pi);
    const int x_exponent = static_cast<int>((xb >> 52) & 0x7ff);
    const int m_exponent = static_cast<int>((mb >> 52) & 0x7ff);
    std::uint64_t rem = (xb & mantissa_mask) | implicit_bit;
    const std::uint64_t modulus = (mb & mantissa_mask) | implicit_bit;
    for (int e = x_exponent; e > m_exponent; --e) {
        if (rem >= modulus)
            rem -= modulus;
        rem <<= 1;
    }
    if (rem >= modulus)
        rem -= modulus;
    // rem * 2^(m_exponent - 1075) is the remainder; the conversion and the scaling are exact.
    double scale = 1.0;
    for (int e = m_exponent - 1075; e < 0; ++e)
        scale *= 0.5;
    return static_cast<double>(static_cast<std::int64_t>(rem)) * scale;
}

// The full reduction for |x| <= fast_reduction_limit: x - n pi/2 = r + y to about 2^-120
// absolute (pi/2 in four parts, the partial differences exact).
inline void reduce_fully(double x, double n, double& r, double& y) {
    const double t1 = x - n * half_pi_1; // exact
    // t1 - n * half_pi_2 and its exact error (two-sum).
    const double p2 = n * half_pi_2;
    const double s2 = t1 - p2;
    const double b2 = s2 - t1;
    const double e2 = (t1 - (s2 - b2)) - (p2 + b2);
    // s2 - n * half_pi_3 and its exact error.
    const double p3 = n * half_pi_3;
    const double s3 = s2 - p3;
    const double b3 = s3 - s2;
    const double e3 = (s2 - (s3 - b3)) - (p3 + b3);
    const double tail = (e2 + e3) - n * half_pi_4;
    r = s3 + tail;
    y = (s3 - r) + tail;
}

// x = n pi/2 + r + y with |r| <= pi/4 (about), for |x| <= fast_reduction_limit; returns n mod 4.
// The short reduction (pi/2 to 86 bits) serves unless x lies so near a multiple of pi/2 that its
// error could show in r; then the full one.
inline unsigned reduce(double x, double& r, double& y) {
    const double shifted = x * two_over_pi + round_shift;
    const double n = shifted - round_shift;
    const double t1 = x - n * half_pi_1; // exact
    const double w = n * half_pi_1_tail;
    r = t1 - w;
    y = (t1 - r) - w;
    const double magnitude_r = r < 0.0 ? -r : r;
    const double magnitude_n = n < 0.0 ? -n : n;
    if (!(magnitude_r >= magnitude_n * short_reduction_margin))
        reduce_fully(x, n, r, y);
    return static_cast<unsigned>(bits_of(shifted)) & 3u;
}

inline double bounded(double v) {
    v = 1.0 < v ? 1.0 : v;
    return -1.0 > v ? -1.0 : v;
}

inline double cos_near(double x) {
    double r, y;
    const unsigned quadrant = reduce(x, r, y);
    double v = (quadrant & 1u) != 0 ? sin_kernel(r, y) : cos_kernel(r, y);
    if (((quadrant + 1u) & 2u) != 0)
        v = -v;
    return bounded(v);
}

inline double cos_far(double x) {
    if (!(x - x == 0.0))
        return x - x; // NaN or an infinity: NaN
    const double magnitude = x < 0.0 ? -x : x;
    return cos_near(exact_remainder_two_pi(magnitude));
}

// One step of cos_of_modulated_steps after its cosine, with power = powers[k].
inline void modulated_step(double& x, double& total, double step, double m_max, double power) {
    x = x + step;
    double m = power - 1;
    if (m < -1.0)
        m = -1.0;
    else if (m > m_max)
        m = m_max;
    if (m - m == 0.0) { // finite
        x = x + m * step;
        total = total + m;
    }
    total = total + 1.0;
}

// 2^k for an integer k in -1022..1023, given as a double.
inline double power_of_two(double k) {
    const std::uint64_t integer = bits_of(k + round_shift) - bits_of(round_shift);
    return double_of((integer + 1023u) << 52);
}

} // namespace detail

// cos(x) within 1 ulp for |x| <= 2^20; see the head of this file.
inline double scalar_cos(double x) {
    const double magnitude = x < 0.0 ? -x : x;
    if (!(magnitude <= detail::fast_reduction_limit))
        return detail::cos_far(x);
    return detail::cos_near(x);
}

// 2^x within 1 ulp; 2^k exact for integers k; see the head of this file.
inline double scalar_exp2(double x) {
    using namespace detail;
    if (x > exp2_high)
        x = exp2_high;
    if (x < exp2_low)
        x = exp2_low;
    const double k = (x + round_shift) - round_shift;
    const double f = x - k; // exact
    const double q = exp2_polynomial(f);
    const double s = f * q;
    // u = ln 2 + s as a double-double.
    const double u_hi = ln2_hi + s;
    const double u_b = u_hi - ln2_hi;
    const double u_lo = ((ln2_hi - (u_hi - u_b)) + (s - u_b)) + ln2_lo;
    // t = f * u, the product of the leading parts exact (Dekker).
    const double t_hi = f * u_hi;
    const double fc = split_factor * f;
    const double f_big = fc - (fc - f);
    const double f_small = f - f_big;
    const double uc = split_factor * u_hi;
    const double u_big = uc - (uc - u_hi);
    const double u_small = u_hi - u_big;
    const double t_lo =
        (((f_big * u_big - t_hi) + f_big * u_small + f_small * u_big) + f_small * u_small) +
        f * u_lo;
    // p = 1 + t; |t_hi| < 1, so the fast two-sum is exact.
    const double p_hi = 1.0 + t_hi;
    const double p_lo = (1.0 - p_hi) + t_hi;
    const double p = p_hi + (p_lo + t_lo);
    // p * 2^k in two exact steps, the second of which rounds once if the result is subnormal.
    const double k_half = (k * 0.5 + round_shift) - round_shift;
    return p * power_of_two(k_half) * power_of_two(k - k_half);
}

// --- Batch forms ---

using BatchFunction = void (*)(const double* in, double* out, int count);

// The cosines of a sequence of sums: out[k] = cos(x_k) with x_0 = x and x_(k+1) = x_k + step,
// each sum rounded as written, for k = 0, 1, ... while x_k < limit and k < count. Returns the
// number of cosines written and leaves x at the first x_k not written. The same bits as the
// scalar loop `while (k < count && x < limit) { out[k++] = cos(x); x = x + step; }`; the
// vector forms overlap the chain of sums with the cosines of the sums before.
using StepsFunction = int (*)(double& x, double step, double limit, double* out, int count);

// The cosines along a path whose steps are scaled by powers (2^x of a modulation in octaves,
// taken beforehand), with a running total of the scale (the oscillator's sweep under FM): for
// k = 0, 1, ... while x < limit and k < count:
//   out[k] = cos(x); x = x + step;
//   m = powers[k] - 1, bounded to -1 .. m_max (a NaN passes unchanged);
//   if m is finite: x = x + m * step and total = total + m;
//   total = total + 1.0.
// Returns the number of cosines written; reads powers[k] only for k < count. The vector forms
// overlap the chain of sums with the cosines of the sums before.
using ModulatedStepsFunction = int (*)(double& x, double& total, double step, double limit,
                                       double m_max, const double* powers, double* out, int count);

namespace portable {
inline void cos(const double* in, double* out, int count) {
    for (int k = 0; k < count; ++k)
        out[k] = morvane_math::scalar_cos(in[k]);
}
inline void exp2(const double* in, double* out, int count) {
    for (int k = 0; k < count; ++k)
        out[k] = morvane_math::scalar_exp2(in[k]);
}
inline int cos_of_steps(double& x, double step, double limit, double* out, int count) {
    int k = 0;
    while (k < count && x < limit) {
        out[k++] = morvane_math::scalar_cos(x);
        x = x + step;
    }
    return k;
}
inline int cos_of_modulated_steps(double& x, double& total, double step, double limit, double m_max,
                                  const double* powers, double* out, int count) {
    int k = 0;
    while (k < count && x < limit) {
        out[k] = morvane_math::scalar_cos(x);
        detail::modulated_step(x, total, step, m_max, powers[k]);
        ++k;
    }
    return k;
}
} // namespace portable

#if defined(MORVANE_MATH_X86)

// The lane kernels are inlined into their loops, so that the constants stay in registers and
// two calls' operations can interleave.
#define MORVANE_MATH_ALWAYS_INLINE inline __attribute__((always_inline))

// The vector kernels are written once, in detail/MorvaneMathLanes.h, for a lane type V and its
// operations, and included for SSE2 (2 lanes) and AVX2 (4 lanes), each with MORVANE_MATH_LANES
// naming the namespace it is included in.
#if defined(__clang__)
#define MORVANE_MATH_AVX2_BEGIN                                                                    \
    _Pragma("clang attribute push(__attribute__((target(\"avx2\"))), apply_to = function)")
#define MORVANE_MATH_AVX2_END _Pragma("clang attribute pop")
#else
#define MORVANE_MATH_AVX2_BEGIN _Pragma("GCC push_options") _Pragma("GCC target(\"avx2\")")
#define MORVANE_MATH_AVX2_END _Pragma("GCC pop_options")
#endif

namespace sse2 {
using V = __m128d;
using I = __m128i;
constexpr int width = 2;
inline V set(double x) {
    return _mm_set1_pd(x);
}
// The lanes a[0], a[1] (built in registers, not through memory).
inline V gather_lanes(const double* a) {
    return _mm_set_pd(a[1], a[0]);
}
inline V load(const double* p) {
    return _mm_loadu_pd(p);
}
inline void store(double* p, V v) {
    _mm_storeu_pd(p, v);
}
inline V add(V a, V b) {
    return _mm_add_pd(a, b);
}
inline V sub(V a, V b) {
    return _mm_sub_pd(a, b);
}
inline V mul(V a, V b) {
    return _mm_mul_pd(a, b);
}
// min(a, b) = a < b ? a : b and max(a, b) = a > b ? a : b per lane, as the scalar form writes.
inline V min(V a, V b) {
    return _mm_min_pd(a, b);
}
inline V max(V a, V b) {
    return _mm_max_pd(a, b);
}
inline V bit_and(V a, V b) {
    return _mm_and_pd(a, b);
}
inline V bit_andnot(V a, V b) {
    return _mm_andnot_pd(a, b);
}
inline V bit_or(V a, V b) {
    return _mm_or_pd(a, b);
}
inline V bit_xor(V a, V b) {
    return _mm_xor_pd(a, b);
}
// x > bound ? value : x, and x < bound ? value : x.
inline V select_greater(V x, V bound, V value) {
    const V m = _mm_cmpgt_pd(x, bound);
    return _mm_or_pd(_mm_and_pd(m, value), _mm_andnot_pd(m, x));
}
inline V select_less(V x, V bound, V value) {
    const V m = _mm_cmplt_pd(x, bound);
    return _mm_or_pd(_mm_and_pd(m, value), _mm_andnot_pd(m, x));
}
inline bool all_within(V x, double limit) {
    const V magnitude = _mm_andnot_pd(_mm_set1_pd(-0.0), x);
    return _mm_movemask_pd(_mm_cmple_pd(magnitude, _mm_set1_pd(limit))) == 0x3;
}
inline V magnitude(V x) {
    return _mm_andnot_pd(_mm_set1_pd(-0.0), x);
}
// Whether every lane is below limit (false for a NaN lane).
inline bool all_below(V x, double limit) {
    return _mm_movemask_pd(_mm_cmplt_pd(x, _mm_set1_pd(limit))) == 0x3;
}
// The lanes in which a >= b, one bit each.
inline int lanes_at_least(V a, V b) {
    return _mm_movemask_pd(_mm_cmpge_pd(a, b));
}
// The lanes whose sign bit is set, one bit each.
inline int sign_mask(V v) {
    return _mm_movemask_pd(v);
}
constexpr int all_lanes = 0x3;
inline I as_integer(V v) {
    return _mm_castpd_si128(v);
}
inline V as_double(I i) {
    return _mm_castsi128_pd(i);
}
inline I set_i(long long x) {
    return _mm_set1_epi64x(x);
}
inline I zero_i() {
    return _mm_setzero_si128();
}
inline I add_i(I a, I b) {
    return _mm_add_epi64(a, b);
}
inline I sub_i(I a, I b) {
    return _mm_sub_epi64(a, b);
}
inline I and_i(I a, I b) {
    return _mm_and_si128(a, b);
}
inline I shift_left_i(I a, int bits) {
    return _mm_slli_epi64(a, bits);
}
#define MORVANE_MATH_LANES sse2
#include "detail/MorvaneMathLanes.h"
#undef MORVANE_MATH_LANES
} // namespace sse2

MORVANE_MATH_AVX2_BEGIN
namespace avx2 {
using V = __m256d;
using I = __m256i;
constexpr int width = 4;
inline V set(double x) {
    return _mm256_set1_pd(x);
}
inline V gather_lanes(const double* a) {
    return _mm256_set_pd(a[3], a[2], a[1], a[0]);
}
inline V load(const double* p) {
    return _mm256_loadu_pd(p);
}
inline void store(double* p, V v) {
    _mm256_storeu_pd(p, v);
}
inline V add(V a, V b) {
    return _mm256_add_pd(a, b);
}
inline V sub(V a, V b) {
    return _mm256_sub_pd(a, b);
}
inline V mul(V a, V b) {
    return _mm256_mul_pd(a, b);
}
inline V min(V a, V b) {
    return _mm256_min_pd(a, b);
}
inline V max(V a, V b) {
    return _mm256_max_pd(a, b);
}
inline V bit_and(V a, V b) {
    return _mm256_and_pd(a, b);
}
inline V bit_andnot(V a, V b) {
    return _mm256_andnot_pd(a, b);
}
inline V bit_or(V a, V b) {
    return _mm256_or_pd(a, b);
}
inline V bit_xor(V a, V b) {
    return _mm256_xor_pd(a, b);
}
inline V select_greater(V x, V bound, V value) {
    const V m = _mm256_cmp_pd(x, bound, _CMP_GT_OQ);
    return _mm256_blendv_pd(x, value, m);
}
inline V select_less(V x, V bound, V value) {
    const V m = _mm256_cmp_pd(x, bound, _CMP_LT_OQ);
    return _mm256_blendv_pd(x, value, m);
}
inline bool all_within(V x, double limit) {
    const V magnitude = _mm256_andnot_pd(_mm256_set1_pd(-0.0), x);
    return _mm256_movemask_pd(_mm256_cmp_pd(magnitude, _mm256_set1_pd(limit), _CMP_LE_OQ)) == 0xf;
}
inline V magnitude(V x) {
    return _mm256_andnot_pd(_mm256_set1_pd(-0.0), x);
}
inline bool all_below(V x, double limit) {
    return _mm256_movemask_pd(_mm256_cmp_pd(x, _mm256_set1_pd(limit), _CMP_LT_OQ)) == 0xf;
}
inline int lanes_at_least(V a, V b) {
    return _mm256_movemask_pd(_mm256_cmp_pd(a, b, _CMP_GE_OQ));
}
inline int sign_mask(V v) {
    return _mm256_movemask_pd(v);
}
constexpr int all_lanes = 0xf;
inline I as_integer(V v) {
    return _mm256_castpd_si256(v);
}
inline V as_double(I i) {
    return _mm256_castsi256_pd(i);
}
inline I set_i(long long x) {
    return _mm256_set1_epi64x(x);
}
inline I zero_i() {
    return _mm256_setzero_si256();
}
inline I add_i(I a, I b) {
    return _mm256_add_epi64(a, b);
}
inline I sub_i(I a, I b) {
    return _mm256_sub_epi64(a, b);
}
inline I and_i(I a, I b) {
    return _mm256_and_si256(a, b);
}
inline I shift_left_i(I a, int bits) {
    return _mm256_slli_epi64(a, bits);
}
#define MORVANE_MATH_LANES avx2
#include "detail/MorvaneMathLanes.h"
#undef MORVANE_MATH_LANES
} // namespace avx2
MORVANE_MATH_AVX2_END

// AVX-512 (the foundation set, AVX512F, only): 8 lanes. The bitwise operations on doubles
// and the sign mask, which need AVX512DQ as double operations, are taken on the integer view.
#if defined(__clang__)
#define MORVANE_MATH_AVX512_BEGIN                                                                  \
    _Pragma("clang attribute push(__attribute__((target(\"avx512f\"))), apply_to = function)")
#define MORVANE_MATH_AVX512_END _Pragma("clang attribute pop")
#else
#define MORVANE_MATH_AVX512_BEGIN _Pragma("GCC push_options") _Pragma("GCC target(\"avx512f\")")
#define MORVANE_MATH_AVX512_END _Pragma("GCC pop_options")
#endif

MORVANE_MATH_AVX512_BEGIN
namespace avx512 {
using V = __m512d;
using I = __m512i;
constexpr int width = 8;
inline V set(double x) {
    return _mm512_set1_pd(x);
}
inline V gather_lanes(const double* a) {
    return _mm512_set_pd(a[7], a[6], a[5], a[4], a[3], a[2], a[1], a[0]);
}
inline V load(const double* p) {
    return _mm512_loadu_pd(p);
}
inline void store(double* p, V v) {
    _mm512_storeu_pd(p, v);
}
inline V add(V a, V b) {
    return _mm512_add_pd(a, b);
}
inline V sub(V a, V b) {
    return _mm512_sub_pd(a, b);
}
inline V mul(V a, V b) {
    return _mm512_mul_pd(a, b);
}
// As SSE2's: a < b ? a : b and a > b ? a : b per lane. The zero-masked forms with every lane
// kept are the same instructions, without the plain forms' undefined pass-through operand,
// which GCC 12 reports as maybe uninitialised.
inline V min(V a, V b) {
    return _mm512_maskz_min_pd(static_cast<__mmask8>(0xff), a, b);
}
inline V max(V a, V b) {
    return _mm512_maskz_max_pd(static_cast<__mmask8>(0xff), a, b);
}
inline I as_integer(V v) {
    return _mm512_castpd_si512(v);
}
inline V as_double(I i) {
    return _mm512_castsi512_pd(i);
}
// The bitwise and integer operations are written with the compilers' vector operators on the
// integer view: the same instructions as the intrinsics, without their undefined pass-through
// operand (as min and max above).
inline V bit_and(V a, V b) {
    return as_double(as_integer(a) & as_integer(b));
}
inline V bit_andnot(V a, V b) {
    return as_double(~as_integer(a) & as_integer(b));
}
inline V bit_or(V a, V b) {
    return as_double(as_integer(a) | as_integer(b));
}
inline V bit_xor(V a, V b) {
    return as_double(as_integer(a) ^ as_integer(b));
}
inline V select_greater(V x, V bound, V value) {
    return _mm512_mask_blend_pd(_mm512_cmp_pd_mask(x, bound, _CMP_GT_OQ), x, value);
}
inline V select_less(V x, V bound, V value) {
    return _mm512_mask_blend_pd(_mm512_cmp_pd_mask(x, bound, _CMP_LT_OQ), x, value);
}
inline V magnitude(V x) {
    return bit_andnot(_mm512_set1_pd(-0.0), x);
}
inline bool all_within(V x, double limit) {
    return _mm512_cmp_pd_mask(magnitude(x), _mm512_set1_pd(limit), _CMP_LE_OQ) == 0xff;
}
inline bool all_below(V x, double limit) {
    return _mm512_cmp_pd_mask(x, _mm512_set1_pd(limit), _CMP_LT_OQ) == 0xff;
}
inline int lanes_at_least(V a, V b) {
    return static_cast<int>(_mm512_cmp_pd_mask(a, b, _CMP_GE_OQ));
}
// The lanes whose sign bit is set: those whose integer view is negative.
inline int sign_mask(V v) {
    return static_cast<int>(_mm512_cmplt_epi64_mask(as_integer(v), _mm512_setzero_si512()));
}
constexpr int all_lanes = 0xff;
inline I set_i(long long x) {
    return _mm512_set1_epi64(x);
}
inline I zero_i() {
    return _mm512_setzero_si512();
}
inline I add_i(I a, I b) {
    return a + b;
}
inline I sub_i(I a, I b) {
    return a - b;
}
inline I and_i(I a, I b) {
    return a & b;
}
inline I shift_left_i(I a, int bits) {
    return a << bits;
}
// What is left of a batch after the whole groups of 8 goes to AVX2's groups of 4.
#define MORVANE_MATH_NARROWER_LANES avx2
#define MORVANE_MATH_LANES avx512
#include "detail/MorvaneMathLanes.h"
#undef MORVANE_MATH_LANES
#undef MORVANE_MATH_NARROWER_LANES
} // namespace avx512
MORVANE_MATH_AVX512_END

#endif // MORVANE_MATH_X86

#if defined(MORVANE_MATH_WASM_SIMD)

#define MORVANE_MATH_ALWAYS_INLINE inline __attribute__((always_inline))

// The same kernels in WebAssembly's f64x2 lanes. Each operation is the scalar IEEE operation
// per lane; min and max are the "pseudo" forms, which are exactly the comparisons the scalar
// form writes (a < b ? a : b), NaN and signed zeros included, unlike the IEEE min and max.
namespace simd128 {
using V = v128_t;
using I = v128_t;
constexpr int width = 2;
inline V set(double x) {
    return wasm_f64x2_splat(x);
}
inline V gather_lanes(const double* a) {
    return wasm_f64x2_make(a[0], a[1]);
}
inline V load(const double* p) {
    return wasm_v128_load(p);
}
inline void store(double* p, V v) {
    wasm_v128_store(p, v);
}
inline V add(V a, V b) {
    return wasm_f64x2_add(a, b);
}
inline V sub(V a, V b) {
    return wasm_f64x2_sub(a, b);
}
inline V mul(V a, V b) {
    return wasm_f64x2_mul(a, b);
}
// pmin(x, y) is y < x ? y : x, so pmin(b, a) is a < b ? a : b; pmax likewise.
inline V min(V a, V b) {
    return wasm_f64x2_pmin(b, a);
}
inline V max(V a, V b) {
    return wasm_f64x2_pmax(b, a);
}
inline V bit_and(V a, V b) {
    return wasm_v128_and(a, b);
}
// ~a & b, as the x86 form (WebAssembly's andnot(x, y) is x & ~y).
inline V bit_andnot(V a, V b) {
    return wasm_v128_andnot(b, a);
}
inline V bit_or(V a, V b) {
    return wasm_v128_or(a, b);
}
inline V bit_xor(V a, V b) {
    return wasm_v128_xor(a, b);
}
inline V select_greater(V x, V bound, V value) {
    return wasm_v128_bitselect(value, x, wasm_f64x2_gt(x, bound));
}
inline V select_less(V x, V bound, V value) {
    return wasm_v128_bitselect(value, x, wasm_f64x2_lt(x, bound));
}
inline V magnitude(V x) {
    return wasm_v128_andnot(x, wasm_f64x2_splat(-0.0));
}
inline bool all_within(V x, double limit) {
    return wasm_i64x2_all_true(wasm_f64x2_le(magnitude(x), wasm_f64x2_splat(limit)));
}
inline bool all_below(V x, double limit) {
    return wasm_i64x2_all_true(wasm_f64x2_lt(x, wasm_f64x2_splat(limit)));
}
inline int lanes_at_least(V a, V b) {
    return static_cast<int>(wasm_i64x2_bitmask(wasm_f64x2_ge(a, b)));
}
inline int sign_mask(V v) {
    return static_cast<int>(wasm_i64x2_bitmask(v));
}
constexpr int all_lanes = 0x3;
inline I as_integer(V v) {
    return v;
}
inline V as_double(I i) {
    return i;
}
inline I set_i(long long x) {
    return wasm_i64x2_splat(x);
}
inline I zero_i() {
    return wasm_i64x2_splat(0);
}
inline I add_i(I a, I b) {
    return wasm_i64x2_add(a, b);
}
inline I sub_i(I a, I b) {
    return wasm_i64x2_sub(a, b);
}
inline I and_i(I a, I b) {
    return wasm_v128_and(a, b);
}
inline I shift_left_i(I a, int bits) {
    return wasm_i64x2_shl(a, static_cast<std::uint32_t>(bits));
}
#define MORVANE_MATH_LANES simd128
#include "detail/MorvaneMathLanes.h"
#undef MORVANE_MATH_LANES
} // namespace simd128

#endif // MORVANE_MATH_WASM_SIMD

// The lanes of the batch forms: portable (one at a time), SSE2 (2 lanes) or AVX2 (4 lanes) on
// x86, WebAssembly's SIMD (simd128, 2 lanes) in a module built with it.
enum class InstructionSet { portable, sse2, avx2, simd128, avx512 };

namespace detail {

#if defined(MORVANE_MATH_X86)
// AVX2 needs the CPU's flag and the system's saving of the 256-bit registers (XCR0 bits 1, 2).
inline bool cpu_has_avx2() {
    unsigned a, b, c, d;
    if (__get_cpuid_max(0, nullptr) < 7)
        return false;
    __cpuid(1, a, b, c, d);
    const bool osxsave = (c & (1u << 27)) != 0;
    const bool avx = (c & (1u << 28)) != 0;
    if (!osxsave || !avx)
        return false;
    unsigned xcr0_low, xcr0_high;
    __asm__ volatile("xgetbv" : "=a"(xcr0_low), "=d"(xcr0_high) : "c"(0));
    if ((xcr0_low & 0x6u) != 0x6u)
        return false;
    __cpuid_count(7, 0, a, b, c, d);
    return (b & (1u << 5)) != 0;
}

// AVX-512 (AVX512F) needs, beyond AVX2, the CPU's flag and the system's saving of the mask and
// 512-bit registers (XCR0 bits 5, 6 and 7).
inline bool cpu_has_avx512() {
    if (!cpu_has_avx2())
        return false;
    unsigned a, b, c, d;
    unsigned xcr0_low, xcr0_high;
    __asm__ volatile("xgetbv" : "=a"(xcr0_low), "=d"(xcr0_high) : "c"(0));
    if ((xcr0_low & 0xe6u) != 0xe6u)
        return false;
    __cpuid_count(7, 0, a, b, c, d);
    return (b & (1u << 16)) != 0;
}
#endif

inline InstructionSet detect_instruction_set() {
#if defined(MORVANE_MATH_WASM_SIMD)
    return InstructionSet::simd128;
#elif defined(MORVANE_MATH_X86)
#if defined(__SSE2__)
    if (cpu_has_avx512())
        return InstructionSet::avx512;
    return cpu_has_avx2() ? InstructionSet::avx2 : InstructionSet::sse2;
#else
    return InstructionSet::portable;
#endif
#else
    return InstructionSet::portable;
#endif
}

// What this CPU and system support (an InstructionSet), or -1 until first asked. Constant-
// initialised, so that no guard or lock is needed; the engine asks once when it is loaded.
inline std::atomic<int> supported_set{-1};
// The instruction set chosen by use_instruction_set(), or -1 for the supported one.
inline std::atomic<int> chosen_set{-1};

} // namespace detail

// The best instruction set that this CPU and system support. Found at the first call (every
// thread finds the same); afterwards one relaxed load.
inline InstructionSet supported_instruction_set() {
    int found = detail::supported_set.load(std::memory_order_relaxed);
    if (found < 0) {
        found = static_cast<int>(detail::detect_instruction_set());
        detail::supported_set.store(found, std::memory_order_relaxed);
    }
    return static_cast<InstructionSet>(found);
}

// The instruction set that the batch forms and the oscillator use in this process.
inline InstructionSet instruction_set() {
    const int chosen = detail::chosen_set.load(std::memory_order_relaxed);
    return chosen < 0 ? supported_instruction_set() : static_cast<InstructionSet>(chosen);
}

// Makes the batch forms (and so the oscillator) use another instruction set, for comparisons in
// tests and benchmarks; one that is not supported gives the best supported one below it. The
// bits are the same whichever is used.
inline void use_instruction_set(InstructionSet set) {
    detail::chosen_set.store(static_cast<int>(set), std::memory_order_relaxed);
}

// The batch forms of one instruction set (which need not be the one in use, for tests and
// benchmarks; one this CPU lacks gives the best supported one below it).
struct BatchFunctions {
    BatchFunction cos;
    BatchFunction exp2;
    StepsFunction cos_of_steps;
    ModulatedStepsFunction cos_of_modulated_steps;
};

#if defined(MORVANE_MATH_RECORD_DISPATCH)
// Test builds only: how often batch_functions handed out each instruction set's forms, so that
// a test can see which set the oscillator really runs (every set gives the same bits).
namespace detail {
inline std::atomic<long> dispatched[5];
}
#define MORVANE_MATH_DISPATCHED(set)                                                               \
    detail::dispatched[static_cast<int>(set)].fetch_add(1, std::memory_order_relaxed)
#else
#define MORVANE_MATH_DISPATCHED(set) ((void)0)
#endif

inline BatchFunctions batch_functions(InstructionSet set) {
#if defined(MORVANE_MATH_X86) && defined(__SSE2__)
    if (set == InstructionSet::avx512 && supported_instruction_set() == InstructionSet::avx512) {
        MORVANE_MATH_DISPATCHED(InstructionSet::avx512);
        return {&avx512::cos, &avx512::exp2, &avx512::cos_of_steps,
                &avx512::cos_of_modulated_steps};
    }
    if ((set == InstructionSet::avx2 || set == InstructionSet::avx512) &&
        (supported_instruction_set() == InstructionSet::avx2 ||
         supported_instruction_set() == InstructionSet::avx512)) {
        MORVANE_MATH_DISPATCHED(InstructionSet::avx2);
        return {&avx2::cos, &avx2::exp2, &avx2::cos_of_steps, &avx2::cos_of_modulated_steps};
    }
    if (set != InstructionSet::portable) {
        MORVANE_MATH_DISPATCHED(InstructionSet::sse2);
        return {&sse2::cos, &sse2::exp2, &sse2::cos_of_steps, &sse2::cos_of_modulated_steps};
    }
#elif defined(MORVANE_MATH_WASM_SIMD)
    if (set != InstructionSet::portable) {
        MORVANE_MATH_DISPATCHED(InstructionSet::simd128);
        return {&simd128::cos, &simd128::exp2, &simd128::cos_of_steps,
                &simd128::cos_of_modulated_steps};
    }
#else
    (void)set;
#endif
    MORVANE_MATH_DISPATCHED(InstructionSet::portable);
    return {&portable::cos, &portable::exp2, &portable::cos_of_steps,
            &portable::cos_of_modulated_steps};
}

} // namespace morvane_math

#endif // MORVANE_MATH_INLINE
