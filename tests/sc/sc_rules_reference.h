// SPDX-License-Identifier: MIT
// What the SuperCollider UGen Morvane should render, block by block as the server calls it,
// with the engine itself: written from the UGen's documented rules, not from its source.
// - 32-bit inputs, widened;
// - an audio-rate input is the engine's signal whatever its value;
// - a control-rate or fixed freq, clip or skew is applied as a float message when it changes
//   (a NaN changes nothing); a control-rate or fixed fm is a constant signal over the block;
// - sync hard-syncs where it goes from non-positive to positive (per sample at audio rate, at
//   the block's first sample otherwise), starting from the input's first value;
// - minSweep as the object's creation argument, with its messages.
// A control-rate unit is the same with blocks of 1 at the control rate.
// Used by sc-reference (for the renders of real scsynth) and by the plug-in's in-process tests.
#pragma once

#include "Morvane.h"

#include <cmath>
#include <cstddef>
#include <string>
#include <vector>

namespace sc_rules {

enum class Rate { fixed, control, audio };
enum { Freq, Fm, Clip, Skew, Sync };

class ReferenceUnit {
public:
    // random_pick: the minSweep that 0 draws. first_sync: the sync input's first value.
    ReferenceUnit(double sample_rate, long block, float min_sweep, int random_pick,
                  float first_sync)
        : block_(block), sync_before_(first_sync), audio_(static_cast<std::size_t>(block)),
          pulses_(static_cast<std::size_t>(block)) {
        osc_.sample_rate = sample_rate;
        apply_min_sweep(min_sweep, random_pick);
        for (auto& w : widened_)
            w.resize(static_cast<std::size_t>(block));
    }

    // What the unit printed when it was made.
    const std::string& printed() const { return printed_; }

    // One block: inputs[k] is a block of samples where rates[k] is audio, else one value.
    // audio_out and sync_out receive the block.
    void render(const Rate (&rates)[5], const float* const (&inputs)[5], float* audio_out,
                float* sync_out) {
        double* const fields[5] = {&osc_.freq, nullptr, &osc_.clip, &osc_.skew, nullptr};
        const double* signals[5] = {};
        for (int k = 0; k < 5; ++k) {
            double* w = widened_[static_cast<std::size_t>(k)].data();
            if (k == Sync) {
                bool any = false;
                for (long i = 0; i < block_; ++i) {
                    // Below audio rate the value is looked at once, at the block's start.
                    const bool looked_at = rates[k] == Rate::audio || i == 0;
                    const bool trigger = looked_at && rises(inputs[k][looked_at ? i : 0]);
                    w[i] = trigger ? 1.0 : 0.0;
                    any = any || trigger;
                }
                signals[k] = any ? w : nullptr;
            } else if (rates[k] == Rate::audio) {
                for (long i = 0; i < block_; ++i)
                    w[i] = inputs[k][i];
                signals[k] = w;
            } else if (fields[k] != nullptr) {
                const double value = inputs[k][0];
                if (!std::isnan(value) && !(value == applied_[k])) {
                    applied_[k] = value;
                    *fields[k] = value;
                }
            } else if (inputs[k][0] != 0) {
                for (long i = 0; i < block_; ++i)
                    w[i] = inputs[k][0];
                signals[k] = w;
            }
        }
        osc_.freq_in = signals[Freq];
        osc_.fm_in = signals[Fm];
        osc_.clip_in = signals[Clip];
        osc_.skew_in = signals[Skew];
        osc_.sync_in = signals[Sync];
        osc_.sync_out = pulses_.data();
        osc_.generate(audio_.data(), static_cast<int>(block_));
        for (long i = 0; i < block_; ++i) {
            audio_out[i] = static_cast<float>(audio_[static_cast<std::size_t>(i)]);
            sync_out[i] = static_cast<float>(pulses_[static_cast<std::size_t>(i)]);
        }
    }

private:
    bool rises(float now) {
        const bool rising = sync_before_ <= 0.0f && now > 0.0f;
        sync_before_ = now;
        return rising;
    }

    void apply_min_sweep(float value, int random_pick) {
        const bool integral =
            std::floor(value) == value && std::fabs(static_cast<double>(value)) < 2e9;
        if (!integral) {
            printed_ += "morv~ min sweep must be integer (4-100)\n";
            return;
        }
        int min_sweep = static_cast<int>(value);
        if (min_sweep == 0)
            min_sweep = random_pick;
        if (min_sweep < 4 || min_sweep > 100) {
            printed_ += "morv~ min sweep range: 4-100\n";
            return;
        }
        osc_.Min_Sweep = min_sweep;
    }

    Morvane osc_;
    long block_;
    float sync_before_;
    double applied_[5] = {NAN, NAN, NAN, NAN, NAN};
    std::vector<double> widened_[5];
    std::vector<double> audio_, pulses_;
    std::string printed_;
};

} // namespace sc_rules
