// SPDX-License-Identifier: MIT
// Segment planner: shapes of the rising, falling and whole-cycle segments, the carried
// overshoot, and the bounding of frequency, clip and skew.
#include "harness.h"

#include <gtest/gtest.h>

#include <string>

using namespace morvane_test;

namespace {

// Puts the engine at the end of a finished segment of the given kind.
void finish_segment(Morvane& osc, double sweep_end, double counter, double seg_end) {
    osc.sweep_end = sweep_end;
    osc.phase = sweep_end;
    osc.counter = counter;
    osc.seg_end = seg_end;
}

struct ShapeCase {
    double clip, skew;
    double midpoint, rise_length, fall_length;
    double stored_clip, stored_skew;
};

std::string shape_name(const ::testing::TestParamInfo<ShapeCase>& param) {
    static const char* const names[] = {"Cosine",   "Square",   "FastRise",
                                        "FastFall", "HalfHalf", "OutOfRange"};
    return names[param.index];
}

class PlannerShapes : public ::testing::TestWithParam<ShapeCase> {};

// 44100 samples per second, Min_Sweep 10, 441 Hz: a wavelength of 100 samples.
TEST_P(PlannerShapes, RisingThenFallingSegment) {
    const ShapeCase c = GetParam();
    Morvane osc = make_osc(441.0, c.clip, c.skew);
    double pulses[2] = {0.0, 0.0};
    osc.sync_out = pulses;

    osc.init_segment(0); // first segment after construction: rising
    EXPECT_EQ(osc.wavelength, 100.0);
    EXPECT_EQ(osc.counter, 0.0);
    EXPECT_EQ(osc.phase, Pi);
    EXPECT_EQ(osc.phase_inc, Pi / c.rise_length);
    EXPECT_EQ(osc.seg_end, c.midpoint);
    EXPECT_EQ(osc.sweep_end, TwoPi);
    EXPECT_EQ(osc.clip, c.stored_clip);
    EXPECT_EQ(osc.skew, c.stored_skew);
    EXPECT_EQ(pulses[0], 0.0);

    finish_segment(osc, TwoPi, c.midpoint, c.midpoint);
    osc.init_segment(1); // falling: a new cycle
    EXPECT_EQ(osc.counter, c.midpoint);
    EXPECT_EQ(osc.phase, 0.0);
    EXPECT_EQ(osc.phase_inc, Pi / c.fall_length);
    EXPECT_EQ(osc.seg_end, 100.0);
    EXPECT_EQ(osc.sweep_end, Pi);
    EXPECT_EQ(pulses[1], 1.0);
}

INSTANTIATE_TEST_SUITE_P(WorkedExamples, PlannerShapes,
                         ::testing::Values(ShapeCase{0, 0, 50, 50, 50, 0, 0},   // cosine
                                           ShapeCase{1, 0, 50, 10, 10, 1, 0},   // square
                                           ShapeCase{0, -1, 10, 10, 90, 0, -1}, // fast rise
                                           ShapeCase{0, 1, 90, 90, 10, 0, 1},   // fast fall
                                           ShapeCase{0.5, 0.5, 75, 37.5, 12.5, 0.5, 0.5},
                                           ShapeCase{2, -3, 10, 10, 10, 1, -1}), // bounded
                         shape_name);

struct OvershootCase {
    const char* name;
    double sweep_end_before, counter_before, seg_end_before;
    double counter_after, phase_after;
};

TEST(PlannerOvershoot, CarriedAndLimitedToTwoSamples) {
    const double inc = Pi / 50;
    const OvershootCase cases[] = {
        {"rising ends half a sample late", TwoPi, 50.5, 50, 50.5, inc * 0.5},
        {"FM pushed the counter 7 past", TwoPi, 57, 50, 52, inc * 2},
        {"falling ends a quarter late", Pi, 100.25, 100, 0.25, Pi + inc * 0.25},
        {"counter exactly at the end", Pi, 100, 100, 0, Pi + inc * 0},
    };
    for (const OvershootCase& c : cases) {
        SCOPED_TRACE(c.name);
        Morvane osc = make_osc(441.0);
        finish_segment(osc, c.sweep_end_before, c.counter_before, c.seg_end_before);
        osc.init_segment(0);
        EXPECT_EQ(osc.counter, c.counter_after);
        EXPECT_EQ(osc.phase, c.phase_after);
    }
}

TEST(PlannerWholeCycle, ThresholdIsTwiceMinSweep) {
    Morvane at_threshold = make_osc(441.0, 0, 0, 50); // wavelength 100 == 2 * 50
    at_threshold.init_segment(0);
    EXPECT_EQ(at_threshold.phase_inc, TwoPi / 100);
    EXPECT_EQ(at_threshold.seg_end, 100.0);

    Morvane above = make_osc(441.0, 0, 0, 49);
    above.init_segment(0);
    EXPECT_EQ(above.phase_inc, Pi / 50);
    EXPECT_EQ(above.seg_end, 50.0);
}

TEST(PlannerWholeCycle, StartOrMiddleOfTheCycle) {
    struct Case {
        double sweep_end_before;
        double counter, phase, pulse;
    } const cases[] = {
        {TwoPi, 0.0, 0.0, 1.0},     // after a rising segment: a cycle starts
        {0.0, 0.5 * 73.5, Pi, 0.0}, // first segment: from the middle
        {Pi, 0.5 * 73.5, Pi, 0.0},  // after a falling segment: from the middle
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.sweep_end_before);
        Morvane osc = make_osc(600.0, 0.7, 0.3, 50);
        finish_segment(osc, c.sweep_end_before, 0.0, 0.0);
        double pulse = 0.0;
        osc.sync_out = &pulse;
        osc.init_segment(0);
        EXPECT_EQ(osc.wavelength, 73.5);
        EXPECT_EQ(osc.phase_inc, TwoPi / 73.5);
        EXPECT_EQ(osc.counter, c.counter);
        EXPECT_EQ(osc.phase, c.phase);
        EXPECT_EQ(osc.seg_end, 73.5);
        EXPECT_EQ(osc.sweep_end, TwoPi);
        EXPECT_EQ(pulse, c.pulse);
        EXPECT_EQ(osc.clip, 0.7); // whole-cycle segments leave clip and skew alone
        EXPECT_EQ(osc.skew, 0.3);
    }
}

