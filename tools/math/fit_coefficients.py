#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""Fits the polynomial kernels of source/audio/morvane~/MorvaneMath.h and prints them as C++.

Each kernel is the polynomial of the given degree that interpolates the function at the
Chebyshev nodes of its interval (close to the minimax polynomial), computed with 60 digits and
then rounded to doubles; the script prints the largest error of the rounded polynomial found on a
dense grid, relative to the function's remaining part. Needs python3-mpmath (Debian).

    tools/math/fit_coefficients.py
"""
import mpmath as mp

mp.mp.dps = 60


def chebyshev_fit(g, lo, hi, degree):
    """Coefficients c[0..degree] of the interpolant of g at Chebyshev nodes of [lo, hi]."""
    n = degree + 1
    nodes = [(lo + hi) / 2 + (hi - lo) / 2 * mp.cos(mp.pi * (2 * k + 1) / (2 * n)) for k in range(n)]
    matrix = mp.matrix([[x ** j for j in range(n)] for x in nodes])
    values = mp.matrix([g(x) for x in nodes])
    return list(mp.lu_solve(matrix, values))


def as_double(x):
    return float(mp.nstr(x, 40))


def horner(cs, x):
    acc = mp.mpf(0)
    for c in reversed(cs):
        acc = acc * x + mp.mpf(c)
    return acc


def report(name, g, lo, hi, cs, scale):
    worst = mp.mpf(0)
    for k in range(2001):
        x = lo + (hi - lo) * k / 2000
        worst = max(worst, abs(horner(cs, x) - g(x)) * scale(x))
    print(f"// {name}: largest error {mp.nstr(worst, 3)} of the result's magnitude")
    for j, c in enumerate(cs):
        print(f"    {c!r},  // {name} c{j}")


quarter_pi_squared = (mp.pi / 4) ** 2

# cos r = 1 - z/2 + z^2 * C(z), z = r^2: C(z) = (cos r - 1 + z/2) / z^2.
def cos_tail(z):
    if z == 0:
        return mp.mpf(1) / 24
    r = mp.sqrt(z)
    return (mp.cos(r) - 1 + z / 2) / (z * z)


# sin r = r + r z (S(z)), S(z) = (sin r - r) / (r z); S(0) = -1/6.
def sin_tail(z):
    if z == 0:
        return -mp.mpf(1) / 6
    r = mp.sqrt(z)
    return (mp.sin(r) - r) / (r * z)


# 2^f = 1 + f * E(f), E(f) = (2^f - 1) / f on [-1/2, 1/2]; E(0) = ln 2.
def exp2_tail(f):
    if f == 0:
        return mp.log(2)
    return mp.expm1(f * mp.log(2)) / f


for name, g, lo, hi, degree, scale in (
    ("cos", cos_tail, mp.mpf(0), quarter_pi_squared, 5, lambda z: z * z),
    ("sin", sin_tail, mp.mpf(0), quarter_pi_squared, 6, lambda z: mp.sqrt(z) * z / mp.sin(mp.sqrt(z)) if z else 0),
    ("exp2", exp2_tail, mp.mpf(-0.5), mp.mpf(0.5), 11, lambda f: abs(f) / mp.power(2, f)),
):
    cs = [as_double(c) for c in chebyshev_fit(g, lo, hi, degree)]
    report(name, g, lo, hi, cs, scale)

# Constants: pi/2 in 33-bit parts (products with integers below 2^20 are exact) and a last part.
half_pi = mp.pi / 2
parts = []
rest = half_pi
for bits in (33, 33, 33):
    e = mp.floor(mp.log(abs(rest), 2))
    unit = mp.power(2, e - bits + 1)
    part = mp.nint(rest / unit) * unit
    parts.append(part)
    rest -= part
parts.append(rest)
for k, p in enumerate(parts):
    print(f"half_pi part {k}: {float(p).hex()}  ({mp.nstr(p, 25)})")
print("two_over_pi:", float(2 / mp.pi).hex())
ln2 = mp.log(2)
ln2_hi = float(ln2)
print("ln2 hi:", ln2_hi.hex(), " lo:", float(ln2 - mp.mpf(ln2_hi)).hex())
