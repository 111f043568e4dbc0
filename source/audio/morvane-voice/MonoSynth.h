// SPDX-License-Identifier: MIT
// MonoSynth: the monophonic instrument, host-independent: a MonoVoice playing the oscillator
// engine, its gain applied after the oscillator (the engine itself is unchanged).
//
// A host renders vectors of 1..Max_Vector samples. For each vector it gives the controls, then
// the MIDI messages at their sample offsets, then takes the samples: each message acts between
// the samples before its offset and those from it on, and the oscillator renders the vector in
// one generate() call with the voice's inputs (a frequency on every sample, the vibrato on the
// FM input where there is any, the legato note-on triggers on the sync input where there are
// any). A note into silence with retrigger on restarts the oscillator at its offset: the
// samples before it are one generate() call, the new oscillator's from it on another. Clip and skew
// are the oscillator's values, given as the Max object's messages give them: stored when they
// change (never NaN), and bounded by its planner at each segment.
//
// The vectors' memory is the instance's own (about 160 KB): nothing is allocated after
// construction, no lock is taken, nothing is thrown.
#pragma once

#include "MonoVoice.h"
#include "Morvane.h"

#include <cstddef>
#include <cstdint>

class MonoSynth {
public:
    static constexpr int Max_Vector = 4096; // samples in one generate() call

    // A fresh oscillator and a silent voice at sample_rate (positive), with min_sweep (4..100)
    // as the oscillator's shortest sweep: as a newly created object.
    void activate(double sample_rate, std::int32_t min_sweep);

    // --- Before a vector's messages ---
    void set_controls(const VoiceControls& controls) { voice_.set_controls(controls); }
    void set_shape(double clip, double skew);

    // --- One vector of n samples, 1..Max_Vector ---
    void begin_vector(int n);
    // A message at offset frame of the vector (offsets in order; an offset before the last
    // one acts at the last one, one past the vector at its end).
    void midi_at(int frame, const std::uint8_t* message, std::size_t size);
    // Renders the vector into left and right (the same samples); either may be null.
    void end_vector(float* left, float* right);

    const Morvane& oscillator() const { return osc_; }
    const MonoVoice& voice() const { return voice_; }

private:
    // The voice's inputs up to offset end of the vector.
    void voice_until(int end);
    // The oscillator's samples up to offset end, in one generate() call.
    void oscillator_until(int end);

    Morvane osc_;
    MonoVoice voice_;
    double sample_rate_ = 44100.0;
    std::int32_t min_sweep_ = 10;
    // The clip and skew last stored (NaN until one is).
    double applied_clip_ = __builtin_nan("");
    double applied_skew_ = __builtin_nan("");

    // --- The vector in progress ---
    int n_ = 0;           // its samples
    int rendered_ = 0;    // the voice's samples made so far
    int generated_ = 0;   // the oscillator's samples made so far
    bool any_fm_ = false; // the vibrato is not 0 somewhere from generated_ on
    bool any_sync_ = false;
    double freq_[Max_Vector];
    double fm_[Max_Vector];
    double sync_[Max_Vector];
    double gain_[Max_Vector];
    double audio_[Max_Vector];
};
