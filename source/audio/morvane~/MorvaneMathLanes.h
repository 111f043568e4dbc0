// The vector forms of morvane_math's cos and exp2, written once for a lane type and included by
// MorvaneMath.h inside each instruction set's namespace, after that namespace has defined:
//   V, I          the vector of doubles and of 64-bit integers; width, their number of lanes
//   set, load, store, add, sub, mul, min, max, bit_and, bit_andnot, bit_or, bit_xor,
//   select_greater, select_less, all_within, as_integer, as_double, set_i, zero_i, add_i,
//   sub_i, and_i, shift_left_i
// Every operation is the scalar form's IEEE operation, lane by lane and in the same order, so
// that every lane gives the scalar form's bits. No include guard: included once per namespace.

// cos(r + y) and sin(r + y) for |r| <= pi/4, as detail::cos_kernel and detail::sin_kernel.
inline V cos_kernel(V r, V y) {
    const V z = mul(r, r);
    V c = set(detail::cos_c6);
    c = add(set(detail::cos_c5), mul(z, c));
    c = add(set(detail::cos_c4), mul(z, c));
    c = add(set(detail::cos_c3), mul(z, c));
    c = add(set(detail::cos_c2), mul(z, c));
    c = add(set(detail::cos_c1), mul(z, c));
    c = add(set(detail::cos_c0), mul(z, c));
    const V half_z = mul(set(0.5), z);
    const V w = sub(set(1.0), half_z);
    return add(w, add(sub(sub(set(1.0), w), half_z), sub(mul(z, mul(z, c)), mul(r, y))));
}

inline V sin_kernel(V r, V y) {
    const V z = mul(r, r);
    const V v = mul(z, r);
    V s = set(detail::sin_s7);
    s = add(set(detail::sin_s6), mul(z, s));
    s = add(set(detail::sin_s5), mul(z, s));
    s = add(set(detail::sin_s4), mul(z, s));
    s = add(set(detail::sin_s3), mul(z, s));
    s = add(set(detail::sin_s2), mul(z, s));
    s = add(set(detail::sin_s1), mul(z, s));
    return sub(r,
               sub(sub(mul(z, sub(mul(set(0.5), y), mul(v, s))), y), mul(v, set(detail::sin_s0))));
}

// The lanes of x, all with |x| <= fast_reduction_limit.
inline V cos_lanes(V x) {
    const V shifted = add(mul(x, set(detail::two_over_pi)), set(detail::round_shift));
    const V n = sub(shifted, set(detail::round_shift));
    const V t1 = sub(x, mul(n, set(detail::half_pi_1)));
    const V p2 = mul(n, set(detail::half_pi_2));
    const V s2 = sub(t1, p2);
    const V b2 = sub(s2, t1);
    const V e2 = sub(sub(t1, sub(s2, b2)), add(p2, b2));
    const V p3 = mul(n, set(detail::half_pi_3));
    const V s3 = sub(s2, p3);
    const V b3 = sub(s3, s2);
    const V e3 = sub(sub(s2, sub(s3, b3)), add(p3, b3));
    const V tail = sub(add(e2, e3), mul(n, set(detail::half_pi_4)));
    const V r = add(s3, tail);
    const V y = add(sub(s3, r), tail);
    const V c = cos_kernel(r, y);
    const V s = sin_kernel(r, y);
    // Odd quadrants take the sine; quadrants 1 and 2 are negated.
    const I quadrant = as_integer(shifted);
    const V odd = as_double(sub_i(zero_i(), and_i(quadrant, set_i(1))));
    const V sign = as_double(shift_left_i(and_i(add_i(quadrant, set_i(1)), set_i(2)), 62));
    const V v = bit_xor(bit_or(bit_and(odd, s), bit_andnot(odd, c)), sign);
    return max(set(-1.0), min(set(1.0), v));
}

inline V power_of_two(V k) {
    const I integer =
        sub_i(as_integer(add(k, set(detail::round_shift))), as_integer(set(detail::round_shift)));
    return as_double(shift_left_i(add_i(integer, set_i(1023)), 52));
}

inline V exp2_lanes(V x) {
    // Bounded as in the scalar form: the comparisons keep a NaN.
    x = select_greater(x, set(detail::exp2_high), set(detail::exp2_high));
    x = select_less(x, set(detail::exp2_low), set(detail::exp2_low));
    const V k = sub(add(x, set(detail::round_shift)), set(detail::round_shift));
    const V f = sub(x, k);
    V q = set(detail::exp2_e11);
    q = add(set(detail::exp2_e10), mul(f, q));
    q = add(set(detail::exp2_e9), mul(f, q));
    q = add(set(detail::exp2_e8), mul(f, q));
    q = add(set(detail::exp2_e7), mul(f, q));
    q = add(set(detail::exp2_e6), mul(f, q));
    q = add(set(detail::exp2_e5), mul(f, q));
    q = add(set(detail::exp2_e4), mul(f, q));
    q = add(set(detail::exp2_e3), mul(f, q));
    q = add(set(detail::exp2_e2), mul(f, q));
    q = add(set(detail::exp2_e1), mul(f, q));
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
inline void cos(const double* in, double* out, int count) {
    int k = 0;
    for (; k + width <= count; k += width) {
        const V x = load(in + k);
        if (!all_within(x, detail::fast_reduction_limit)) {
            for (int j = 0; j < width; ++j)
                out[k + j] = morvane_math::cos(in[k + j]);
            continue;
        }
        store(out + k, cos_lanes(x));
    }
    for (; k < count; ++k)
        out[k] = morvane_math::cos(in[k]);
}
inline void exp2(const double* in, double* out, int count) {
    int k = 0;
    for (; k + width <= count; k += width)
        store(out + k, exp2_lanes(load(in + k)));
    for (; k < count; ++k)
        out[k] = morvane_math::exp2(in[k]);
}
