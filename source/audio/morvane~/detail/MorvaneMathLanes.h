// SPDX-License-Identifier: MIT
// The vector forms of morvane_math's cos and exp2, written once for a lane type and included by
// MorvaneMath.h inside each instruction set's namespace, after that namespace has defined:
//   V, I          the vector of doubles and of 64-bit integers; width, their number of lanes
//   set, load, gather_lanes, store, add, sub, mul, min, max, bit_and, bit_andnot, bit_or, bit_xor,
//   select_greater, select_less, all_within, all_below, lanes_at_least, magnitude, sign_mask,
//   all_lanes,
//   as_integer, as_double, set_i, zero_i, add_i, sub_i, and_i, shift_left_i
// Every operation is the scalar form's IEEE operation, lane by lane and in the same order, so
// that every lane gives the scalar form's bits. No include guard: included once per namespace,
// with MORVANE_MATH_LANES defined as that namespace's name while it is. Internal to
// MorvaneMath.h (which includes it only for its inline form, MORVANE_MATH_INLINE): included
// anywhere else, without MORVANE_MATH_LANES, it declares nothing.
// Where the namespace defines MORVANE_MATH_NARROWER_LANES (the namespace of narrower lanes), the
// part of a batch too short for a whole group goes to those lanes instead of one by one: short
// sweeps (a high frequency) still fill the narrower groups. Every form gives the same bits.

#if defined(MORVANE_MATH_LANES)

// cos(r + y) and sin(r + y) for |r| <= pi/4, as detail::cos_kernel and detail::sin_kernel.
// As detail::estrin6 and detail::exp2_polynomial.
inline V estrin6(V x, V x2, double a0, double a1, double a2, double a3, double a4, double a5) {
    const V x4 = mul(x2, x2);
    const V low = add(add(set(a0), mul(set(a1), x)), mul(x2, add(set(a2), mul(set(a3), x))));
    return add(low, mul(x4, add(set(a4), mul(set(a5), x))));
}

inline V exp2_polynomial(V f) {
    const V f2 = mul(f, f);
    const V f4 = mul(f2, f2);
    const V f8 = mul(f4, f4);
    const V low = add(add(set(detail::exp2_e1), mul(set(detail::exp2_e2), f)),
                      mul(f2, add(set(detail::exp2_e3), mul(set(detail::exp2_e4), f))));
    const V middle = add(add(set(detail::exp2_e5), mul(set(detail::exp2_e6), f)),
                         mul(f2, add(set(detail::exp2_e7), mul(set(detail::exp2_e8), f))));
    const V high = add(add(set(detail::exp2_e9), mul(set(detail::exp2_e10), f)),
                       mul(f2, set(detail::exp2_e11)));
    return add(add(low, mul(f4, middle)), mul(f8, high));
}

inline V cos_kernel(V r, V y) {
    const V z = mul(r, r);
    const V z2 = mul(z, z);
    const V c = estrin6(z, z2, detail::cos_c0, detail::cos_c1, detail::cos_c2, detail::cos_c3,
                        detail::cos_c4, detail::cos_c5);
    const V half_z = mul(set(0.5), z);
    const V w = sub(set(1.0), half_z);
    return add(w, add(sub(sub(set(1.0), w), half_z), sub(mul(z, mul(z, c)), mul(r, y))));
}

inline V sin_kernel(V r, V y) {
    const V z = mul(r, r);
    const V v = mul(z, r);
    const V s = estrin6(z, mul(z, z), detail::sin_s1, detail::sin_s2, detail::sin_s3,
                        detail::sin_s4, detail::sin_s5, detail::sin_s6);
    return sub(r,
               sub(sub(mul(z, sub(mul(set(0.5), y), mul(v, s))), y), mul(v, set(detail::sin_s0))));
}

