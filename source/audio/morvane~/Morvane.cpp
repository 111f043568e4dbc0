// SPDX-License-Identifier: MIT
#include "Morvane.h"

#include "MorvaneMath.h"

#include <cassert>
#include <cmath>
#include <cstdint>
#include <cstring>

namespace {

// Bounds x to lo..hi with strict comparisons made in the value's type: below lo gives lo, above
// hi gives hi, anything else (a NaN included) passes unchanged. Used with double bounds and with
// int bounds, which are converted before comparing.
template <typename Value, typename Bound> Value Clamp(Value x, Bound lo, Bound hi) {
    const Value low = static_cast<Value>(lo);
    const Value high = static_cast<Value>(hi);
    if (x < low)
        return low;
    if (x > high)
        return high;
    return x;
}

bool is_nan(double x) {
    return x != x;
}

// Whether a and b are the same double, bit for bit (-0 and +0 differ; a NaN is the same as a NaN
// of the same bits).
bool same_bits(double a, double b) {
    std::uint64_t x, y;
    __builtin_memcpy(&x, &a, sizeof x);
    __builtin_memcpy(&y, &b, sizeof y);
    return x == y;
}

int smaller(int a, int b) {
    return a < b ? a : b;
}

// The instruction set for the batch math is found when the engine is loaded, not on the audio
// thread (finding it asks the CPU, which a virtual machine may answer slowly).
[[maybe_unused]] const morvane_math::InstructionSet instruction_set_at_load =
    morvane_math::supported_instruction_set();

// out[0 .. count) = level, eight at a time (the compilers' own loop spends more on its count
// than on its stores).
void fill_level(double* out, int count, double level) {
    int j = 0;
    for (; j + 8 <= count; j += 8) {
        out[j] = level;
        out[j + 1] = level;
        out[j + 2] = level;
        out[j + 3] = level;
        out[j + 4] = level;
        out[j + 5] = level;
        out[j + 6] = level;
        out[j + 7] = level;
    }
    for (; j < count; ++j)
        out[j] = level;
}

// Whether a sync input of n samples holds a trigger (a sample of 1 or more); false for none.
bool has_sync_trigger(const double* sync, int n) {
    if (sync == nullptr)
        return false;
    int triggers = 0; // counted without a branch, so that the loop vectorises
    for (int t = 0; t < n; ++t)
        triggers += sync[t] >= 1.0 ? 1 : 0;
    return triggers != 0;
}

} // namespace

// 2^x of the FM input is taken a window of Stretch_Samples samples at a time. A stretch never
// crosses a multiple of Stretch_Samples: off the grid it is cut there, on the grid its run ends
// at a multiple of 8, which a window's edge is.
struct Morvane::VectorWork {
    VectorWork(const morvane_math::BatchFunctions& functions, const double* fm, int length)
        : math(functions), fm_in(fm), n(length) {}

    morvane_math::BatchFunctions math;
    const double* fm_in;
    int n;
    const double* sync = nullptr; // sync_in when it holds a trigger in this vector, else null
    int window_start = -1;        // the first frame of the factors held, or -1 for none
    double factors[Stretch_Samples];

    // The stretch from frame on: it ends (stop) at run_end, at the next multiple of
    // Stretch_Samples or before the next sync trigger, whichever comes first; trigger is that
    // trigger's frame, or -1.
    struct Stretch {
        int stop;
        int trigger;
    };
    Stretch next_stretch(int frame, int run_end) const {
        const int stop = smaller(run_end, frame - frame % Stretch_Samples + Stretch_Samples);
        if (sync != nullptr)
            for (int t = frame; t < stop; ++t)
                if (sync[t] >= 1.0)
                    return {t, t};
        return {stop, -1};
    }

