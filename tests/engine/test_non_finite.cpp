// SPDX-License-Identifier: MIT
// Bad values on every input, scalar and signal: generate() always returns, every output is
// valid, and the oscillator returns to its normal cycle once the inputs are good again.
#include "harness.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <string>

using namespace morvane_test;

namespace {

enum class Input { freq, fm, clip, skew, sync };
enum class Mode { scalar, constant_signal, spikes };

const char* name(Input in) {
    switch (in) {
    case Input::freq:
        return "freq";
    case Input::fm:
        return "fm";
    case Input::clip:
        return "clip";
    case Input::skew:
        return "skew";
    case Input::sync:
        return "sync";
    }
    return "?";
}

const char* name(Mode m) {
    switch (m) {
    case Mode::scalar:
        return "scalar";
    case Mode::constant_signal:
        return "constant signal";
    case Mode::spikes:
        return "spikes";
    }
    return "?";
}

const double kBadValues[] = {kNaN,         kInf,        -kInf, 1e308, -1e308,
                             DBL_TRUE_MIN, DBL_MIN / 4, 0.0,   -0.0};

// The normal setting the oscillator returns to: 441 Hz, clip 0.3, skew 0.2 (100-sample cycle).
constexpr double kFreq = 441.0, kClip = 0.3, kSkew = 0.2;

// Signals holding the normal setting, with `bad` applied to one input.
Signals signals_with(Input input, Mode mode, double bad, std::size_t total) {
    Signals s;
    s.freq.assign(total, kFreq);
    s.clip.assign(total, kClip);
    s.skew.assign(total, kSkew);
    s.fm.assign(total, 0.0);
    s.sync.assign(total, 0.0);
    std::vector<double>* target = nullptr;
    switch (input) {
    case Input::freq:
        target = &s.freq;
        break;
    case Input::fm:
        target = &s.fm;
        break;
    case Input::clip:
        target = &s.clip;
        break;
    case Input::skew:
        target = &s.skew;
        break;
    case Input::sync:
        target = &s.sync;
        break;
    }
    for (std::size_t k = 0; k < total; ++k)
        if (mode == Mode::constant_signal || k % 37 == 5)
            (*target)[k] = bad;
    return s;
}

// Checks the cycle after recovery: pulses exactly 100 samples apart, the output swinging over
// the whole range.
void expect_normal_cycle(const Rendered& r) {
    EXPECT_TRUE(outputs_valid(r));
    const auto pulses = pulse_indices(r.sync);
    ASSERT_GE(pulses.size(), 5u);
    for (std::size_t k = 1; k < pulses.size(); ++k)
        EXPECT_EQ(pulses[k] - pulses[k - 1], 100u);
    EXPECT_EQ(*std::min_element(r.audio.begin(), r.audio.end()), -1.0);
    EXPECT_EQ(*std::max_element(r.audio.begin(), r.audio.end()), 1.0);
}

TEST(NonFiniteInputs, EveryBadValueOnEveryInput) {
    const Input inputs[] = {Input::freq, Input::fm, Input::clip, Input::skew, Input::sync};
    for (Input input : inputs) {
        for (Mode mode : {Mode::scalar, Mode::constant_signal, Mode::spikes}) {
            const bool has_scalar =
                input == Input::freq || input == Input::clip || input == Input::skew;
            if (mode == Mode::scalar && !has_scalar)
                continue;
            for (double bad : kBadValues) {
                SCOPED_TRACE(std::string(name(input)) + ", " + name(mode) + ", " +
                             std::to_string(bad));
                Morvane osc = make_osc(kFreq, kClip, kSkew);
                render(osc, 2000);

                const std::size_t bad_length = 20000;
                Rendered during;
                if (mode == Mode::scalar) {
                    double* field = input == Input::freq   ? &osc.freq
                                    : input == Input::clip ? &osc.clip
                                                           : &osc.skew;
                    *field = bad;
                    during = render(osc, bad_length, Signals{}, {64, 7, 128});
                } else {
                    during = render(osc, bad_length, signals_with(input, mode, bad, bad_length),
                                    {64, 7, 128});
                }
                EXPECT_TRUE(outputs_valid(during));
                for (int k = 0; k < 5; ++k) {
                    osc.hardsync_now(0); // bangs in the bad state change nothing of the above
                    EXPECT_TRUE(outputs_valid(render(osc, 333)));
                }

                osc.freq = kFreq;
                osc.clip = kClip;
                osc.skew = kSkew;
                const Rendered settle = render(osc, 44100);
                EXPECT_TRUE(outputs_valid(settle));
                expect_normal_cycle(render(osc, 1000));
            }
        }
    }
}

TEST(NonFiniteState, NaNInTheStateRestartsAtAFreshSegment) {
    struct Case {
        const char* field;
        double Morvane::*member;
    } const cases[] = {
        {"phase", &Morvane::phase},           {"phase_inc", &Morvane::phase_inc},
        {"counter", &Morvane::counter},       {"seg_end", &Morvane::seg_end},
        {"sweep_end", &Morvane::sweep_end},   {"wavelength", &Morvane::wavelength},
        {"bend_angle", &Morvane::bend_angle}, {"bend_step", &Morvane::bend_step},
        {"bend_depth", &Morvane::bend_depth},
    };
    for (const Case& c : cases) {
        for (int at : {37, 75}) { // in a sweep, in a flat
            SCOPED_TRACE(std::string(c.field) + " at " + std::to_string(at));
            Morvane osc = make_osc(kFreq, kClip, kSkew);
            render(osc, static_cast<std::size_t>(at));
            osc.*c.member = kNaN;
            EXPECT_TRUE(outputs_valid(render(osc, 44100, Signals{}, {64, 3})));
            expect_normal_cycle(render(osc, 1000));
        }
    }
}

TEST(NonFiniteInputs, FiniteSubstitutesKeepTheLastGoodValue) {
    // A NaN frequency signal keeps the previous segment's frequency.
    Morvane osc = make_osc(kFreq, kClip, kSkew);
    Signals good = signals_with(Input::freq, Mode::spikes, kFreq, 3000);
    good.freq.assign(3000, 882.0);
    render(osc, 3000, good);
    Signals bad = signals_with(Input::freq, Mode::constant_signal, kNaN, 3000);
    const Rendered r = render(osc, 3000, bad);
    EXPECT_EQ(osc.freq, 882.0);
    const auto pulses = pulse_indices(r.sync);
    ASSERT_GE(pulses.size(), 3u);
    EXPECT_EQ(pulses[2] - pulses[1], 50u);
}

} // namespace

#ifdef NDEBUG
namespace {

// A sample rate or Min_Sweep outside its range is the embedder's error (debug builds stop on
// the broken invariants), but a release build still returns every vector with valid output.
TEST(InvalidConfiguration, OutputStaysValid) {
    const double rates[] = {0.0, -44100.0, kNaN, kInf, 1e-300, 1e300, 1.0};
    const int min_sweeps[] = {10, 0, -3, 1, 2, 3, 1000000};
    for (double rate : rates) {
        for (int min_sweep : min_sweeps) {
            SCOPED_TRACE(std::to_string(rate) + ", Min_Sweep " + std::to_string(min_sweep));
            Morvane osc = make_osc(441.0, 0.3, -1.0, min_sweep);
            osc.sample_rate = rate;
            for (int k = 0; k < 10; ++k) {
                osc.hardsync_now(0);
                EXPECT_TRUE(outputs_valid(render(osc, 2000, Signals{}, {512, 3})));
            }
        }
    }
}

} // namespace
#endif
