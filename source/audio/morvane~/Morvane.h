// SPDX-License-Identifier: MIT
// Morvane: the host-independent shape-morphing oscillator.
//
// The waveform is a chain of segments, each a cosine sweep followed by a flat hold at +1 or -1.
// A cycle is a falling segment (sweep +1 -> -1, low flat) followed by a rising segment
// (sweep -1 -> +1, high flat); a cycle of at most 2 * Min_Sweep samples is one whole-cycle
// sweep. Clip shortens the sweeps towards a square wave, Skew moves the point that divides the
// cycle, FM scales the advance exponentially (octaves), and hard sync bends the phase towards the
// next cycle start. sync_out receives 1.0 at the first sample of every cycle.
//
// The class is a plain record: every field of its state is public so that a host object (or a
// test) can set parameters and input vectors directly; its private members only keep results of
// pure functions for reuse (the planner's last quotients, cosines taken ahead), looked up by
// their operands' bits, so that setting any field directly never meets a stale one. It
// allocates nothing, takes no lock, throws nothing and makes no system call; all of its work
// happens inside generate() on the audio thread.
//
// Preconditions the embedder keeps: sample_rate is positive and finite, Min_Sweep lies in 4..100.
// Everything else (frequency, clip, skew, FM and sync values, scalar or signal, finite or not) is
// accepted: generate() always writes all n samples, every audio sample is finite and within -1..1,
// and the sync output holds only 0.0 and 1.0.
//
// Threads: the engine itself does no hand-over between threads. A host that receives parameter
// changes or hard-sync requests on another thread must deliver them between generate() calls.
#pragma once

#include <cstdint>

namespace morvane_math {
struct BatchFunctions;
}

class Morvane {
public:
    // Nearest 64-bit value to pi, and exactly twice it (members, so that an embedder's own Pi
    // is left alone).
    static constexpr double Pi = 3.141592653589793;
    static constexpr double TwoPi = 6.283185307179586;

    Morvane();
    ~Morvane();

    // Plans the segment that begins at sample index i of the current vectors: reads frequency,
    // clip and skew at i (signal sample or scalar), bounds them and sets up the sweep and the
    // flat. Writes the cycle's pulse into sync_out[i] when the new segment starts a cycle.
    // Precondition: counter >= seg_end and phase >= sweep_end (the segment is finished).
    void init_segment(int i);

    // Renders n >= 0 samples into out (and pulses into sync_out when it is non-null). The six
    // vector fields must point at vectors of at least n samples, or be null, for this call.
    void generate(double* out, int n);

    // Hard sync: takes the oscillator early to the start of a new cycle through a phase bend
    // (in_flat == 0: during a sweep, or from outside the generator) or a short fresh sweep
    // (in_flat != 0: during a flat).
    void hardsync_now(int in_flat);

    // Low-frequency catch-up, once per vector: when at least half a second of the current
    // segment is left and the frequency at index k of freq_in (or the scalar) has risen far
    // enough, ends the flat at once or bends the sweep towards the new rate.
    void check_low_freq(int k);

    // --- Per-instance constants ---
    double Min_Freq;      // Hz; lowest frequency the planner allows
    double LF_Bend_Step;  // radians per sample; catch-up ramp step, also the sync-bend threshold
    double Max_Phase_Inc; // radians per sample; ceiling of the advance under FM (Pi / 4)

    // --- Sample rate ---
    double sample_rate; // samples per second, positive

    // --- Scalar parameters (used while the matching signal pointer is null) ---
    double freq;            // Hz; after each segment start the bounded frequency of that segment
    double clip;            // 0..1 once stored by the planner; squareness
    double skew;            // -1..1 once stored by the planner; symmetry
    std::int32_t Min_Sweep; // samples, 4..100; shortest sweep

    // --- Sweep and segment state ---
    double phase;      // radians; the sweep outputs cos(phase)
    double phase_inc;  // radians per sample of the current sweep, before FM
    double sweep_end;  // radians: 0 (before the first segment), Pi or TwoPi
    double counter;    // samples, fractional; position within the cycle
    double seg_end;    // samples; counter value at which the segment ends
    double wavelength; // samples; sample_rate / freq of the current cycle

    // --- Phase bend (hard sync and low-frequency catch-up) ---
    double bend_angle; // radians, 0..Pi; 0 means no bend
    double bend_step;  // radians per bent sample; 0 once complete
    double bend_depth; // radians per sample; extra advance is bend_depth * (1 - cos(bend_angle))

    // --- Borrowed vectors, valid for one generate() call; null where absent ---
    const double* freq_in; // Hz
    const double* fm_in;   // octaves
    const double* clip_in; // as clip
    const double* skew_in; // as skew
    const double* sync_in; // a sample >= 1.0 is a hard-sync trigger
    double* sync_out;      // 1.0 at the first sample of each cycle, 0.0 elsewhere

    // Puts a state that no comparison can advance (a NaN or infinity in the phase, counter or
    // segment bounds) back at the end of a finished segment, so that the next pass plans afresh.
    // generate() calls it at the start of a pass; public for generators written on this record.
    void restart_after_non_finite_state();

private:
    // --- The planner's last divisions, kept for the next segment at the same rate ---
    // A pure function of its operands: a segment whose operands are the last ones takes the
    // same quotients without dividing again (at high frequencies a division or two per cycle
    // is much of the planner's cost). An operand that differs, or NaN, divides afresh.
    // Operands are compared bit for bit (so that -0 and +0 differ); NaN operands at first, which
    // no operand's bits match until a division has been made.
    struct Quotients {
        double sample_rate = __builtin_nan(""), freq = __builtin_nan(""); // the last operands
        double wavelength = 0.0;                                          // sample_rate / freq
        double cycle_wavelength = __builtin_nan(""); // operand of the last increment
        double cycle_inc = 0.0;                      // TwoPi / cycle_wavelength
    };
    Quotients quotients_;