    // --- Cosines of short sweep ends, taken together ---
    // The ends of short sweeps (at high frequencies every cycle is one of about 5 samples) fill
    // no group of lanes on their own. Their phases are written into out, and the cosines of
    // each run of such samples (runs that follow one another are joined) are taken when the
    // run is broken or the vector ends. The phases are those that the fused forms would take
    // the cosines of, and nothing reads out before then.
    int deferred_start = 0, deferred_end = 0; // out[deferred_start .. deferred_end) hold phases

    void defer_cosines(double* out, int start, int end) {
        if (start != deferred_end)
            take_deferred_cosines(out);
        if (deferred_start == deferred_end)
            deferred_start = start;
        deferred_end = end;
    }
    void take_deferred_cosines(double* out) {
        const int count = deferred_end - deferred_start;
        if (count > 0) {
            double* const run = out + deferred_start;
            math.cos(run, run, count);
            for (int j = 0; j < count; ++j)
                run[j] = Sweep_Gain * run[j];
        }
        deferred_start = deferred_end = 0;
    }

    // The factors from frame on, to the end of frame's window (or of the vector).
    const double* fm_factors(int frame) {
        const int start = frame - frame % Stretch_Samples;
        if (start != window_start) {
            window_start = start;
            math.exp2(fm_in + start, factors, smaller(Stretch_Samples, n - start));
        }
        return factors + (frame - start);
    }
};

Morvane::Morvane()
    : Min_Freq(0.0001), LF_Bend_Step(0.0001), Max_Phase_Inc(Pi / 4), sample_rate(44100.0),
      freq(Min_Freq), clip(0), skew(0), Min_Sweep(10), phase(0), phase_inc(0), sweep_end(0),
      counter(0), seg_end(0), wavelength(0), bend_angle(0), bend_step(0), bend_depth(0),
      freq_in(nullptr), fm_in(nullptr), clip_in(nullptr), skew_in(nullptr), sync_in(nullptr),
      sync_out(nullptr) {}

Morvane::~Morvane() {}

void Morvane::init_segment(int i) {
    double f = freq_in != nullptr ? freq_in[i] : freq;
    double c = clip_in != nullptr ? clip_in[i] : clip;
    double s = skew_in != nullptr ? skew_in[i] : skew;

    // A NaN parameter keeps the last good value: the stored frequency of the previous segment
    // (or, when the scalar itself is NaN, the one its wavelength implies), and the stored clip
    // and skew, or their neutral 0. Infinities need nothing here: Clamp maps them to the bounds.
    if (is_nan(f)) {
        if (!is_nan(freq))
            f = freq;
        else if (wavelength > 0.0)
            f = sample_rate / wavelength;
        else
            f = Min_Freq;
    }
    if (is_nan(c))
        c = is_nan(clip) ? 0.0 : clip;
    if (is_nan(s))
        s = is_nan(skew) ? 0.0 : skew;

    bend_depth = 0;
    bend_step = 0;
    bend_angle = 0;

    freq = Clamp(f, Min_Freq, sample_rate / 2);
    if (!(same_bits(freq, quotients_.freq) && same_bits(sample_rate, quotients_.sample_rate))) {
        quotients_.freq = freq;
        quotients_.sample_rate = sample_rate;
        quotients_.wavelength = sample_rate / freq;
    }
    wavelength = quotients_.wavelength;

    assert(counter >= seg_end);

    // The part of a sample by which the counter passed the old segment's end, carried into the
    // new one; more than 2 samples (possible under strong FM) is not carried.
    const double overshoot = Clamp(counter - seg_end, 0.0, 2.0);

    if (wavelength <= static_cast<double>(2 * Min_Sweep)) {
        // Whole-cycle segment: one sweep over the cycle, clip and skew have no effect.
        if (!same_bits(wavelength, quotients_.cycle_wavelength)) {
            quotients_.cycle_wavelength = wavelength;
            quotients_.cycle_inc = TwoPi / wavelength;
        }
        phase_inc = quotients_.cycle_inc;
        if (sweep_end >= TwoPi) {
            if (sync_out != nullptr)
                sync_out[i] = 1.0;
            counter = overshoot;
            phase = phase_inc * overshoot;
        } else {
            // Entered at the middle of a cycle (output -1): continue from there.
            counter = 0.5 * wavelength + overshoot;
            phase = Pi + phase_inc * overshoot;
        }
        sweep_end = TwoPi;
        seg_end = wavelength;
        return;
    }

    clip = Clamp(c, 0, 1);
    skew = Clamp(s, -1.0, 1.0);

    const double min_sweep = static_cast<double>(Min_Sweep);
    const double midpoint =
        Clamp((0.5 + 0.5 * skew) * wavelength, min_sweep, wavelength - min_sweep);

    if (sweep_end <= Pi) {
        // Rising segment: sweep Pi -> TwoPi, then the high flat up to midpoint.
        const double endsweep = Clamp(midpoint - clip * midpoint, min_sweep, midpoint);
        assert(endsweep >= Min_Sweep && endsweep <= midpoint);
        phase_inc = Pi / endsweep;
        phase = Pi + phase_inc * overshoot;
        sweep_end = TwoPi;
        counter = overshoot;
        seg_end = midpoint;
        return;
    }

    // Falling segment: a new cycle; sweep 0 -> Pi, then the low flat up to wavelength.
    assert(sweep_end == TwoPi);
    if (sync_out != nullptr)
        sync_out[i] = 1.0;
    assert(wavelength >= midpoint + Min_Sweep);
    const double e =
        Clamp(wavelength - clip * (wavelength - midpoint), midpoint + min_sweep, wavelength);
    phase_inc = Pi / (e - midpoint);
    phase = phase_inc * overshoot;
    sweep_end = Pi;
    counter = midpoint + overshoot;
    seg_end = wavelength;
}

