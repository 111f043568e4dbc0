// SPDX-License-Identifier: MIT
// The oscillator's block generator written as a plain per-sample loop: the readable reference
// that the engine's fast generate() must match bit for bit, given the same math functions.
//
// reference_generate<Math>(osc, out, n) renders one vector exactly as Morvane::generate()
// would, with Math::cos and Math::exp2 in place of the engine's cosine and 2^x. With
// morvane_math (ReferenceMath below) it must give the engine's bits; with std::cos and
// std::pow (StandardMath) it renders as the oscillator did before it had its own math, which
// differs only in the last bits.
#pragma once

#include "Morvane.h"
#include "MorvaneMath.h"

#include <cassert>
#include <cmath>
#include <cstring>

namespace morvane_reference {

constexpr double Pi = Morvane::Pi;
constexpr double TwoPi = Morvane::TwoPi;

struct ReferenceMath {
    static double cos(double x) { return morvane_math::scalar_cos(x); }
    static double exp2(double x) { return morvane_math::scalar_exp2(x); }
};

struct StandardMath {
    static double cos(double x) { return std::cos(x); }
    static double exp2(double x) { return std::pow(2.0, x); }
};

template <typename Value, typename Bound> Value clamp(Value x, Bound lo, Bound hi) {
    const Value low = static_cast<Value>(lo);
    const Value high = static_cast<Value>(hi);
    if (x < low)
        return low;
    if (x > high)
        return high;
    return x;
}

// One vector of osc, as Morvane::generate(out, n). Engine fields are read afresh at every use.
template <typename Math> void reference_generate(Morvane& osc, double* out, int n) {
    const double amp = 1.0; // sweep output gain

    if (n < 0)
        n = 0;
    if (osc.sync_out != nullptr)
        std::memset(osc.sync_out, 0, static_cast<std::size_t>(n) * sizeof(double));

    if (n > 0) {
        osc.check_low_freq(0);
    } else {
        // An empty vector has no frequency sample at index 0: the catch-up tests the scalar.
        const double* const frequency_signal = osc.freq_in;
        osc.freq_in = nullptr;
        osc.check_low_freq(0);
        osc.freq_in = frequency_signal;
    }

    int frame = 0;
    int plans_without_output = 0; // consecutive segment starts at this frame that wrote nothing
    while (frame < n) {
        const int pass_start = frame;

        if (!(osc.counter >= osc.seg_end && osc.phase >= osc.sweep_end) &&
            !(osc.phase < osc.sweep_end) && !(osc.counter < osc.seg_end))
            osc.restart_after_non_finite_state();

        bool planned = false;
        if (osc.counter >= osc.seg_end && osc.phase >= osc.sweep_end) {
            osc.init_segment(frame);
            planned = true;
        }

        int i = frame % 8;

        if (osc.phase < osc.sweep_end) {
            const double* fm = osc.phase_inc < osc.Max_Phase_Inc ? osc.fm_in : nullptr;
            const double fm_max = (osc.Max_Phase_Inc - osc.phase_inc) / osc.phase_inc;
            while (i < 8 && frame < n && osc.phase < osc.sweep_end) {
                out[frame] = amp * Math::cos(osc.phase);
                osc.phase = osc.phase + osc.phase_inc;
                if (fm != nullptr) {
                    const double m = clamp(Math::exp2(osc.fm_in[frame]) - 1, -1.0, fm_max);
                    // A NaN FM sample, or an infinite factor at a zero phase_inc, counts as none.
                    if (std::isfinite(m)) {
                        osc.phase = osc.phase + m * osc.phase_inc;
                        osc.counter = osc.counter + m;
                    }
                }
                if (osc.bend_angle != 0) {
                    osc.phase =
                        osc.phase + (osc.bend_depth - Math::cos(osc.bend_angle) * osc.bend_depth);
                    osc.bend_angle = osc.bend_angle + osc.bend_step;
                    if (osc.bend_angle >= Pi) {
                        osc.bend_angle = Pi;
                        osc.bend_step = 0;
                    }
                }
                if (osc.sync_in != nullptr && osc.sync_in[frame] >= 1.0) {
                    osc.hardsync_now(0);
                    fm = nullptr;
                }
                i = i + 1;
                osc.counter = osc.counter + 1.0;
                frame = frame + 1;
            }
            // A bent sweep has no flat: the next segment starts at once, with no overshoot.
            if (osc.bend_angle != 0 && osc.phase >= osc.sweep_end)
                osc.counter = osc.seg_end;
        }

        if (osc.counter < osc.seg_end && i < 8 && frame < n) {
            const double* fm = osc.phase_inc < osc.Max_Phase_Inc ? osc.fm_in : nullptr;
            const double fm_max = (osc.Max_Phase_Inc - osc.phase_inc) / osc.phase_inc;
            const double level = osc.seg_end < osc.wavelength ? 1.0 : -1.0;
            while (i < 8 && frame < n && osc.counter < osc.seg_end) {
                out[frame] = level;
                if (fm != nullptr) {
                    const double m = clamp(Math::exp2(osc.fm_in[frame]) - 1, -1.0, fm_max);
                    if (std::isfinite(m))
                        osc.counter = osc.counter + m;
                }
                if (osc.sync_in != nullptr && osc.sync_in[frame] >= 1.0) {
                    osc.hardsync_now(1);
                    fm = nullptr;
                }
                i = i + 1;
                osc.counter = osc.counter + 1.0;
                frame = frame + 1;
            }
        }

        // A pass writes at least one sample, unless the segment it started came out already
        // finished (a whole-cycle sweep at sample_rate / 2 with a carried overshoot of 2).
        assert(i > 0 || planned);

        if (frame > pass_start) {
            plans_without_output = 0;
        } else if (!planned || ++plans_without_output > 2) {
            // Only a sample rate or Min_Sweep outside its range gets here: hold silence for one
            // sample rather than plan forever.
            out[frame] = 0.0;
            frame = frame + 1;
            plans_without_output = 0;
        }
    }
}

} // namespace morvane_reference
