// SPDX-License-Identifier: MIT
// Phase bends: hard sync from sweeps and flats, its refusals, and the low-frequency catch-up.
#include "MorvaneMath.h"
#include "harness.h"

#include <gtest/gtest.h>

using namespace morvane_test;

namespace {

// An engine in the middle of a long sweep at phase_inc = Pi / 441 with no bend and no FM; the
// segment after it is planned at 441 Hz.
Morvane long_sweep_at(double phase) {
    Morvane osc = make_osc(441.0);
    osc.phase_inc = Pi / 441;
    osc.phase = phase;
    osc.sweep_end = phase < Pi ? Pi : TwoPi;
    osc.counter = 0.0;
    osc.seg_end = 1e6;
    return osc;
}

TEST(HardSyncSweep, BendTable) {
    struct Case {
        double phase, bend_depth;
        std::size_t bent_samples;
    } const cases[] = {
        {0.0, Pi / 11, 16}, {1.0, (Pi - 1.0) / 11, 19},    {3.0, (Pi - 3.0) / 11, 104},
        {Pi, Pi / 21, 16},  {4.0, (TwoPi - 4.0) / 21, 16}, {6.0, (TwoPi - 6.0) / 21, 13},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.phase);
        Morvane osc = long_sweep_at(c.phase);
        osc.hardsync_now(0);
        EXPECT_EQ(osc.bend_step, Pi / 10 - Pi / 441);
        EXPECT_EQ(osc.bend_angle, osc.bend_step * 0.5);
        EXPECT_EQ(osc.bend_depth, c.bend_depth);
        EXPECT_EQ(osc.sweep_end, TwoPi);
        const Rendered r = render(osc, 300, Signals{}, {300});
        EXPECT_TRUE(outputs_valid(r));
        // The bent samples are 0 .. bent_samples - 1; the new cycle starts at the next one.
        EXPECT_EQ(pulse_indices(r.sync).front(), c.bent_samples);
    }
}

TEST(HardSyncSweep, ServedUpToPiOverTwiceMinSweep) {
    Morvane at_limit = long_sweep_at(4.0);
    at_limit.phase_inc = Pi / 20;
    at_limit.hardsync_now(0);
    EXPECT_EQ(at_limit.bend_step, Pi / 10 - Pi / 20);

    Morvane above = long_sweep_at(4.0);
    above.phase_inc = std::nextafter(Pi / 20, 1.0);
    above.hardsync_now(0);
    EXPECT_EQ(above.bend_step, 0.0);
    EXPECT_EQ(above.bend_angle, 0.0);
}

TEST(HardSyncSweep, ShortSweepsIgnoreIt) {
    struct Case {
        const char* name;
        double freq, clip;
        int min_sweep;
    } const cases[] = {
        {"clip 1: every sweep is Min_Sweep long", 441.0, 1.0, 10},
        {"whole-cycle segment", 600.0, 0.0, 50},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Morvane banged = make_osc(c.freq, c.clip, 0.0, c.min_sweep);
        render(banged, 1); // past the start, where a bang meets an unplanned engine
        Morvane plain = banged;
        std::vector<double> a, b;
        for (int k = 0; k < 300; ++k) {
            banged.hardsync_now(0);
            a.push_back(render(banged, 1).audio[0]);
            b.push_back(render(plain, 1).audio[0]);
        }
        EXPECT_EQ(a, b);
    }
}

TEST(HardSyncSweep, SecondTriggerAfterTheRampIsServedWithANegativeStep) {
    Morvane osc = long_sweep_at(0.0);
    osc.hardsync_now(0);
    Signals in;
    in.sync.assign(13, 0.0);
    in.sync[12] = 1.0;
    const Rendered first = render(osc, 13, in, {13});
    EXPECT_TRUE(pulse_indices(first.sync).empty());
    EXPECT_LT(osc.bend_step, 0.0);
    EXPECT_LT(osc.bend_angle, 0.0);
    const Rendered rest = render(osc, 20);
    EXPECT_TRUE(outputs_valid(rest));
    ASSERT_FALSE(pulse_indices(rest.sync).empty());
    EXPECT_LE(pulse_indices(rest.sync).front(), 6u);
}

