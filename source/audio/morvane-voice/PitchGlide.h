// SPDX-License-Identifier: MIT
// PitchGlide: the voice's pitch in semitones (MIDI note numbers, fractional while it moves),
// going to a new note in a fixed time along a straight line of pitch (so equal musical
// intervals take equal times), or at once.
#pragma once

class PitchGlide {
public:
    // At once to pitch.
    void jump(double pitch) {
        pitch_ = target_ = pitch;
        step_ = 0.0;
    }

    // To pitch in samples samples (under one sample: at once).
    void glide_to(double pitch, double samples) {
        if (samples < 1.0) {
            jump(pitch);
            return;
        }
        target_ = pitch;
        step_ = (pitch - pitch_) / samples;
    }

    // One sample: advances, then returns the pitch; it stops on the target exactly.
    double next() {
        if (pitch_ != target_) {
            pitch_ += step_;
            if ((step_ > 0.0 && pitch_ >= target_) || (step_ < 0.0 && pitch_ <= target_) ||
                step_ == 0.0)
                pitch_ = target_;
        }
        return pitch_;
    }

    double pitch() const { return pitch_; }

private:
    double pitch_ = 69.0;  // semitones; A4 until a note is played
    double target_ = 69.0; // semitones
    double step_ = 0.0;    // semitones per sample
};
