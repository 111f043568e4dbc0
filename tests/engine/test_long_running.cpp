// SPDX-License-Identifier: MIT
// States that only hours or days of rendering reach, set directly: cycles of billions of samples
// at the lowest frequency and a high rate (counter, seg_end and wavelength far beyond 2^31),
// phases one step or one ulp short of sweep_end, flats a fraction of a sample from their end,
// and phase bends about to complete. From each, the oscillator renders on at the lowest
// frequency with every sample valid, then takes a frequency of exactly 100 samples per cycle
// and must be back at that exact pitch within a second.
#include "harness.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>

using namespace morvane_test;

namespace {

constexpr double kRate = 768000.0; // the highest rate the engine is tested at
constexpr double kRecovered = kRate / 100.0;

// An engine at kRate and the lowest frequency, with a segment of the given kind just planned
// (the falling segment begins a cycle; the rising segment follows it).
Morvane planned_at_lowest_frequency(bool falling, double clip, double skew) {
    Morvane osc;
    osc.sample_rate = kRate;
    osc.freq = osc.Min_Freq;
    osc.clip = clip;
    osc.skew = skew;
    osc.sweep_end = falling ? TwoPi : Pi;
    osc.init_segment(0);
    return osc;
}

struct LongState {
    const char* name;
    bool falling;
    double clip, skew;
    std::function<void(Morvane&)> set; // moves the planned segment to the state
};

TEST(LongRunningStates, StayValidAndRecoverExactPitch) {
    const LongState states[] = {
        {"falling sweep, one ulp short of its end", true, 0.0, 0.0,
         [](Morvane& o) {
             o.phase = std::nextafter(Pi, 0.0);
             o.counter = std::nextafter(o.seg_end, 0.0);
         }},
        {"falling sweep, one step short of its end", true, 0.0, 0.0,
         [](Morvane& o) {
             o.phase = Pi - o.phase_inc;
             o.counter = o.seg_end - 1.0;
         }},
        {"falling sweep, half way through 3.8e9 samples", true, 0.0, 0.0,
         [](Morvane& o) {
             o.phase = Pi / 2;
             o.counter = o.counter + (Pi / 2) / o.phase_inc;
         }},
        {"low flat, a fraction of a sample from its end", true, 1.0, 0.0,
         [](Morvane& o) {
             o.phase = o.sweep_end;
             o.counter = o.seg_end - 1.0 / 1024;
         }},
        {"low flat, just begun, 3.8e9 samples to go", true, 1.0, 0.0,
         [](Morvane& o) {
             o.phase = o.sweep_end;
             o.counter = o.counter + 10.0;
         }},
        {"rising sweep, one ulp short of its end", false, 0.0, 0.0,
         [](Morvane& o) {
             o.phase = std::nextafter(TwoPi, 0.0);
             o.counter = std::nextafter(o.seg_end, 0.0);
         }},
        {"high flat, counter past 2^31", false, 1.0, 0.0,
         [](Morvane& o) {
             o.phase = o.sweep_end;
             o.counter = 2147483648.5;
         }},
        {"high flat, counter past 2^32, skew +1: 7.7e9 samples", false, 1.0, 1.0,
         [](Morvane& o) {
             o.phase = o.sweep_end;
             o.counter = 4294967296.75;
         }},
        {"high flat, 2^-20 samples from its end, skew -1", false, 1.0, -1.0,
         [](Morvane& o) {
             o.phase = o.sweep_end;
             o.counter = o.seg_end - std::ldexp(1.0, -20);
         }},
        {"catch-up bend one step from complete", true, 0.0, 0.0,
         [](Morvane& o) {
             o.phase = 1.0;
             o.counter = o.counter + 1.0 / o.phase_inc;
             o.bend_step = o.LF_Bend_Step;
             o.bend_angle = Pi - o.LF_Bend_Step / 2;
             o.bend_depth = Pi * kRecovered / kRate - o.phase_inc;
         }},
        {"catch-up bend complete, phase next to the end", false, 0.0, 0.0,
         [](Morvane& o) {
             o.phase = TwoPi - 1e-3;
             o.bend_angle = Pi;
             o.bend_step = 0;
             o.bend_depth = Pi * kRecovered / kRate - o.phase_inc;
         }},
        {"sync bend one step from complete", false, 0.0, 0.0,
         [](Morvane& o) {
             o.phase = 4.0;
             o.bend_step = Pi / o.Min_Sweep - o.phase_inc;
             o.bend_angle = Pi - o.bend_step / 2;
             o.bend_depth = (TwoPi - o.phase) / (2 * o.Min_Sweep + 1);
         }},
    };
    for (const LongState& state : states) {
        SCOPED_TRACE(state.name);
        Morvane osc = planned_at_lowest_frequency(state.falling, state.clip, state.skew);
        ASSERT_GT(osc.wavelength, 7e9);
        state.set(osc);

        // On at the lowest frequency: every sample valid (the harness checks each one). Where
        // the segment goes on, the counter has advanced by exactly one per sample, as it must
        // for billions of samples.
        const double counter_before = osc.counter, seg_end_before = osc.seg_end;
        const std::size_t samples = static_cast<std::size_t>(kRate / 4);
        render(osc, samples, Signals{}, {4096});
        if (HasFailure())
            return;
        if (osc.seg_end == seg_end_before && osc.counter < osc.seg_end) {
            EXPECT_EQ(osc.counter, counter_before + static_cast<double>(samples));
        }

        // A frequency of exactly 100 samples per cycle: the long segment gives way (catch-up)
        // or ends, and every cycle in the last half second is exactly 100 samples.
        osc.freq = kRecovered;
        const Rendered r = render(osc, static_cast<std::size_t>(kRate * 1.5), Signals{}, {4096});
        const auto at = pulse_indices(r.sync);
        ASSERT_GT(at.size(), 3000u);
        std::size_t exact_from = at.size() - 1;
        while (exact_from > 0 && at[exact_from] - at[exact_from - 1] == 100)
            --exact_from;
        EXPECT_LT(at[exact_from], static_cast<std::size_t>(kRate)) << "pitch exact only from there";
    }
}

// The same holds at every supported rate for the longest cycle there is.
TEST(LongRunningStates, LongestCycleAtEveryRate) {
    for (double rate : {8000.0, 44100.0, 96000.0, 192000.0, 384000.0, 768000.0}) {
        SCOPED_TRACE(rate);
        for (double clip : {0.0, 0.5, 1.0}) {
            Morvane osc;
            osc.sample_rate = rate;
            osc.clip = clip;
            osc.sweep_end = TwoPi;
            osc.init_segment(0);
            EXPECT_EQ(osc.wavelength, rate / osc.Min_Freq);
            // Half way through the falling segment: in its sweep, or (clip 1) in its flat.
            const double into = 0.5 * (osc.seg_end - osc.counter);
            osc.counter = osc.counter + into;
            osc.phase = std::fmin(osc.sweep_end, osc.phase + into * osc.phase_inc);
            render(osc, static_cast<std::size_t>(rate / 8), Signals{}, {1024});
            osc.freq = rate / 100.0;
            const Rendered r = render(osc, static_cast<std::size_t>(rate * 1.5), Signals{}, {1024});
            const auto at = pulse_indices(r.sync);
            ASSERT_GT(at.size(), 10u);
            for (std::size_t k = at.size() - 10; k < at.size(); ++k)
                EXPECT_EQ(at[k] - at[k - 1], 100u);
        }
    }
}

} // namespace