TEST(HardSyncSweep, BangBeforeTheFirstVector) {
    Morvane osc = make_osc(441.0);
    osc.hardsync_now(0);
    EXPECT_EQ(osc.bend_step, Pi / 10);
    EXPECT_EQ(osc.bend_angle, Pi / 20);
    EXPECT_EQ(osc.bend_depth, Pi / 11);
    EXPECT_EQ(osc.sweep_end, TwoPi);
    const Rendered r = render(osc, 200);
    EXPECT_EQ(r.audio[0], 1.0);
    double lowest = 1.0;
    for (std::size_t k = 0; k < 17; ++k)
        lowest = std::min(lowest, r.audio[k]);
    EXPECT_LT(lowest, -0.9);
    EXPECT_EQ(pulse_indices(r.sync).front(), 17u);
}

// Sync-input triggers during flats. 441 Hz, clip 0.9: high flat from the 10th sample to 50,
// low flat from the 60th to 100. Blocks of 8 start at every multiple of 8.
TEST(HardSyncFlat, TriggerTimings) {
    struct Case {
        const char* name;
        int min_sweep;
        std::size_t trigger, pulse;
        double carried; // overshoot the new cycle starts with, seen in its first sample
    } const cases[] = {
        {"low flat, last index of a block", 10, 71, 82, 1.0},
        {"low flat, first index of a block", 10, 64, 82, 2.0},
        {"high flat, 35 left, last index of a block", 10, 15, 36, 1.0},
        {"high flat, 34 left, first index of a block", 10, 16, 44, 2.0},
        {"high flat, 11 left: the flat ends", 10, 39, 40, 1.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Morvane osc = make_osc(441.0, 0.9, 0.0, c.min_sweep);
        Signals in;
        in.sync.assign(200, 0.0);
        in.sync[c.trigger] = 1.0;
        const Rendered r = render(osc, 200, in);
        EXPECT_EQ(r.audio[c.trigger], c.trigger < 50 ? 1.0 : -1.0);
        std::size_t pulse = c.trigger;
        while (pulse < r.sync.size() && r.sync[pulse] != 1.0)
            ++pulse;
        EXPECT_EQ(pulse, c.pulse);
        EXPECT_EQ(r.audio[c.pulse], morvane_math::cos(Pi / 10 * c.carried));
    }
}

TEST(HardSyncFlat, LowFlatHoldsUntilTheBlockOrTheNewEnd) {
    // Trigger at 65 (8k+1). Min_Sweep 10: -1 held to 71, sweep from 72. Min_Sweep 4: the new
    // seg_end (69) comes first, sweep from 69.
    struct Case {
        int min_sweep;
        std::size_t first_sweep_sample;
    } const cases[] = {{10, 72}, {4, 69}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.min_sweep);
        Morvane osc = make_osc(441.0, 0.9, 0.0, c.min_sweep);
        Signals in;
        in.sync.assign(120, 0.0);
        in.sync[65] = 1.0;
        const Rendered r = render(osc, 120, in);
        for (std::size_t k = 65; k < c.first_sweep_sample; ++k)
            EXPECT_EQ(r.audio[k], -1.0) << k;
        const double inc = Pi / c.min_sweep;
        EXPECT_EQ(r.audio[c.first_sweep_sample], morvane_math::cos(Pi + inc * 0.5));
    }
}

TEST(HardSyncFlat, BangInAHighFlatBlocksLaterTriggersUntilTheFlatEnds) {
    // 220.5 Hz, clip 0.5: rising sweep of 50 samples, high flat to 100. Trigger at 63.
    for (bool bang : {false, true}) {
        SCOPED_TRACE(bang);
        Morvane osc = make_osc(220.5, 0.5);
        const Rendered head = render(osc, 56);
        EXPECT_TRUE(pulse_indices(head.sync).empty());
        if (bang)
            osc.hardsync_now(0);
        Signals in;
        in.sync.assign(100, 0.0);
        in.sync[63 - 56] = 1.0;
        const Rendered r = render(osc, 100, in, {100});
        EXPECT_EQ(pulse_indices(r.sync).front() + 56, bang ? 100u : 84u);
    }
}

TEST(CatchUp, NeedsMoreThanTwiceTheFrequencyAtClipZero) {
    // A 0.5 Hz cosine sweeps at Pi / 44100 per sample, which 1 Hz only equals.
    struct Case {
        double new_freq;
        bool bends;
    } const cases[] = {{1.0, false}, {1.01, true}, {100.0, true}, {0.0, false}, {-3.0, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.new_freq);
        Morvane osc = make_osc(0.5);
        render(osc, 64);
        osc.freq = c.new_freq;
        render(osc, 64);
        EXPECT_EQ(osc.bend_step != 0.0, c.bends);
    }
}

