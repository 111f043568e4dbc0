// SPDX-License-Identifier: MIT
#include "OscillatorPlugin.h"

#include <new>

namespace {

bool is_nan(double x) {
    return x != x;
}

// A trigger: a change from non-positive to positive (a NaN is neither).
bool rises(float before, float now) {
    return before <= 0.0f && now > 0.0f;
}

// The defaults of the control ports, for a host that leaves one unconnected.
constexpr float Default_Freq = 220.0f;

} // namespace

// urid:map is optional here, unlike in the instrument: without it the oscillator still plays, and
// only saving and restoring the drawn sweep report a missing feature.
OscillatorPlugin* OscillatorPlugin::create(double sample_rate, const LV2_Feature* const* features) {
    auto* plugin = new (std::nothrow) OscillatorPlugin(sample_rate);
    if (plugin == nullptr)
        return nullptr;
    for (int k = 0; features != nullptr && features[k] != nullptr; ++k)
        if (__builtin_strcmp(features[k]->URI, LV2_URID__map) == 0)
            plugin->min_sweep_.map_uris(static_cast<const LV2_URID_Map*>(features[k]->data));
    return plugin;
}

void OscillatorPlugin::connect(std::uint32_t port, void* data) {
    if (port < Port_Count)
        ports_[port] = data;
}

void OscillatorPlugin::activate() {
    // Replaces the whole engine, so its sample rate must be set again after this; the min sweep
    // follows at the next run.
    osc_ = Morvane();
    osc_.sample_rate = sample_rate_;
    // NaN equals nothing, so the first run after this writes each control that is not NaN to the
    // new engine.
    for (double& a : applied_)
        a = __builtin_nan("");
    sync_started_ = false;
    min_sweep_.activate();
}

void OscillatorPlugin::run(std::uint32_t n) {
    const auto control = [this](Port p, float fallback) {
        const auto* value = static_cast<const float*>(ports_[p]);
        return value != nullptr ? *value : fallback;
    };
    if (min_sweep_.pending())
        osc_.Min_Sweep = min_sweep_.take(control(Min_Sweep, MinSweepActivation::Default));
    if (auto* in_use = static_cast<float*>(ports_[Min_Sweep_In_Use]))
        *in_use = static_cast<float>(min_sweep_.in_use());

    const float values[3] = {control(Freq, Default_Freq), control(Clip, 0.0f), control(Skew, 0.0f)};
    double* const fields[3] = {&osc_.freq, &osc_.clip, &osc_.skew};
    for (int k = 0; k < 3; ++k) {
        const double value = values[k];
        // Writes only a changed value; a NaN from the port is skipped and the last value applied
        // stays. After activation 220 is written, a second 220 is not.
        if (!is_nan(value) && !(value == applied_[k])) {
            applied_[k] = value;
            *fields[k] = value;
        }
    }

    // With n = 0 nothing is rendered, so render can count on at least one sample.
    for (std::uint32_t at = 0; at < n; at += Max_Vector) {
        const std::uint32_t left = n - at;
        render(at, left < Max_Vector ? static_cast<int>(left) : Max_Vector, at == 0);
    }
}

void OscillatorPlugin::render(std::uint32_t at, int n, bool first) {
    const auto cv = [this, at](Port p) -> const float* {
        const auto* vector = static_cast<const float*>(ports_[p]);
        return vector != nullptr ? vector + at : nullptr;
    };
    // Copies the host's floats into doubles for the engine. Each input has its own row of inputs_
    // (0 frequency, 1 FM, 2 clip, 3 skew, 4 sync), as they may all be in use in one vector.
    const auto widened = [this, n](int k, const float* vector) {
        for (int i = 0; i < n; ++i)
            inputs_[k][i] = vector[i];
        return inputs_[k];
    };

    // Frequency, clip and skew: the CV where it is connected.
    const float* freq_cv = cv(Freq_Cv);
    const float* clip_cv = cv(Clip_Cv);
    const float* skew_cv = cv(Skew_Cv);
    osc_.freq_in = freq_cv != nullptr ? widened(0, freq_cv) : nullptr;
    osc_.clip_in = clip_cv != nullptr ? widened(2, clip_cv) : nullptr;
    osc_.skew_in = skew_cv != nullptr ? widened(3, skew_cv) : nullptr;

    // FM: the CV, or the control as a constant signal when it is not 0.
    osc_.fm_in = nullptr;
    if (const float* fm_cv = cv(Fm_Cv)) {
        osc_.fm_in = widened(1, fm_cv);
    } else if (const auto* fm = static_cast<const float*>(ports_[Fm]); fm != nullptr && *fm != 0) {
        const double value = *fm;
        for (int i = 0; i < n; ++i)
            inputs_[1][i] = value;
        osc_.fm_in = inputs_[1];
    }

    // Sync: the engine's triggers (1.0 where the input rises), none when it does not.
    double* const triggers = inputs_[4];
    bool triggered = false;
    if (const float* sync_cv = cv(Sync_Cv)) {
        // The first sample after activation is compared with itself, so a signal already high
        // gives no trigger there. Later the last sample of the vector before carries over: 0 there
        // and 1 here triggers at sample 0.
        float before = sync_started_ ? sync_before_ : sync_cv[0];
        for (int i = 0; i < n; ++i) {
            const bool trigger = rises(before, sync_cv[i]);
            triggers[i] = trigger ? 1.0 : 0.0;
            triggered = triggered || trigger;
            before = sync_cv[i];
        }
        sync_before_ = before;
        sync_started_ = true;
    } else if (first) {
        // The Sync control holds one value for the run, so it can rise only at the run's first
        // sample; later vectors leave triggered false.
        const auto* sync = static_cast<const float*>(ports_[Sync]);
        const float now = sync != nullptr ? *sync : 0.0f;
        triggered = sync_started_ && rises(sync_before_, now);
        if (triggered) {
            triggers[0] = 1.0;
            for (int i = 1; i < n; ++i)
                triggers[i] = 0.0;
        }
        sync_before_ = now;
        sync_started_ = true;
    }
    // Without a trigger the row may still hold an earlier vector's values, so the engine gets null
    // instead.
    osc_.sync_in = triggered ? triggers : nullptr;

    osc_.sync_out = pulses_;
    osc_.generate(audio_, n);
    // The rows are refilled for the next vector, so the engine is left with no pointer to them.
    osc_.freq_in = osc_.fm_in = osc_.clip_in = osc_.skew_in = osc_.sync_in = nullptr;
    osc_.sync_out = nullptr;

    // Outputs are written after this vector's inputs were copied, so a host may share one buffer
    // between a CV input and an output.
    if (auto* out = static_cast<float*>(ports_[Audio_Out]))
        for (int i = 0; i < n; ++i)
            out[at + static_cast<std::uint32_t>(i)] = static_cast<float>(audio_[i]);
    if (auto* out = static_cast<float*>(ports_[Sync_Out]))
        for (int i = 0; i < n; ++i)
            out[at + static_cast<std::uint32_t>(i)] = static_cast<float>(pulses_[i]);
}