// The lanes of x, all with |x| <= fast_reduction_limit, into result. Returns the lanes (one bit
// each) whose result is the cosine: a lane that needs the full reduction (its phase lies very
// near a multiple of pi/2, as every sixth phase of a cycle of 4.8 samples does) holds no result,
// and the caller takes the scalar form for it alone.
MORVANE_MATH_ALWAYS_INLINE int cos_lanes(V x, V& result) {
    const V shifted = add(mul(x, set(detail::two_over_pi)), set(detail::round_shift));
    const V n = sub(shifted, set(detail::round_shift));
    const V t1 = sub(x, mul(n, set(detail::half_pi_1)));
    const V w = mul(n, set(detail::half_pi_1_tail));
    const V r = sub(t1, w);
    const V y = sub(sub(t1, r), w);
    const int reduced =
        lanes_at_least(magnitude(r), mul(magnitude(n), set(detail::short_reduction_margin)));
    // Odd quadrants take the sine; quadrants 1 and 2 are negated. The lanes of a batch of
    // phases mostly share a quadrant: then only one polynomial is needed.
    const I quadrant = as_integer(shifted);
    const V odd = as_double(sub_i(zero_i(), and_i(quadrant, set_i(1))));
    const int odd_lanes = sign_mask(odd);
    V v;
    if (odd_lanes == 0)
        v = cos_kernel(r, y);
    else if (odd_lanes == all_lanes)
        v = sin_kernel(r, y);
    else
        v = bit_or(bit_and(odd, sin_kernel(r, y)), bit_andnot(odd, cos_kernel(r, y)));
    const V sign = as_double(shift_left_i(and_i(add_i(quadrant, set_i(1)), set_i(2)), 62));
    result = max(set(-1.0), min(set(1.0), bit_xor(v, sign)));
    return reduced;
}

// out[0 .. width) = the cosines of the lanes x, all with |x| <= fast_reduction_limit.
MORVANE_MATH_ALWAYS_INLINE void store_cosines_in_range(V x, double* out) {
    V result;
    const int reduced = cos_lanes(x, result);
    store(out, result);
    if (reduced != all_lanes) {
        double values[width];
        store(values, x);
        for (int j = 0; j < width; ++j)
            if ((reduced & (1 << j)) == 0)
                out[j] = morvane_math::scalar_cos(values[j]);
    }
}

inline V power_of_two(V k) {
    const I integer =
        sub_i(as_integer(add(k, set(detail::round_shift))), as_integer(set(detail::round_shift)));
    return as_double(shift_left_i(add_i(integer, set_i(1023)), 52));
}

MORVANE_MATH_ALWAYS_INLINE V exp2_lanes(V x) {
    // Bounded as in the scalar form: the comparisons keep a NaN.
    x = select_greater(x, set(detail::exp2_high), set(detail::exp2_high));
    x = select_less(x, set(detail::exp2_low), set(detail::exp2_low));
    const V k = sub(add(x, set(detail::round_shift)), set(detail::round_shift));
    const V f = sub(x, k);
    const V q = exp2_polynomial(f);
    const V s = mul(f, q);
    const V ln2_hi = set(detail::ln2_hi);
    const V u_hi = add(ln2_hi, s);
    const V u_b = sub(u_hi, ln2_hi);
    const V u_lo = add(add(sub(ln2_hi, sub(u_hi, u_b)), sub(s, u_b)), set(detail::ln2_lo));
    const V t_hi = mul(f, u_hi);
    const V split = set(detail::split_factor);
    const V fc = mul(split, f);
    const V f_big = sub(fc, sub(fc, f));
    const V f_small = sub(f, f_big);
    const V uc = mul(split, u_hi);
    const V u_big = sub(uc, sub(uc, u_hi));
    const V u_small = sub(u_hi, u_big);
    const V t_lo =
        add(add(add(add(sub(mul(f_big, u_big), t_hi), mul(f_big, u_small)), mul(f_small, u_big)),
                mul(f_small, u_small)),
            mul(f, u_lo));
    const V p_hi = add(set(1.0), t_hi);
    const V p_lo = add(sub(set(1.0), p_hi), t_hi);
    const V p = add(p_hi, add(p_lo, t_lo));
    const V k_half = sub(add(mul(k, set(0.5)), set(detail::round_shift)), set(detail::round_shift));
    return mul(mul(p, power_of_two(k_half)), power_of_two(sub(k, k_half)));
}