// --- Small steps of generate(), inlined into its loops ---

inline bool Morvane::steps_are_exact(double from, int steps) {
    // from + steps is exact and below 2^53 exactly when (from + steps) - steps gives from back;
    // then from and every from + j (j <= steps) are multiples of the sum's ulp, which is at most
    // 1, and so representable: each step of 1 is exact and they add up to the single sum.
    const double total = from + static_cast<double>(steps);
    return from >= 0.0 && total < 0x1p53 && total - static_cast<double>(steps) == from;
}

inline double Morvane::counter_after_steps(double from, int steps) {
    if (steps > 0 && steps_are_exact(from, steps))
        return from + static_cast<double>(steps);
    for (int j = 0; j < steps; ++j)
        from = from + 1.0;
    return from;
}

inline double Morvane::fm_factor(double power_of_two, double fm_max) {
    return Clamp(power_of_two - 1, -1.0, fm_max);
}

inline void Morvane::advance_bend_angle() {
    bend_angle = bend_angle + bend_step;
    if (bend_angle >= Pi) {
        bend_angle = Pi;
        bend_step = 0;
    }
}

inline double Morvane::flat_level() const {
    // After a rising sweep (seg_end is the midpoint) the high flat, after a falling one the low.
    return seg_end < wavelength ? 1.0 : -1.0;
}

inline bool Morvane::low_freq_check_may_act() const {
    // check_low_freq's first two tests, which nearly every vector stops at.
    return bend_step == 0 && !(sample_rate * 0.5 > seg_end - counter);
}

inline bool Morvane::render_one_plain_sample(double* out) {
    // FM, a sync trigger and a bend each take the passes' own way.
    if (fm_in != nullptr || (sync_in != nullptr && sync_in[0] >= 1.0) || bend_angle != 0)
        return false;
    if (phase < sweep_end) {
        // As sweep_stretch's last-sample step and its counter update for one sample.
        out[0] = Sweep_Gain * sweep_cosine_ahead();
        phase = phase + phase_inc;
        counter = counter_after_steps(counter, 1);
        return true;
    }
    if (counter < seg_end) {
        // As flat_stretch for one sample: its level, and one exact step of the counter
        // (counter < seg_end, so the sample belongs to the flat).
        out[0] = flat_level();
        counter = counter + 1.0;
        return true;
    }
    return false; // a segment starts: the planner's way
}

