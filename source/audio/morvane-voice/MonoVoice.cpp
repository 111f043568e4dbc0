// SPDX-License-Identifier: MIT
#include "MonoVoice.h"

#include "MorvaneMath.h"

namespace {

// Turns MIDI messages and controls into per-sample oscillator inputs and a gain. Messages only
// change state: held notes, pitch target, bend, wheel, envelope stage and two pending flags, one
// for a sync trigger and one for an oscillator restart. The render method then reads that state
// and advances the glide, vibrato and envelope sample by sample, so a message acts from the first
// sample rendered after it.
constexpr double Reference_Hz = 440.0; // note 69, A4
constexpr double Reference_Note = 69.0;
constexpr double Semitones_Per_Octave = 12.0;
constexpr double Bend_Centre = 8192.0;    // 14-bit pitch bend: 0..16383, centre 8192
constexpr double Midi_Full_Scale = 127.0; // a 7-bit value's top

bool is_nan(double x) {
    return x != x;
}

// x within lo..hi; NaN as fallback.
double bounded(double x, double lo, double hi, double fallback) {
    // Tested first because both comparisons below are false for NaN, which would let it through.
    if (is_nan(x))
        return fallback;
    return x < lo ? lo : x > hi ? hi : x;
}

} // namespace

void MonoVoice::reset(double sample_rate) {
    sample_rate_ = sample_rate;
    notes_.clear();
    pitch_ = PitchGlide();
    envelope_ = LinearEnvelope();
    lfo_.reset();
    bend_ = 0.0;
    wheel_ = 0.0;
    velocity_gain_ = 1.0;
    sync_pending_ = false;
    restart_pending_ = false;
    // Differs from every pitch, so the first rendered sample computes its frequency.
    last_semitones_ = __builtin_nan("");
    last_hz_ = 0.0;
    // Needed even with unchanged controls: the glide length, vibrato step and envelope steps
    // depend on the sample rate, and the envelope has just been replaced.
    set_controls(controls_);
}

VoiceControls MonoVoice::within_ranges(const VoiceControls& c) {
    using R = VoiceRanges;
    // The default controls, used field by field in place of NaN.
    const VoiceControls d;
    VoiceControls b;
    b.bend_range = bounded(c.bend_range, 0.0, R::Max_Bend_Range, d.bend_range);
    b.glide = bounded(c.glide, 0.0, R::Max_Glide, d.glide);
    b.retrigger = c.retrigger;
    b.mod_depth = bounded(c.mod_depth, 0.0, R::Max_Mod_Depth, d.mod_depth);
    b.mod_rate = bounded(c.mod_rate, R::Min_Mod_Rate, R::Max_Mod_Rate, d.mod_rate);
    b.attack = bounded(c.attack, 0.0, R::Max_Time, d.attack);
    b.decay = bounded(c.decay, 0.0, R::Max_Time, d.decay);
    b.sustain = bounded(c.sustain, 0.0, 1.0, d.sustain);
    b.release = bounded(c.release, 0.0, R::Max_Time, d.release);
    b.velocity = bounded(c.velocity, 0.0, 1.0, d.velocity);
    b.level = bounded(c.level, 0.0, 1.0, d.level);
    return b;
}

void MonoVoice::set_controls(const VoiceControls& controls) {
    controls_ = within_ranges(controls);
    // From seconds to samples: 0.05 s at 48000 Hz gives 2400.
    glide_samples_ = controls_.glide * sample_rate_;
    // At most half a cycle a sample: a rate above that at a low sample rate is aliased anyway.
    lfo_cycles_per_sample_ = controls_.mod_rate / sample_rate_;
    if (lfo_cycles_per_sample_ > 0.5)
        lfo_cycles_per_sample_ = 0.5;
    envelope_.set(controls_.attack * sample_rate_, controls_.decay * sample_rate_,
                  controls_.sustain, controls_.release * sample_rate_);
}