// out[0 .. width) = the cosines of the lanes, the scalar form where a lane needs it; the range
// test is left out where the caller knows every lane is within the fast range.
MORVANE_MATH_ALWAYS_INLINE void store_cosines(V lanes, bool known_in_range, double* out) {
    if (known_in_range || all_within(lanes, detail::fast_reduction_limit)) {
        store_cosines_in_range(lanes, out);
        return;
    }
    double values[width];
    store(values, lanes);
    for (int j = 0; j < width; ++j)
        out[j] = morvane_math::scalar_cos(values[j]);
}

// As portable::cos_of_steps: a lane-width of sums at a time without a test per sum, their
// cosines taken while the next group's sums are formed; the group in which the sums reach the
// limit, and the last part of count, go one by one.
inline int cos_of_steps(double& x, double step, double limit, double* out, int count) {
    double p = x;
    int k = 0;
    // Rising sums that stay below a limit within the fast range need no test of their range.
    const bool in_range =
        step >= 0.0 && p >= -detail::fast_reduction_limit && limit <= detail::fast_reduction_limit;
    while (k + width <= count) {
        double sums[width];
        double q = p;
        for (int j = 0; j < width; ++j) {
            sums[j] = q;
            q = q + step;
        }
        const V lanes = gather_lanes(sums);
        if (!all_below(lanes, limit))
            break;
        store_cosines(lanes, in_range, out + k);
        p = q;
        k += width;
    }
#if defined(MORVANE_MATH_NARROWER_LANES)
    k += MORVANE_MATH_NARROWER_LANES::cos_of_steps(p, step, limit, out + k, count - k);
#else
    while (k < count && p < limit) {
        out[k++] = morvane_math::scalar_cos(p);
        p = p + step;
    }
#endif
    x = p;
    return k;
}

// As portable::cos_of_modulated_steps, group by group as cos_of_steps.
inline int cos_of_modulated_steps(double& x, double& total, double step, double limit, double m_max,
                                  const double* powers, double* out, int count) {
    double p = x;
    double t = total;
    int k = 0;
    while (k + width <= count) {
        double sums[width];
        double q = p;
        double u = t;
        for (int j = 0; j < width; ++j) {
            sums[j] = q;
            detail::modulated_step(q, u, step, m_max, powers[k + j]);
        }
        const V lanes = gather_lanes(sums);
        if (!all_below(lanes, limit))
            break;
        store_cosines(lanes, false, out + k);
        p = q;
        t = u;
        k += width;
    }
#if defined(MORVANE_MATH_NARROWER_LANES)
    k += MORVANE_MATH_NARROWER_LANES::cos_of_modulated_steps(p, t, step, limit, m_max, powers + k,
                                                             out + k, count - k);
#else
    while (k < count && p < limit) {
        out[k] = morvane_math::scalar_cos(p);
        detail::modulated_step(p, t, step, m_max, powers[k]);
        ++k;
    }
#endif
    x = p;
    total = t;
    return k;
}

inline void cos(const double* in, double* out, int count) {
    int k = 0;
    for (; k + width <= count; k += width) {
        const V x = load(in + k);
        if (all_within(x, detail::fast_reduction_limit)) {
            store_cosines_in_range(x, out + k);
            continue;
        }
        for (int j = 0; j < width; ++j)
            out[k + j] = morvane_math::scalar_cos(in[k + j]);
    }
#if defined(MORVANE_MATH_NARROWER_LANES)
    MORVANE_MATH_NARROWER_LANES::cos(in + k, out + k, count - k);
#else
    for (; k < count; ++k)
        out[k] = morvane_math::scalar_cos(in[k]);
#endif
}

inline void exp2(const double* in, double* out, int count) {
    int k = 0;
    // Two vectors at a time: their independent chains of operations interleave.
    for (; k + 2 * width <= count; k += 2 * width) {
        const V a = exp2_lanes(load(in + k));
        const V b = exp2_lanes(load(in + k + width));
        store(out + k, a);
        store(out + k + width, b);
    }
    for (; k + width <= count; k += width)
        store(out + k, exp2_lanes(load(in + k)));
#if defined(MORVANE_MATH_NARROWER_LANES)
    MORVANE_MATH_NARROWER_LANES::exp2(in + k, out + k, count - k);
#else
    for (; k < count; ++k)
        out[k] = morvane_math::scalar_exp2(in[k]);
#endif
}

#endif // MORVANE_MATH_LANES
