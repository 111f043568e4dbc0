// SPDX-License-Identifier: MIT
// MonoVoice: what a MIDI keyboard asks of the oscillator, sample by sample: a monophonic voice
// with last-note priority. From the MIDI messages it receives between samples it makes the
// oscillator's inputs (frequency in Hz, FM in octaves, hard-sync triggers) and the gain that
// goes after it. Host-independent: the plug-ins feed it the messages at their sample offsets.
//
// - Pitch: the sounding note (the last pressed of those held), plus the pitch bend times the
//   bend range; 440 Hz at note 69, twelve notes an octave. A new note while the voice sounds
//   glides there in the glide time (none: at once); a note into silence starts at its pitch.
//   Releasing the sounding note returns to the last pressed of the others still held.
// - Retrigger: a note into silence restarts the oscillator at its cycle's start (the synth makes
//   it afresh at that sample), so that every such note begins with the same samples whatever
//   played before; a legato note-on hard-syncs it at its sample.
// - Vibrato: the mod wheel (CC 1) sets the depth of a triangle LFO on the FM input, up to the
//   mod depth (semitones) at full wheel.
// - Gain: an attack-decay-sustain-release envelope started by a note into silence (a note
//   played while another is held is legato and keeps the envelope), ended when no note is
//   held; times the note's velocity gain (1 - s + s * velocity / 127, s the sensitivity) and
//   the level. All notes off (CC 123) releases, all sound off (CC 120) silences at once,
//   reset all controllers (CC 121) centres the bend and zeroes the wheel. Messages on every
//   channel are taken.
// Allocates nothing, takes no lock, throws nothing: for the audio thread.
#pragma once

#include "LinearEnvelope.h"
#include "NoteStack.h"
#include "PitchGlide.h"
#include "TriangleLfo.h"

#include <cstddef>
#include <cstdint>

// The ranges of the controls (the plug-ins' ports state the same); a value outside is taken
// at the nearer end, and NaN as the default.
struct VoiceRanges {
    static constexpr double Max_Bend_Range = 24.0; // semitones: two octaves
    static constexpr double Max_Glide = 5.0;       // seconds
    static constexpr double Max_Mod_Depth = 12.0;  // semitones: an octave
    static constexpr double Min_Mod_Rate = 0.1;    // Hz
    static constexpr double Max_Mod_Rate = 20.0;   // Hz
    static constexpr double Max_Time = 10.0;       // seconds: attack, decay and release
};

// The voice's controls, in the units a user sets them in, with their defaults.
struct VoiceControls {
    double bend_range = 2.0; // semitones at full bend, 0..24
    double glide = 0.0;      // seconds from one note to the next, 0 for none
    bool retrigger = true;   // hard sync at each note-on
    double mod_depth = 0.5;  // semitones of vibrato at full mod wheel
    double mod_rate = 5.0;   // Hz, the vibrato's rate
    double attack = 0.005;   // seconds
    double decay = 0.3;      // seconds
    double sustain = 0.7;    // 0..1
    double release = 0.3;    // seconds
    double velocity = 1.0;   // sensitivity, 0..1: 0 plays every note at full gain
    double level = 0.5;      // 0..1, the gain at full envelope and velocity
};

class MonoVoice {
public:
    // A silent voice at sample_rate (positive): no note held, bend centred, wheel at 0.
    void reset(double sample_rate);

    // Takes effect from the next sample rendered; each value is taken within its range.
    void set_controls(const VoiceControls& controls);
    static VoiceControls within_ranges(const VoiceControls& controls);

    // One MIDI message (status byte first, size bytes), between the samples rendered before it
    // and those after. Messages it does not use, and short ones, are ignored.
    void midi(const std::uint8_t* message, std::size_t size);

    // n samples of the oscillator's inputs and the gain. fm and sync receive 0 where there is
    // no vibrato or trigger; the return says which of them holds anything else.
    struct Rendered {
        bool fm = false;   // a sample of fm is not 0
        bool sync = false; // a sample of sync is a trigger (1.0)
    };
    Rendered render(int n, double* freq_hz, double* fm_octaves, double* sync, double* gain);

    // Whether a note-on since the last call asks for the oscillator to start afresh at the
    // current sample (retrigger, into silence); clears the request.
    bool take_restart() {
        const bool restart = restart_pending_;
        restart_pending_ = false;
        return restart;
    }

    // For tests and displays.
    int sounding_note() const { return notes_.top(); }
    const LinearEnvelope& envelope() const { return envelope_; }

private:
    void note_on(int note, int velocity);
    void note_off(int note);
    // Glides (or jumps) to note, as the controls say for a voice sounding or not.
    void go_to(int note);

    double sample_rate_ = 44100.0;
    VoiceControls controls_;
    double glide_samples_ = 0.0;
    double lfo_cycles_per_sample_ = 0.0;

    NoteStack notes_;
    PitchGlide pitch_;
    LinearEnvelope envelope_;
    TriangleLfo lfo_;

    // --- From the MIDI messages ---
    double bend_ = 0.0;            // -1..1 of the bend range
    double wheel_ = 0.0;           // 0..1
    double velocity_gain_ = 1.0;   // of the note that started the envelope
    bool sync_pending_ = false;    // a legato note-on since the last sample
    bool restart_pending_ = false; // a note-on into silence, not yet taken

    // The last frequency computed, for its pitch: the same pitch takes it again.
    double last_semitones_ = __builtin_nan("");
    double last_hz_ = 0.0;
};
