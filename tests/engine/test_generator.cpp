// SPDX-License-Identifier: MIT
// Block generator: sample order, FM, segment boundaries, the 8-sample grid, sync input and
// output, block-size invariance and vector bounds.
#include "MorvaneMath.h"
#include "harness.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>

using namespace morvane_test;

namespace {

TEST(GeneratorBasics, FirstSampleStartsARisingSegmentAtMinusOne) {
    Morvane osc = make_osc(441.0);
    const Rendered r = render(osc, 3);
    EXPECT_EQ(r.audio[0], morvane_math::cos(Pi));
    EXPECT_EQ(r.audio[1], morvane_math::cos(Pi + Pi / 50));
    EXPECT_EQ(r.sync[0], 0.0);
}

TEST(GeneratorBasics, EmptyVectorWritesNothingButRunsTheCatchUp) {
    Morvane fresh = make_osc(441.0);
    fresh.generate(nullptr, 0);
    EXPECT_EQ(fresh.sweep_end, 0.0); // no segment started

    // In a long high flat at 0.5 Hz, a raise to 100 Hz ends the flat even in an empty vector.
    Morvane osc = make_osc(0.5, 0.9);
    render(osc, 5000);
    ASSERT_LT(osc.counter, osc.seg_end);
    const double frequency_signal[1] = {100.0}; // must not be read: the vector is empty
    osc.freq = 100.0;
    osc.freq_in = frequency_signal + 1;
    osc.generate(nullptr, 0);
    EXPECT_EQ(osc.counter, osc.seg_end);
}

// clip 0, skew 0 renders a cosine: at 441 Hz a wavelength of exactly 100 samples, and at 440 Hz
// a fractional one whose overshoot is carried from segment to segment.
TEST(GeneratorEquivalence, ClipZeroSkewZeroIsACosine) {
    for (double f : {441.0, 440.0, 1234.5, 27.5}) {
        SCOPED_TRACE(f);
        Morvane osc = make_osc(f);
        const std::size_t total = 44100 * 2;
        const Rendered r = render(osc, total);
        double worst = 0.0;
        for (std::size_t k = 0; k < total; ++k) {
            const double expected = std::cos(Pi + TwoPi * f * static_cast<double>(k) / 44100.0);
            worst = std::max(worst, std::fabs(r.audio[k] - expected));
        }
        EXPECT_LT(worst, 1e-9);
        // One pulse per cycle, the first at the falling segment half a cycle in (a sample
        // later when the rising sweep's phase lands an ulp short of its end).
        const auto pulses = pulse_indices(r.sync);
        EXPECT_NEAR(static_cast<double>(pulses.size()), 2 * f - 0.5, 1.0);
        const double half_cycle = std::ceil(44100.0 / f / 2);
        EXPECT_NEAR(static_cast<double>(pulses.front()), half_cycle + 0.5, 0.5);
    }
}

TEST(GeneratorFm, WorkedExample) {
    // phase_inc = Pi / 50, fm_max = 11.5.
    struct Case {
        double fm, phase_advance, counter_advance;
    } const cases[] = {
        {0.0, Pi / 50, 1.0}, {1.0, 2 * Pi / 50, 2.0}, {-1.0, Pi / 100, 0.5},
        {4.0, Pi / 4, 12.5}, {kInf, Pi / 4, 12.5},    {-kInf, 0.0, 0.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.fm);
        Morvane osc = make_osc(441.0);
        Signals in;
        in.fm = {c.fm};
        render(osc, 1, in);
        EXPECT_NEAR(osc.phase - Pi, c.phase_advance, 1e-15);
        EXPECT_NEAR(osc.counter, c.counter_advance, 1e-13);
    }
}

TEST(GeneratorFm, ZeroFmAndNoFmRenderTheSameBits) {
    Morvane plain = make_osc(300.0, 0.4, 0.2);
    Morvane zero_fm = make_osc(300.0, 0.4, 0.2);
    Signals zeros;
    zeros.fm.assign(20000, 0.0);
    const Rendered a = render(plain, 20000);
    const Rendered b = render(zero_fm, 20000, zeros);
    EXPECT_EQ(a.audio, b.audio);
    EXPECT_EQ(a.sync, b.sync);
}

TEST(GeneratorFm, IgnoredAtMaxPhaseIncAppliedJustBelow) {
    // Clip 1 makes every sweep last Min_Sweep samples: Pi / 4 at Min_Sweep 4.
    for (int min_sweep : {4, 5}) {
        SCOPED_TRACE(min_sweep);
        Morvane with_fm = make_osc(441.0, 1.0, 0.0, min_sweep);
        Morvane without = make_osc(441.0, 1.0, 0.0, min_sweep);
        Signals in;
        in.fm = {1.0, -1.0, 1.0};
        render(with_fm, 3, in);
        render(without, 3);
        if (min_sweep == 4) {
            EXPECT_EQ(with_fm.phase, without.phase);
            EXPECT_EQ(with_fm.counter, without.counter);
        } else {
            // fm_max = (Pi/4 - Pi/5) / (Pi/5) = 0.25 bounds the +1 octaves; -1 gives -0.5.
            EXPECT_NEAR(with_fm.counter, 3 + 0.25 - 0.5 + 0.25, 1e-12);
        }
    }
}

TEST(GeneratorFm, MinusInfinityHoldsTheOutput) {
    Morvane osc = make_osc(441.0);
    render(osc, 20);
    const double phase = osc.phase, counter = osc.counter;
    Signals in;
    in.fm.assign(4000, -kInf);
    const Rendered r = render(osc, 4000, in);
    EXPECT_NEAR(osc.phase, phase, 1e-12);
    EXPECT_NEAR(osc.counter, counter, 1e-12);
    for (double x : r.audio)
        EXPECT_NEAR(x, std::cos(phase), 1e-12);
}

TEST(GeneratorFm, StretchesFlatsWithTheCounter) {
    // One octave up during a whole render: the cycle is half as long in samples.
    Morvane osc = make_osc(220.5, 0.6, 0.0);
    Signals in;
    in.fm.assign(4000, 1.0);
    const Rendered r = render(osc, 4000, in);
    const auto pulses = pulse_indices(r.sync);
    ASSERT_GE(pulses.size(), 3u);
    EXPECT_EQ(pulses[2] - pulses[1], 100u);
}

TEST(GeneratorBoundaries, SweepThenFlatThenNextSegmentExactToTheSample) {
    // 441 Hz, clip 0.9: rising sweep 10 samples (0..9), high flat to 50, falling sweep 10
    // samples (50..59), low flat to 100.
    Morvane osc = make_osc(441.0, 0.9);
    // Whether the sweep's phase lands on its end or an ulp short of it decides whether the
    // sweep takes a tenth or an eleventh sample; the flats end on the counter exactly.
    const Rendered r = render(osc, 200);
    for (int k = 0; k < 10; ++k)
        EXPECT_NEAR(r.audio[static_cast<std::size_t>(k)], std::cos(Pi + k * (Pi / 10)), 1e-12);
    EXPECT_NEAR(r.audio[10], 1.0, 1e-12);
    for (int k = 11; k < 50; ++k)
        EXPECT_EQ(r.audio[static_cast<std::size_t>(k)], 1.0) << k;
    for (int k = 50; k < 60; ++k)
        EXPECT_NEAR(r.audio[static_cast<std::size_t>(k)], std::cos((k - 50) * (Pi / 10)), 1e-12);
    EXPECT_NEAR(r.audio[60], -1.0, 1e-12);
    for (int k = 61; k < 100; ++k)
        EXPECT_EQ(r.audio[static_cast<std::size_t>(k)], -1.0) << k;
    EXPECT_EQ(pulse_indices(r.sync), (std::vector<std::size_t>{50, 150}));
}

TEST(GeneratorSyncOutput, OnlySinglePulsesOrNothingWhenNull) {
    Morvane osc = make_osc(1000.0, 0.3, -0.4);
    const Rendered r = render(osc, 10000, Signals{}, {37});
    EXPECT_TRUE(outputs_valid(r));
    const auto pulses = pulse_indices(r.sync);
    EXPECT_NEAR(static_cast<double>(pulses.size()), 10000 / 44.1, 1.0);
    for (std::size_t k = 1; k < pulses.size(); ++k)
        EXPECT_GE(pulses[k] - pulses[k - 1], 44u);

    // Without a sync output the audio is the same.
    Morvane silent = make_osc(1000.0, 0.3, -0.4);
    const Rendered s = render(silent, 10000, Signals{}, {37}, false);
    EXPECT_EQ(s.audio, r.audio);
}

TEST(GeneratorSyncInput, TriggerThresholdIsOne) {
    struct Case {
        double sample;
        bool triggers;
    } const cases[] = {{1.0, true},   {kInf, true},   {7.0, true}, {0.9999999, false},
                       {kNaN, false}, {-kInf, false}, {0.0, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.sample);
        Morvane osc = make_osc(100.0); // a long sweep at phase_inc Pi / 220.5
        render(osc, 5);
        Signals in;
        in.sync = {c.sample};
        render(osc, 1, in);
        EXPECT_EQ(osc.bend_step != 0.0, c.triggers);
    }
}

TEST(GeneratorSyncInput, SweepTriggerTurnsFmOffUntilTheGrid) {
    // Trigger at sample 10: FM is off for samples 11..15, on again from 16. The counter after
    // each sample is read from renders of every prefix, all starting on the same grid.
    Morvane osc = make_osc(100.0);
    Signals in;
    in.fm.assign(24, 0.5);
    in.sync.assign(24, 0.0);
    in.sync[10] = 1.0;
    std::vector<double> counters;
    for (std::size_t k = 1; k <= 20; ++k) {
        Morvane step = osc;
        Signals part;
        part.fm.assign(in.fm.begin(), in.fm.begin() + static_cast<long>(k));
        part.sync.assign(in.sync.begin(), in.sync.begin() + static_cast<long>(k));
        render(step, k, part, {24});
        counters.push_back(step.counter);
    }
    const double m = morvane_math::exp2(0.5) - 1;
    for (std::size_t k = 1; k < 20; ++k) {
        const double advance = counters[k] - counters[k - 1];
        const std::size_t sample = k;
        if (sample > 10 && sample < 16)
            EXPECT_EQ(advance, 1.0) << sample;
        else
            EXPECT_NEAR(advance, 1.0 + m, 1e-12) << sample;
    }
}

TEST(GeneratorSyncInput, HighFlatTriggerNearTheEndStartsTheNextCycleAtOnce) {
    // 441 Hz, clip 0.9: high flat 10..49. A trigger at 39 (11 samples left) ends the flat.
    Morvane osc = make_osc(441.0, 0.9);
    Signals in;
    in.sync.assign(100, 0.0);
    in.sync[39] = 1.0;
    const Rendered r = render(osc, 100, in);
    EXPECT_EQ(pulse_indices(r.sync).front(), 40u);
    // The new cycle starts one sample into its sweep: overshoot 1.
    EXPECT_EQ(r.audio[40], morvane_math::cos(Pi / 10));
}

TEST(GeneratorBends, BendReachingPiIsHeldExactly) {
    Morvane osc = make_osc(100.0);
    render(osc, 3);
    osc.hardsync_now(0);
    const double step = osc.bend_step;
    ASSERT_GT(step, 0.0);
    for (int k = 0; k < 40 && osc.bend_step != 0.0; ++k)
        render(osc, 1);
    EXPECT_EQ(osc.bend_step, 0.0);
    EXPECT_EQ(osc.bend_angle, Pi);
}

// One long render equals the same render cut into vectors of other lengths, bit for bit.
TEST(GeneratorBlockSize, InvariantToVectorCuts) {
    const std::size_t total = 30000;
    std::mt19937 rng(7);
    std::uniform_real_distribution<double> u(0.0, 1.0);
    Signals in;
    for (std::size_t k = 0; k < total; ++k) {
        const double t = static_cast<double>(k) / static_cast<double>(total);
        in.freq.push_back(200.0 + 3000.0 * t);
        in.fm.push_back(std::sin(t * 40.0) * 1.5);
        in.clip.push_back(u(rng));
        in.skew.push_back(2.0 * u(rng) - 1.0);
    }
    const std::vector<std::vector<int>> cuts = {{1}, {3}, {8}, {13}, {64}, {1000}, {5, 1, 17, 64}};
    Morvane reference_osc = make_osc(0);
    const Rendered reference = render(reference_osc, total, in, {static_cast<int>(total)});
    for (const auto& cut : cuts) {
        SCOPED_TRACE(cut.front());
        Morvane osc = make_osc(0);
        const Rendered r = render(osc, total, in, cut);
        EXPECT_EQ(r.audio, reference.audio);
        EXPECT_EQ(r.sync, reference.sync);
    }
}

// A call of a million samples (any n an int holds is one call) renders what vectors of 64 do.
TEST(GeneratorBlockSize, OneCallOfAMillionSamples) {
    const std::size_t total = std::size_t{1} << 20;
    Signals in;
    for (std::size_t k = 0; k < total; ++k) {
        const double t = static_cast<double>(k) / static_cast<double>(total);
        in.freq.push_back(30.0 + 8000.0 * t * t);
        in.fm.push_back(std::sin(t * 900.0));
        in.clip.push_back(0.5 + 0.5 * std::sin(t * 77.0));
        in.sync.push_back(k % 9973 == 0 ? 1.0 : 0.0);
    }
    Morvane whole = make_osc(0, 0.0, 0.2);
    Morvane cut = whole;
    const Rendered one_call = render(whole, total, in, {static_cast<int>(total)});
    const Rendered vectors = render(cut, total, in, {64});
    EXPECT_EQ(one_call.audio, vectors.audio);
    EXPECT_EQ(one_call.sync, vectors.sync);
    EXPECT_GT(pulse_indices(one_call.sync).size(), 1000u);
}

// A sample_rate change between calls takes effect at the next segment (half cycle): the segment
// in progress ends as it was planned, in samples, and the cycles after it have the new rate's
// length; a frequency above half the new rate is bounded there.
TEST(GeneratorSampleRate, AChangeTakesEffectAtTheNextSegment) {
    struct Case {
        const char* what;
        double from, to, freq, clip;
        std::size_t before;    // samples rendered at the first rate
        std::size_t new_cycle; // samples per cycle at the second
    } const cases[] = {
        {"doubled, in a sweep", 44100.0, 88200.0, 441.0, 0.0, 130, 200},
        {"doubled, in a flat", 44100.0, 88200.0, 441.0, 0.8, 140, 200},
        {"halved, in a flat", 48000.0, 24000.0, 480.0, 0.6, 90, 50},
        {"halved below twice the frequency", 96000.0, 48000.0, 30000.0, 0.3, 1001, 2},
        {"from 44.1 to 48 kHz, a slow cycle", 44100.0, 48000.0, 4.8, 0.5, 7000, 10000},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Morvane changed = make_osc(c.freq, c.clip);
        changed.sample_rate = c.from;
        Morvane kept = changed;
        render(changed, c.before);
        render(kept, c.before);
        // The samples left in the segment (none where it ended with the last vector).
        const double left = changed.seg_end - changed.counter;
        const std::size_t rest = left > 0.0 ? static_cast<std::size_t>(std::ceil(left)) : 0;
        changed.sample_rate = c.to;
        const std::size_t after = rest + 4 * c.new_cycle + 64;
        const Rendered r = render(changed, after);
        const Rendered unchanged = render(kept, after);
        // The segment in progress: the same samples as without the change.
        EXPECT_TRUE(std::equal(r.audio.begin(), r.audio.begin() + static_cast<long>(rest),
                               unchanged.audio.begin()));
        EXPECT_TRUE(std::equal(r.sync.begin(), r.sync.begin() + static_cast<long>(rest),
                               unchanged.sync.begin()));
        // From the next segment on: the new rate's cycles, at the bounded frequency.
        const double bounded = std::min(c.freq, c.to / 2);
        EXPECT_EQ(changed.freq, bounded);
        EXPECT_EQ(changed.wavelength, c.to / bounded);
        std::vector<std::size_t> at;
        for (std::size_t k : pulse_indices(r.sync))
            if (k >= rest)
                at.push_back(k);
        ASSERT_GE(at.size(), 3u);
        for (std::size_t k = 1; k < at.size(); ++k)
            EXPECT_EQ(at[k] - at[k - 1], c.new_cycle) << "cycle " << k << " after the change";
    }
}

// Vectors of 0 to 17 samples inside larger buffers: nothing at or past n is written, and the
// inputs past n (which would change the result) are never read.
TEST(GeneratorBounds, NothingPastTheVector) {
    const double guard = -777.0;
    for (int n = 0; n <= 17; ++n) {
        SCOPED_TRACE(n);
        const std::size_t size = static_cast<std::size_t>(n) + 8;
        Morvane osc = make_osc(5000.0, 0.2, 0.1);
        Morvane twin = osc;
        for (int round = 0; round < 20; ++round) {
            std::vector<double> freq(size, 5000.0), fm(size, 0.25), clip(size, 0.2),
                skew(size, 0.1), sync(size, 0.0);
            for (std::size_t k = static_cast<std::size_t>(n); k < size; ++k) {
                freq[k] = 20.0;
                fm[k] = 8.0;
                clip[k] = 1.0;
                skew[k] = -1.0;
                sync[k] = 1.0;
            }
            std::vector<double> out(size, guard), sync_out(size, guard);
            osc.freq_in = freq.data();
            osc.fm_in = fm.data();
            osc.clip_in = clip.data();
            osc.skew_in = skew.data();
            osc.sync_in = sync.data();
            osc.sync_out = sync_out.data();
            osc.generate(out.data(), n);
            for (std::size_t k = static_cast<std::size_t>(n); k < size; ++k) {
                EXPECT_EQ(out[k], guard);
                EXPECT_EQ(sync_out[k], guard);
            }
            for (int k = 0; k < n; ++k)
                EXPECT_NE(out[static_cast<std::size_t>(k)], guard);

            // The same vector in exactly sized buffers renders the same samples.
            if (n > 0) {
                const auto prefix = [n](const std::vector<double>& v) {
                    std::vector<double> head(static_cast<std::size_t>(n));
                    for (std::size_t k = 0; k < head.size(); ++k)
                        head[k] = v[k];
                    return head;
                };
                Signals in;
                in.freq = prefix(freq);
                in.fm = prefix(fm);
                in.clip = prefix(clip);
                in.skew = prefix(skew);
                in.sync = prefix(sync);
                const Rendered r = render(twin, static_cast<std::size_t>(n), in, {n});
                EXPECT_TRUE(std::equal(r.audio.begin(), r.audio.end(), out.begin()));
            }
        }
    }
}

TEST(GeneratorProgress, FinishedWholeCycleSegmentIsPlannedAgain) {
    // A rising segment left with an overshoot of 2, then sample_rate / 2: the whole-cycle
    // segment comes out already finished and is planned again at the same frame.
    // This happens at frame 0, a multiple of 8, where a debug build checks that a pass wrote.
    {
        Morvane osc = make_osc(22050.0);
        osc.sweep_end = TwoPi;
        osc.phase = TwoPi;
        osc.counter = 57.0;
        osc.seg_end = 50.0;
        std::vector<double> out(8, 9.0), pulses(8, 9.0);
        osc.sync_out = pulses.data();
        osc.generate(out.data(), 8);
        EXPECT_EQ(out[0], 1.0);  // cos(0)
        EXPECT_EQ(out[1], -1.0); // cos(Pi)
        EXPECT_EQ(pulses[0], 1.0);
        EXPECT_EQ(pulses[1], 0.0);
        EXPECT_EQ(pulses[2], 1.0);
    }
}

} // namespace
