// SPDX-License-Identifier: MIT
// The oscillator plug-in's rules, restated on the engine for the tests: what a run of n samples
// must render, given which CV inputs are connected and what the controls say.
// - A connected CV input is the engine's signal on every sample.
// - Frequency, clip and skew controls are stored when they change (never NaN).
// - The FM control is a constant FM signal (none at 0).
// - Sync: a rise from non-positive to positive, per sample on the CV, at the run's first sample
//   on the control; the first value after an activation is only the starting point.
// - A run is one generate() call, or several of 4096 samples.
#pragma once

#include "Morvane.h"

#include <cstdint>
#include <vector>

namespace lv2_test {

struct OscillatorRun {
    const float* cv[5] = {}; // freq, fm, clip, skew, sync: null where not connected
    float freq = 220.0f, fm = 0.0f, clip = 0.0f, skew = 0.0f, sync = 0.0f;
};

class OscillatorReference {
public:
    static constexpr int Vector = 4096;

    OscillatorReference(double sample_rate, std::int32_t min_sweep) {
        osc_.sample_rate = sample_rate;
        osc_.Min_Sweep = min_sweep;
    }

    void run(const OscillatorRun& in, int n, float* out, float* pulses) {
        const float controls[3] = {in.freq, in.clip, in.skew};
        double* fields[3] = {&osc_.freq, &osc_.clip, &osc_.skew};
        for (int k = 0; k < 3; ++k)
            if (controls[k] == controls[k] && !(static_cast<double>(controls[k]) == applied_[k]))
                *fields[k] = applied_[k] = controls[k];
        for (int at = 0; at < n; at += Vector) {
            const int len = n - at < Vector ? n - at : Vector;
            std::vector<double> signal[5];
            for (int k = 0; k < 5; ++k)
                if (in.cv[k] != nullptr)
                    signal[k].assign(in.cv[k] + at, in.cv[k] + at + len);
            if (in.cv[1] == nullptr && in.fm != 0.0f)
                signal[1].assign(static_cast<std::size_t>(len), in.fm);
            std::vector<double> triggers(static_cast<std::size_t>(len), 0.0);
            bool any = false;
            for (int i = 0; i < len; ++i) {
                float now;
                if (in.cv[4] != nullptr)
                    now = in.cv[4][at + i];
                else if (at == 0 && i == 0)
                    now = in.sync;
                else
                    continue;
                if (started_ && before_ <= 0.0f && now > 0.0f) {
                    triggers[static_cast<std::size_t>(i)] = 1.0;
                    any = true;
                }
                before_ = now;
                started_ = true;
            }
            const auto ptr = [&](int k) { return signal[k].empty() ? nullptr : signal[k].data(); };
            osc_.freq_in = ptr(0);
            osc_.fm_in = ptr(1);
            osc_.clip_in = ptr(2);
            osc_.skew_in = ptr(3);
            osc_.sync_in = any ? triggers.data() : nullptr;
            std::vector<double> audio(static_cast<std::size_t>(len)), sync(audio.size());
            osc_.sync_out = sync.data();
            osc_.generate(audio.data(), len);
            for (int i = 0; i < len; ++i) {
                out[at + i] = static_cast<float>(audio[static_cast<std::size_t>(i)]);
                pulses[at + i] = static_cast<float>(sync[static_cast<std::size_t>(i)]);
            }
        }
    }

private:
    Morvane osc_;
    double applied_[3] = {__builtin_nan(""), __builtin_nan(""), __builtin_nan("")};
    float before_ = 0.0f;
    bool started_ = false;
};

} // namespace lv2_test