inline double Morvane::sweep_cosine_ahead() {
    if (ahead_next_ < ahead_count_ && same_bits(phase, ahead_phases_[ahead_next_]))
        return ahead_cosines_[ahead_next_++];
    return take_cosines_ahead();
}

double Morvane::take_cosines_ahead() {
    // phase < sweep_end here, so at least this sample's phase is taken.
    int m = 0;
    double q = phase;
    while (m < Cosines_Ahead && q < sweep_end) {
        ahead_phases_[m++] = q;
        q = q + phase_inc;
    }
    morvane_math::batch_functions(morvane_math::instruction_set())
        .cos(ahead_phases_, ahead_cosines_, m);
    ahead_count_ = m;
    ahead_next_ = 1;
    return ahead_cosines_[0];
}

inline bool Morvane::is_plain_whole_cycle() const {
    // The planner makes a whole cycle exactly when the wavelength is at most 2 * Min_Sweep; it
    // clears the bend there. FM acts only on sweeps below Max_Phase_Inc.
    return wavelength <= static_cast<double>(2 * Min_Sweep) && phase < sweep_end &&
           bend_angle == 0 && (fm_in == nullptr || !(phase_inc < Max_Phase_Inc));
}

void Morvane::generate(double* out, int n) {
    // Vectors of one sample (hosts with a block size of 1, feedback patches) are mostly one step
    // of a sweep or a flat: taken here, without the passes' set-up or a call.
    if (n == 1) {
        if (sync_out != nullptr)
            sync_out[0] = 0.0; // a call to memset costs more than the sample
        if (low_freq_check_may_act())
            check_low_freq(0);
        if (!render_one_plain_sample(out))
            render_passes(out, 1);
        return;
    }
    generate_vector(out, n);
}

void Morvane::generate_vector(double* out, int n) {
    if (n < 0)
        n = 0;
    if (sync_out != nullptr)
        std::memset(sync_out, 0, static_cast<std::size_t>(n) * sizeof(double));

    if (n > 0) {
        check_low_freq(0);
    } else {
        // An empty vector has no frequency sample at index 0: the catch-up tests the scalar.
        const double* const frequency_signal = freq_in;
        freq_in = nullptr;
        check_low_freq(0);
        freq_in = frequency_signal;
    }
    if (n > 0 && render_vector_inside_a_flat(out, n))
        return;
    render_passes(out, n);
}

bool Morvane::render_vector_inside_a_flat(double* out, int n) {
    // Inside a flat that lasts past the vector, without FM acting on it, a sync trigger in the
    // vector or a bend, the passes hold the level for every sample and step the counter by 1
    // each (exactly, where steps_are_exact holds): sample j is in the flat when
    // counter + j < seg_end, so all n are when counter + (n - 1) is.
    if (!(phase >= sweep_end && counter < seg_end) || bend_angle != 0 ||
        (fm_in != nullptr && phase_inc < Max_Phase_Inc) || !steps_are_exact(counter, n) ||
        !(counter + static_cast<double>(n - 1) < seg_end))
        return false;
    if (has_sync_trigger(sync_in, n))
        return false;
    fill_level(out, n, flat_level());
    counter = counter + static_cast<double>(n);
    return true;
}