TEST(CatchUp, BendsARisingSweepTowardsTheNewFrequency) {
    Morvane osc = make_osc(0.5);
    render(osc, 64);
    osc.freq = 100.0;
    // The catch-up runs before the first sample of the next vector.
    osc.generate(nullptr, 0);
    EXPECT_EQ(osc.bend_step, osc.LF_Bend_Step);
    EXPECT_EQ(osc.bend_angle, osc.LF_Bend_Step);
    EXPECT_EQ(osc.bend_depth, Pi * 100 / 44100 - Pi / 44100);
    const Rendered r = render(osc, 44100);
    const auto pulses = pulse_indices(r.sync);
    ASSERT_GE(pulses.size(), 3u);
    const double reached = static_cast<double>(pulses[0]) / 44100.0;
    EXPECT_GT(reached, 0.12);
    EXPECT_LT(reached, 0.16);
    EXPECT_EQ(pulses[2] - pulses[1], 441u);
}

TEST(CatchUp, EndsALongHighFlatAtOnce) {
    // 0.5 Hz, clip 0.9: rising sweep of 4410 samples, then the high flat up to 44100.
    Morvane osc = make_osc(0.5, 0.9);
    render(osc, 5000);
    ASSERT_GE(osc.phase, osc.sweep_end);
    osc.freq = 100.0;
    const Rendered r = render(osc, 64);
    EXPECT_EQ(r.sync[0], 1.0);
    EXPECT_EQ(r.audio[0], 1.0); // the falling sweep starts at cos(0), no overshoot
    EXPECT_EQ(osc.wavelength, 441.0);
}

TEST(CatchUp, EndsALongFlatWhateverItsSweepRate) {
    // Left at the default frequency with clip 1: a 10-sample rising sweep, then a high flat of
    // 2.2e8 samples. Raising to 441 Hz ends it at the next vector; 441 Hz is more than twice
    // the segment's frequency, though not faster than its sweep. A raise that does not double
    // the frequency leaves the flat alone.
    struct Case {
        double start_freq, new_freq;
        bool ends;
    } const cases[] = {{0.0001, 441.0, true}, {0.5, 0.9, false}, {0.5, 1.1, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.new_freq);
        Morvane osc = make_osc(c.start_freq, 1.0);
        render(osc, 64);
        ASSERT_GE(osc.phase, osc.sweep_end);
        osc.freq = c.new_freq;
        const Rendered r = render(osc, 64);
        EXPECT_EQ(r.sync[0] == 1.0, c.ends);
    }
}

TEST(CatchUp, NotWithLessThanHalfASecondLeft) {
    Morvane osc = make_osc(0.5); // rising sweep of 44100 samples
    render(osc, 30000);
    osc.freq = 100.0;
    render(osc, 64);
    EXPECT_EQ(osc.bend_step, 0.0);
    EXPECT_EQ(osc.bend_angle, 0.0);
}

TEST(CatchUp, CompletedBendIsCommittedAndSlowedBack) {
    Morvane osc = make_osc(0.01);
    render(osc, 64);
    const double first_inc = osc.phase_inc;
    osc.freq = 1.0;
    bool first_complete = false, second_started = false, second_completed = false;
    double first_depth = 0.0;
    for (int v = 0; v < 5000; ++v) {
        const Rendered r = render(osc, 64, Signals{}, {64});
        if (!pulse_indices(r.sync).empty())
            break;
        if (v == 0)
            first_depth = osc.bend_depth;
        if (!first_complete && osc.bend_step == 0.0 && osc.bend_angle == Pi) {
            first_complete = true;
            continue;
        }
        if (first_complete && !second_started) {
            second_started = true;
            EXPECT_EQ(osc.phase_inc, first_inc + 2 * first_depth);
            EXPECT_LT(osc.bend_depth, 0.0);
            EXPECT_EQ(osc.bend_depth, Pi * 1.0 / 44100 - osc.phase_inc);
        } else if (second_started && osc.bend_step == 0.0) {
            second_completed = true;
        }
    }
    EXPECT_TRUE(first_complete);
    EXPECT_TRUE(second_started);
    EXPECT_FALSE(second_completed); // the sweep ends before the second ramp does
    EXPECT_EQ(osc.wavelength, 44100.0);
}

} // namespace