TEST(PlannerBounds, FrequencyIsBoundedAndStored) {
    struct Case {
        double freq, stored, wavelength, phase_inc;
    } const cases[] = {
        {0.0, 0.0001, 44100 / 0.0001, Pi / (44100 / 0.0001 * 0.5)},
        {-50.0, 0.0001, 44100 / 0.0001, Pi / (44100 / 0.0001 * 0.5)},
        {44100.0, 22050.0, 2.0, Pi}, // whole-cycle at sample_rate / 2
        {1e9, 22050.0, 2.0, Pi},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.freq);
        Morvane osc = make_osc(c.freq);
        osc.init_segment(0);
        EXPECT_EQ(osc.freq, c.stored);
        EXPECT_EQ(osc.wavelength, c.wavelength);
        EXPECT_EQ(osc.phase_inc, c.phase_inc);
    }
}

TEST(PlannerBounds, DefaultFrequencyIsMinFreq) {
    Morvane osc;
    osc.init_segment(0);
    EXPECT_EQ(osc.freq, osc.Min_Freq);
    EXPECT_EQ(osc.wavelength, 44100.0 / 0.0001);
    EXPECT_EQ(osc.seg_end, osc.wavelength * 0.5);
    EXPECT_EQ(osc.phase_inc, Pi / (osc.wavelength * 0.5));
}

TEST(PlannerBounds, SignalsAreSampledAtTheSegmentStartAndStoredBack) {
    Morvane osc = make_osc(100.0, 0.0, 0.0, 50);
    const double freq[3] = {0, 0, 900.0}; // wavelength 49: whole-cycle
    const double clip[3] = {0, 0, 7.0};   // out of range, ignored by a whole-cycle segment
    const double skew[3] = {0, 0, -4.0};
    osc.freq_in = freq;
    osc.clip_in = clip;
    osc.skew_in = skew;
    osc.init_segment(2);
    EXPECT_EQ(osc.freq, 900.0);
    EXPECT_EQ(osc.clip, 0.0);
    EXPECT_EQ(osc.skew, 0.0);

    // The next segment at a low frequency bounds and stores the shape signals.
    const double low[3] = {0, 0, 50.0};
    osc.freq_in = low;
    finish_segment(osc, TwoPi, osc.seg_end, osc.seg_end);
    osc.init_segment(2);
    EXPECT_EQ(osc.freq, 50.0);
    EXPECT_EQ(osc.clip, 1.0);
    EXPECT_EQ(osc.skew, -1.0);

    // Without the frequency signal the engine goes on at the last bounded signal value.
    osc.freq_in = nullptr;
    finish_segment(osc, Pi, osc.seg_end, osc.seg_end);
    osc.init_segment(0);
    EXPECT_EQ(osc.wavelength, 44100.0 / 50.0);
}

TEST(PlannerBounds, NoSyncOutputMeansNoPulse) {
    Morvane osc = make_osc(441.0);
    finish_segment(osc, TwoPi, 50, 50);
    osc.init_segment(0); // sync_out is null: planned as usual
    EXPECT_EQ(osc.sweep_end, Pi);
    EXPECT_EQ(osc.counter, 50.0);
}

#ifndef NDEBUG
// Debug builds stop on a broken invariant and report the failing expression.
TEST(PlannerInvariantsDeathTest, DebugBuildsReportTheExpression) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    struct Case {
        const char* expression;
        double sample_rate, sweep_end, counter, seg_end;
    } const cases[] = {
        {"counter >= seg_end", 44100, 0, 0, 5},
        {"endsweep >= Min_Sweep && endsweep <= midpoint", kNaN, 0, 0, 0},
        {"sweep_end == TwoPi", 44100, 5.0, 0, 0},
        {"wavelength >= midpoint \\+ Min_Sweep", kNaN, TwoPi, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.expression);
        Morvane osc = make_osc(441.0);
        osc.sample_rate = c.sample_rate;
        osc.sweep_end = c.sweep_end;
        osc.phase = c.sweep_end;
        osc.counter = c.counter;
        osc.seg_end = c.seg_end;
        EXPECT_DEATH(osc.init_segment(0), c.expression);
    }
}
#endif

} // namespace
