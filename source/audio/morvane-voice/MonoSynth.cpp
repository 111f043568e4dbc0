// SPDX-License-Identifier: MIT
#include "MonoSynth.h"

namespace {

// Renders each vector in two stages: the voice fills the frequency, FM, sync and gain arrays, then
// the oscillator turns them into audio, which the gain scales at the end. Progress within the
// vector is held in n_, rendered_ and generated_, with generated_ never past rendered_ nor
// rendered_ past n_. A vector needs begin_vector first, then midi_at in offset order, then
// end_vector.
bool is_nan(double x) {
    return x != x;
}

// A value given as a message: stored when it differs from the last one stored, never as NaN.
void store_when_changed(double value, double& applied, double& field) {
    if (!is_nan(value) && !(value == applied)) {
        applied = value;
        field = value;
    }
}

} // namespace

void MonoSynth::activate(double sample_rate, std::int32_t min_sweep) {
    sample_rate_ = sample_rate;
    min_sweep_ = min_sweep;
    osc_ = Morvane();
    osc_.sample_rate = sample_rate;
    osc_.Min_Sweep = min_sweep;
    voice_.reset(sample_rate);
    // NaN equals nothing, so the next set_shape stores its values in the new oscillator even if
    // they are the same as before.
    applied_clip_ = applied_skew_ = __builtin_nan("");
    n_ = rendered_ = generated_ = 0;
}

void MonoSynth::set_shape(double clip, double skew) {
    store_when_changed(clip, applied_clip_, osc_.clip);
    store_when_changed(skew, applied_skew_, osc_.skew);
}

void MonoSynth::begin_vector(int n) {
    n_ = n < 0 ? 0 : n > Max_Vector ? Max_Vector : n;
    rendered_ = generated_ = 0;
    any_fm_ = any_sync_ = false;
}

void MonoSynth::voice_until(int end) {
    if (end > n_)
        end = n_;
    if (end <= rendered_)
        return;
    const int k = rendered_;
    const MonoVoice::Rendered r = voice_.render(end - k, freq_ + k, fm_ + k, sync_ + k, gain_ + k);
    any_fm_ = any_fm_ || r.fm;
    any_sync_ = any_sync_ || r.sync;
    rendered_ = end;
}

void MonoSynth::oscillator_until(int end) {
    voice_until(end);
    if (end > rendered_)
        end = rendered_;
    if (end <= generated_)
        return;
    const int k = generated_;
    osc_.freq_in = freq_ + k;
    osc_.fm_in = any_fm_ ? fm_ + k : nullptr;
    osc_.sync_in = any_sync_ ? sync_ + k : nullptr;
    osc_.generate(audio_ + k, end - k);
    osc_.freq_in = osc_.fm_in = osc_.sync_in = nullptr;
    generated_ = end;
    any_fm_ = any_sync_ = false;
}

void MonoSynth::midi_at(int frame, const std::uint8_t* message, std::size_t size) {
    // Samples before the message must be made with the voice's old state. With messages at 0 and
    // 100 in a vector of 256, the voice renders 0..99 and then 100..255.
    voice_until(frame);
    voice_.midi(message, size);
    if (voice_.take_restart()) {
        // The oscillator afresh from here, with its settings: the rate, the shortest sweep, and
        // the clip and skew as stored.
        oscillator_until(frame);
        // Carried over by hand: set_shape skips a value equal to the last one applied, so it would
        // not put them back.
        const double clip = osc_.clip, skew = osc_.skew;
        osc_ = Morvane();
        osc_.sample_rate = sample_rate_;
        osc_.Min_Sweep = min_sweep_;
        osc_.clip = clip;
        osc_.skew = skew;
    }
}

void MonoSynth::end_vector(float* left, float* right) {
    oscillator_until(n_);
    if (left == nullptr) {
        left = right;
        right = nullptr;
    }
    if (left != nullptr)
        for (int i = 0; i < n_; ++i)
            left[i] = static_cast<float>(audio_[i] * gain_[i]);
    // A host may pass one buffer for both channels; it is already filled then.
    if (right != nullptr && right != left)
        for (int i = 0; i < n_; ++i)
            right[i] = left[i];
}