    // --- Vector size 1: cosines taken ahead ---
    // The next sweep phases (the chain phase, phase + phase_inc, ..., below sweep_end) and
    // their cosines, taken together when a one-sample vector finds none for its phase. A pure
    // function's table: a phase that equals the next one held takes its cosine; any other
    // phase (a new sweep, a bend, a changed rate) takes the table afresh.
    static constexpr int Cosines_Ahead = 16;
    // Held as NaN until first taken (no phase in a sweep is NaN). NaN, not 0, also keeps the
    // compilers from clearing the tables through a C library call.
    static constexpr double Not_Taken = __builtin_nan("");
    double ahead_phases_[Cosines_Ahead] = {
        Not_Taken, Not_Taken, Not_Taken, Not_Taken, Not_Taken, Not_Taken, Not_Taken, Not_Taken,
        Not_Taken, Not_Taken, Not_Taken, Not_Taken, Not_Taken, Not_Taken, Not_Taken, Not_Taken};
    double ahead_cosines_[Cosines_Ahead] = {
        Not_Taken, Not_Taken, Not_Taken, Not_Taken, Not_Taken, Not_Taken, Not_Taken, Not_Taken,
        Not_Taken, Not_Taken, Not_Taken, Not_Taken, Not_Taken, Not_Taken, Not_Taken, Not_Taken};
    int ahead_next_ = 0;  // the entry for the next sample
    int ahead_count_ = 0; // the entries held

    // A one-sample vector in the middle of a sweep or a flat without FM, a sync trigger or a
    // bend: what the passes of generate() do there, without their set-up. Returns false, having
    // done nothing, where that does not hold.
    bool render_one_plain_sample(double* out);
    // cos(phase) for a one-sample vector in a sweep, from the cosines taken ahead.
    double sweep_cosine_ahead();
    // Takes the cosines ahead afresh from phase on; returns cos(phase).
    double take_cosines_ahead();
    // Whether check_low_freq can act at all (false: it would return at once).
    bool low_freq_check_may_act() const;
    // The level of the flat in progress: +1 for the high flat, -1 for the low.
    double flat_level() const;

    // Folds a present bend's current extra advance into phase_inc, before a new bend replaces it.
    void commit_bend();

    // --- generate(), in parts ---
    // What generate() holds for one vector: the math of the instruction set in use and the FM
    // factors 2^x of the current window of the FM input (defined in Morvane.cpp).
    struct VectorWork;
    // The samples of a sweep or flat that are computed together: their phases, FM factors and
    // bend cosines are held on the stack (8 bytes each, a few arrays).
    static constexpr int Stretch_Samples = 64;
    // The sweep samples whose cosines are taken together (a multiple of every lane width).
    static constexpr int Cosine_Group = 8;
    // A sweep that ends within this many samples has its phases written and its cosines taken
    // with those of the next short ends: about two groups of the widest lanes.
    static constexpr double Short_Sweep_End = 16.0;
    // Gain of the sweep output (the flats are at +/-1).
    static constexpr double Sweep_Gain = 1.0;

    // generate() for every vector size but 1 (kept apart, so that the one-sample way needs no
    // register saved on entry).
    void generate_vector(double* out, int n);
    // A vector of n >= 1 samples wholly inside a flat (most vectors at high clip): its level
    // and the counter's steps, as the passes make them, without their set-up. Returns false,
    // having done nothing, where that does not hold.
    bool render_vector_inside_a_flat(double* out, int n);
    // The passes of generate() over n >= 0 samples, after the sync output's clearing and the
    // low-frequency catch-up.
    void render_passes(double* out, int n);
    // The sweep from frame on, up to run_end or the end of the sweep; frame advances.
    void sweep_run(double* out, int& frame, int run_end, VectorWork& work);
    // Samples frame..stop-1 of a sweep (fewer if it ends), none of them a sync trigger.
    void sweep_stretch(double* out, int& frame, int stop, const double* fm, double fm_max,
                       VectorWork& work);
    // The flat from frame on, up to run_end or until counter reaches seg_end.
    void flat_run(double* out, int& frame, int run_end, VectorWork& work);
    void flat_stretch(double* out, int& frame, int stop, const double* fm, double fm_max,
                      double level, VectorWork& work);
    // Whole-cycle segments one after another (high frequencies, where each cycle is one short
    // sweep), from a segment just planned at frame, without FM, a sync trigger or a bend: the
    // sweeps, flats and plans that the passes would make, without a pass's set-up per cycle.
    // Returns at the end of the vector, or having planned a segment that is not such a cycle;
    // then whether that segment wrote nothing (the passes count such plans).
    bool whole_cycles_run(double* out, int& frame, int n, VectorWork& work);
    // Whether the segment just planned is a whole cycle that whole_cycles_run can take.
    bool is_plain_whole_cycle() const;
    // One step of the bend's angle towards Pi, where it stops.
    void advance_bend_angle();

    // The extra fraction of the advance for an FM sample whose 2^x is power_of_two.
    static double fm_factor(double power_of_two, double fm_max);
    // Whether adding 1.0 to from, steps times, is exact at every step.
    static bool steps_are_exact(double from, int steps);
    // from + 1.0 + 1.0 ... (steps times), rounded at every step as written.
    static double counter_after_steps(double from, int steps);
};