void Morvane::render_passes(double* out, int n) {
    VectorWork work(morvane_math::batch_functions(morvane_math::instruction_set()), fm_in, n);
    // A sync input acts only through its triggers: a vector without one is rendered as if no
    // sync input were connected.
    work.sync = has_sync_trigger(sync_in, n) ? sync_in : nullptr;

    // The 8-sample grid decides how long a flat is held after a sync trigger and how long FM
    // stays off after one, and when the FM switch is taken afresh. Without a sync trigger a block
    // boundary changes nothing: phase_inc, on which the FM switch and its bound depend, changes
    // only at a segment start or through a hard sync, so the next pass would find the same
    // unfinished sweep or flat and go on with it in the same way. The runs then go on to the
    // end of the vector.
    const bool on_grid = work.sync != nullptr;

    int frame = 0;
    int plans_without_output = 0; // consecutive segment starts at this frame that wrote nothing
    while (frame < n) {
        const int pass_start = frame;

        // With finite fields exactly one of "finished", "in a sweep" or "in a flat" holds. When
        // none does, a NaN has reached the state: restart at a fresh segment instead of stalling.
        if (!(counter >= seg_end && phase >= sweep_end) && !(phase < sweep_end) &&
            !(counter < seg_end))
            restart_after_non_finite_state();

        bool planned = false;
        if (counter >= seg_end && phase >= sweep_end) {
            init_segment(frame);
            planned = true;
        }

        if (planned && !on_grid && is_plain_whole_cycle()) {
            const bool last_plan_wrote_nothing = whole_cycles_run(out, frame, n, work);
            plans_without_output = last_plan_wrote_nothing ? 1 : 0;
            continue;
        }

        // Runs end at the next multiple of 8 (or the end of the vector).
        const int run_end = on_grid ? smaller(frame - frame % 8 + 8, n) : n;

        if (phase < sweep_end)
            sweep_run(out, frame, run_end, work);
        if (counter < seg_end && frame < run_end)
            flat_run(out, frame, run_end, work);

        // A pass writes at least one sample, unless the segment it started came out already
        // finished (a whole-cycle sweep at sample_rate / 2 with a carried overshoot of 2): then
        // the next pass plans again at the same frame.
        assert(pass_start % 8 != 0 || frame > pass_start || planned);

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
    work.take_deferred_cosines(out);
}

void Morvane::sweep_run(double* out, int& frame, int run_end, VectorWork& work) {
    const double* fm = phase_inc < Max_Phase_Inc ? fm_in : nullptr;
    // FM's bound, divided only where there is FM (a division per call counts in small vectors).
    const double fm_max = fm != nullptr ? (Max_Phase_Inc - phase_inc) / phase_inc : 0.0;
    while (frame < run_end && phase < sweep_end) {
        // The trigger's sample is made on its own, after the stretch before it.
        const VectorWork::Stretch stretch = work.next_stretch(frame, run_end);
        const int stop = stretch.stop;
        const int trigger = stretch.trigger;
        if (stop > frame)
            sweep_stretch(out, frame, stop, fm, fm_max, work);
        if (frame == trigger && phase < sweep_end) {
            out[frame] = Sweep_Gain * morvane_math::scalar_cos(phase);
            phase = phase + phase_inc;
            if (fm != nullptr) {
                const double m = fm_factor(morvane_math::scalar_exp2(fm_in[frame]), fm_max);
                if (std::isfinite(m)) {
                    phase = phase + m * phase_inc;
                    counter = counter + m;
                }
            }
            if (bend_angle != 0) {
                phase = phase + (bend_depth - morvane_math::scalar_cos(bend_angle) * bend_depth);
                advance_bend_angle();
            }
            hardsync_now(0);
            fm = nullptr; // FM stays off for the rest of the run, whatever the sync did
            counter = counter + 1.0;
            frame = frame + 1;
        }
    }
    // A bent sweep has no flat: the next segment starts at once, with no overshoot.
    if (bend_angle != 0 && phase >= sweep_end)
        counter = seg_end;
}

void Morvane::sweep_stretch(double* out, int& frame, int stop, const double* fm, double fm_max,
                            VectorWork& work) {
    const int count = stop - frame;

    // 2^x of the FM samples and the cosines of the bend's angles depend on nothing that the
    // sweep changes: they are taken for the whole stretch at once.
    double bend_cosines[Stretch_Samples];
    int bent = 0; // the leading samples of the stretch that a bend acts on
    if (bend_angle != 0) {
        // bend_angle is not 0 and count is at least 1: the first sample is always bent.
        double angles[Stretch_Samples];
        double angle = bend_angle;
        double step = bend_step;
        do {
            angles[bent++] = angle;
            angle = angle + step;
            if (angle >= Pi) {
                angle = Pi;
                step = 0;
            }
        } while (bent < count && angle != 0);
        work.math.cos(angles, bend_cosines, bent);
    }
    const double* const factors = fm != nullptr ? work.fm_factors(frame) : nullptr;

    // The phase (and with FM the counter) one sample after another, as far as the sweep goes.
    // Plain and FM sweeps go through the fused forms of the math, which overlap the chain of
    // additions with the cosines; the samples that a bend acts on go in groups of Cosine_Group,
    // whose cosines are taken as soon as the group is done.
    double phases[Stretch_Samples];
    const double inc = phase_inc;
    const double end = sweep_end;
    const double depth = bend_depth;
    double p = phase;
    double c = counter;
    int k = 0;
    int deferred_from = -1; // the first sample whose cosine is deferred, or -1
    while (k < count && p < end) {
        const int group_start = k;
        const int group_end = smaller(count, k + Cosine_Group);
        if (fm != nullptr && k >= bent) {
            // FM without a bend, the usual case with FM: the sums and their cosines in one
            // pass, with 2^x of the FM input taken beforehand.
            k = k + work.math.cos_of_modulated_steps(p, c, inc, end, fm_max, factors + k,
                                                     out + frame + k, count - k);
            continue;
        } else if (fm != nullptr) {
            while (k < group_end && p < end) {
                phases[k] = p;
                p = p + inc;
                const double m = fm_factor(factors[k], fm_max);
                if (std::isfinite(m)) {
                    p = p + m * inc;
                    c = c + m;
                }
                if (k < bent)
                    p = p + (depth - bend_cosines[k] * depth);
                c = c + 1.0;
                ++k;
            }
        } else if (k < bent) {
            while (k < group_end && p < end) {
                phases[k] = p;
                p = p + inc;
                if (k < bent)
                    p = p + (depth - bend_cosines[k] * depth);
                ++k;
            }
        } else if (count - k == 1) {
            // One sample left (as in every call at vector size 1): its cosine, without the
            // batch form's set-up. p < end holds here, as the loop's condition says.
            out[frame + k] = morvane_math::scalar_cos(p);
            p = p + inc;
            ++k;
            continue;
        } else if (!(p + Short_Sweep_End * inc < end)) {
            // The sweep ends within a few samples: its phases now, their cosines with those of
            // the next short ends (deferred, taken together).
            const int first = k;
            while (k < count && p < end) {
                out[frame + k] = p;
                p = p + inc;
                ++k;
            }
            work.defer_cosines(out, frame + first, frame + k);
            if (deferred_from < 0)
                deferred_from = first;
            continue;
        } else {
            // A plain sweep, the usual case: the sums and their cosines in one pass.
            k = k + work.math.cos_of_steps(p, inc, end, out + frame + k, count - k);
            continue;
        }
        work.math.cos(phases + group_start, out + frame + group_start, k - group_start);
    }
    phase = p;
    // Without FM the counter only steps by 1 per sample.
    counter = fm != nullptr ? c : counter_after_steps(counter, k);
    for (int j = 0; j < k && j < bent; ++j)
        advance_bend_angle();

    const int made_here = deferred_from < 0 ? k : deferred_from; // the rest holds phases yet
    for (int j = 0; j < made_here; ++j)
        out[frame + j] = Sweep_Gain * out[frame + j];
    frame = frame + k;
}

bool Morvane::whole_cycles_run(double* out, int& frame, int n, VectorWork& work) {
    // Without FM, a sync trigger or a bend, sweep_stretch writes each phase and steps it by
    // phase_inc, steps the counter by 1 per sample, and takes the cosines of short sweeps
    // deferred (every batch and fused form of the cosine gives the scalar form's bits, so
    // which form a sample takes changes nothing); flat_stretch holds the level while
    // counter < seg_end; the next pass plans when both are done. The stretch and run limits
    // off the grid cut none of that, so the cycles are taken here one after another.
    assert(phase < sweep_end && frame < n);
    for (;;) {
        // Locals, because out might alias the members for all the compiler knows.
        const int start = frame;
        const double inc = phase_inc;
        const double end = sweep_end;
        double p = phase;
        int k = start;
        while (k < n && p < end) {
            out[k] = p;
            p = p + inc;
            ++k;
        }
        frame = k;
        work.defer_cosines(out, start, frame);
        phase = p;
        counter = counter_after_steps(counter, frame - start);
        if (frame < n && counter < seg_end)
            flat_stretch(out, frame, n, nullptr, 0.0, flat_level(), work);
        if (frame == n)
            return false;

        // Both the sweep and the flat are done: the next segment.
        if (freq_in == nullptr) {
            // The same cycle again: what init_segment makes from the same frequency, whose
            // quotients it holds (the last segment was planned from it, and is a whole cycle).
            const double overshoot = Clamp(counter - seg_end, 0.0, 2.0);
            if (sync_out != nullptr)
                sync_out[frame] = 1.0;
            counter = overshoot;
            phase = phase_inc * overshoot;
        } else {
            init_segment(frame);
        }
        if (!is_plain_whole_cycle())
            return !(phase < sweep_end) && !(counter < seg_end);
    }
}

void Morvane::flat_run(double* out, int& frame, int run_end, VectorWork& work) {
    const double* fm = phase_inc < Max_Phase_Inc ? fm_in : nullptr;
    const double fm_max = fm != nullptr ? (Max_Phase_Inc - phase_inc) / phase_inc : 0.0;
    const double level = flat_level();
    while (frame < run_end && counter < seg_end) {
        const VectorWork::Stretch stretch = work.next_stretch(frame, run_end);
        const int stop = stretch.stop;
        const int trigger = stretch.trigger;
        if (stop > frame)
            flat_stretch(out, frame, stop, fm, fm_max, level, work);
        if (frame == trigger && counter < seg_end) {
            // The trigger's sample: the sync acts before the sample's own advance of 1.
            out[frame] = level;
            if (fm != nullptr) {
                const double m = fm_factor(morvane_math::scalar_exp2(fm_in[frame]), fm_max);
                if (std::isfinite(m))
                    counter = counter + m;
            }
            hardsync_now(1);
            fm = nullptr;
            counter = counter + 1.0;
            frame = frame + 1;
        }
    }
}

void Morvane::flat_stretch(double* out, int& frame, int stop, const double* fm, double fm_max,
                           double level, VectorWork& work) {
    const int count = stop - frame;
    if (fm != nullptr) {
        const double* const factors = work.fm_factors(frame);
        double c = counter;
        int k = 0;
        while (k < count && c < seg_end) {
            out[frame + k] = level;
            const double m = fm_factor(factors[k], fm_max);
            if (std::isfinite(m))
                c = c + m;
            c = c + 1.0;
            ++k;
        }
        counter = c;
        frame = frame + k;
        return;
    }

    // Without FM the counter only steps by 1: count the samples before it reaches seg_end
    // directly where every step is exact, else step as the plain loop does.
    int k = 0;
    if (steps_are_exact(counter, count)) {
        const double left = seg_end - counter;
        k = left >= static_cast<double>(count) ? count : static_cast<int>(left);
        if (k < 1)
            k = 1;
        while (k > 1 && !(counter + static_cast<double>(k - 1) < seg_end))
            --k;
        while (k < count && counter + static_cast<double>(k) < seg_end)
            ++k;
        counter = counter + static_cast<double>(k);
    } else {
        while (k < count && counter < seg_end) {
            counter = counter + 1.0;
            ++k;
        }
    }
    for (int j = 0; j < k; ++j)
        out[frame + j] = level;
    frame = frame + k;
}

void Morvane::hardsync_now(int in_flat) {
    // A sync bend still ramping refuses every further hard sync.
    if (bend_step > LF_Bend_Step)
        return;

    const double min_sweep = static_cast<double>(Min_Sweep);

    if (in_flat != 0) {
        if (sweep_end >= TwoPi) {
            // High flat.
            if (static_cast<double>(2 * Min_Sweep) > seg_end - counter) {
                counter = seg_end; // too little of the flat is left for a fast cycle: end it
                return;
            }
            // Fast cycle: 2 * Min_Sweep samples of cosine from +1 down to -1 and back.
            bend_depth = 0;
            bend_angle = 0;
            bend_step = 0;
            phase_inc = Pi / min_sweep;
            phase = phase_inc * 0.5;
            sweep_end = TwoPi;
            seg_end = counter + static_cast<double>(2 * Min_Sweep);
            return;
        }
        // Low flat: fast rising sweep of Min_Sweep samples from -1 up to +1.
        bend_depth = 0;
        bend_angle = 0;
        bend_step = 0;
        phase_inc = Pi / min_sweep;
        phase = Pi + phase_inc * 0.5;
        sweep_end = TwoPi;
        seg_end = counter + min_sweep;
        return;
    }

    // A sweep shorter than 2 * Min_Sweep samples is left alone.
    if (phase_inc > Pi / static_cast<double>(2 * Min_Sweep))
        return;

    commit_bend();
    bend_step = Pi / min_sweep - phase_inc;
    bend_angle = bend_step * 0.5;
    if (phase < Pi)
        bend_depth = (Pi - phase) / static_cast<double>(Min_Sweep + 1);
    else
        bend_depth = (TwoPi - phase) / static_cast<double>(2 * Min_Sweep + 1);
    sweep_end = TwoPi;
}

void Morvane::check_low_freq(int k) {
    // No catch-up while a bend ramps (a complete bend does not stop it).
    if (bend_step != 0)
        return;
    // At least half a second of the current segment must be left.
    if (sample_rate * 0.5 > seg_end - counter)
        return;
    const double f = freq_in != nullptr ? freq_in[k] : freq;
    if (Min_Freq > f)
        return;
    // Half the per-sample advance of a plain cosine at f. A NaN or infinite frequency, or one so
    // large that this overflows, is left to the planner, which bounds it at the next segment.
    const double half_advance = Pi * f / sample_rate;
    if (!std::isfinite(half_advance))
        return;
    // In a sweep the new rate must beat the sweep's own advance. A flat's sweep rate says
    // nothing of its length (at clip 1 the sweep is Min_Sweep samples whatever the cycle), so a
    // flat also passes when the frequency has more than doubled over the one it was planned for:
    // otherwise a long hold at a very low frequency could outlast every raise for minutes.
    const bool in_flat = phase >= sweep_end;
    if (phase_inc >= half_advance && !(in_flat && half_advance > 2 * Pi / wavelength))
        return;
    // The cycle at f must differ from the current one by at least half a second.
    if (sample_rate * 0.5 > std::fabs(sample_rate / f - wavelength))
        return;

    if (in_flat && seg_end > counter) {
        counter = seg_end; // in a flat: end it, the next pass plans at the new frequency
        return;
    }

    commit_bend();
    bend_step = LF_Bend_Step;
    bend_angle = LF_Bend_Step;
    bend_depth = Pi * f / sample_rate - phase_inc;
}

void Morvane::commit_bend() {
    if (bend_angle != 0)
        phase_inc = phase_inc + (bend_depth - morvane_math::scalar_cos(bend_angle) * bend_depth);
}

void Morvane::restart_after_non_finite_state() {
    // Keep the kind of segment that comes next where it is still known.
    if (!(sweep_end == 0 || sweep_end == Pi || sweep_end == TwoPi))
        sweep_end = TwoPi;
    phase = sweep_end;
    phase_inc = 0;
    counter = 0;
    seg_end = 0;
    bend_angle = 0;
    bend_step = 0;
    bend_depth = 0;
}