void MonoVoice::midi(const std::uint8_t* message, std::size_t size) {
    if (size < 2)
        return;
    // Drops the channel in the low four bits, so messages on all channels act alike.
    const int kind = message[0] & 0xf0;
    const int data1 = message[1] & 0x7f;
    const int data2 = size >= 3 ? message[2] & 0x7f : 0;
    switch (kind) {
    case 0x90:
        if (size < 3)
            return;
        // MIDI lets a note-on with velocity 0 stand for a note-off.
        if (data2 == 0)
            note_off(data1);
        else
            note_on(data1, data2);
        break;
    case 0x80:
        if (size >= 3)
            note_off(data1);
        break;
    case 0xe0:
        // The second data byte holds the high 7 bits. Bytes 0 and 64 give 8192, so a bend of 0;
        // the extremes are -1 and 8191/8192, just under 1.
        if (size >= 3)
            bend_ = (static_cast<double>(data2 << 7 | data1) - Bend_Centre) / Bend_Centre;
        break;
    case 0xb0:
        if (size < 3)
            return;
        if (data1 == 1) {
            wheel_ = data2 / Midi_Full_Scale;
        } else if (data1 == 120) {
            // Forgetting the held notes makes the next note-on start the envelope again rather
            // than count as legato. Controller 123 does the same but lets the release sound.
            notes_.clear();
            envelope_.silence();
        } else if (data1 == 121) {
            bend_ = 0.0;
            wheel_ = 0.0;
        } else if (data1 == 123) {
            notes_.clear();
            envelope_.stop();
        }
        break;
    default:
        break;
    }
}

// The order matters: legato is read before the note is pressed, and the envelope's stage, which
// go_to also tests, before the attack starts. Read later, every note would look legato and none
// would start from silence.
void MonoVoice::note_on(int note, int velocity) {
    const bool legato = !notes_.empty();
    const bool into_silence = envelope_.stage() == LinearEnvelope::Stage::Idle;
    go_to(note);
    notes_.press(note);
    if (!legato) {
        const double s = controls_.velocity;
        // The control blends between full gain and the played velocity: at 0.5, velocity 64 gives
        // 0.5 + 0.5 * 64/127, about 0.75. A legato note keeps the gain of the note that started
        // the envelope.
        velocity_gain_ = 1.0 - s + s * (velocity / Midi_Full_Scale);
        envelope_.start();
    }
    if (controls_.retrigger) {
        // A note during the release still sounds, so it gets a sync trigger, not a restart.
        if (into_silence)
            restart_pending_ = true;
        else
            sync_pending_ = true;
    }
}

void MonoVoice::note_off(int note) {
    // Read before the release, which may change the top note.
    const int sounding = notes_.top();
    notes_.release(note);
    if (note != sounding)
        return; // an older note, or one not held: the sounding note goes on
    if (notes_.empty())
        envelope_.stop();
    else
        go_to(notes_.top());
}

// From silence there is no sounding pitch to glide from, so the note starts at its own pitch.
void MonoVoice::go_to(int note) {
    if (envelope_.stage() == LinearEnvelope::Stage::Idle)
        pitch_.jump(note);
    else
        pitch_.glide_to(note, glide_samples_);
}

MonoVoice::Rendered MonoVoice::render(int n, double* freq_hz, double* fm_octaves, double* sync,
                                      double* gain) {
    Rendered rendered;
    const double fm_per_unit = wheel_ * controls_.mod_depth / Semitones_Per_Octave;
    const double bend_semitones = bend_ * controls_.bend_range;
    const double gain_scale = velocity_gain_ * controls_.level;
    for (int i = 0; i < n; ++i) {
        const double semitones = pitch_.next() + bend_semitones;
        // The power is computed only when the pitch moves; a steady note reuses the last result.
        // Note 81 without bend gives 440 * 2^(12/12) = 880 Hz.
        if (!(semitones == last_semitones_)) {
            last_semitones_ = semitones;
            last_hz_ = Reference_Hz *
                       morvane_math::exp2((semitones - Reference_Note) / Semitones_Per_Octave);
        }
        freq_hz[i] = last_hz_;

        // The vibrato advances even with the wheel at 0, so raising the wheel joins it mid-cycle.
        const double vibrato = lfo_.next(lfo_cycles_per_sample_) * fm_per_unit;
        fm_octaves[i] = vibrato;
        rendered.fm = rendered.fm || vibrato != 0.0;

        // A trigger lasts one sample, the first rendered after its note.
        sync[i] = sync_pending_ ? 1.0 : 0.0;
        rendered.sync = rendered.sync || sync_pending_;
        sync_pending_ = false;

        gain[i] = envelope_.next() * gain_scale;
    }
    return rendered;
}
