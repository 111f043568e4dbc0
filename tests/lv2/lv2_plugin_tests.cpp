// SPDX-License-Identifier: MIT
// The LV2 bundle in a host: each plug-in loaded through lilv from the built bundle, its ports
// connected by the symbols its data names, and its output compared bit for bit with the engine
// (the oscillator) or the MonoSynth (the instrument) driven directly under the plug-in's rules:
// CV ports connected or not, controls, block sizes 1 to 4096 and past it, changing from run to
// run, 44.1 to 192 kHz, MIDI sequences, Min_Sweep at activation, state and presets.
#include "Lv2TestHost.h"
#include "MonoSynth.h"
#include "OscillatorReference.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <set>
#include <string>
#include <vector>

namespace {

using lv2_test::Lv2Instance;
using lv2_test::Lv2World;
using lv2_test::OscillatorReference;
using lv2_test::OscillatorRun;

// The URIs have to match the built bundle's data exactly, since they are how a plug-in is found
// and loaded. TheBundleHoldsBothPlugins checks that these two are the only ones there.
const char* const Oscillator_Uri = "urn:morvane:oscillator";
const char* const Instrument_Uri = "urn:morvane:instrument";
// compare_instrument cuts the reference synth's run at multiples of this length, so a run of 5000
// becomes vectors of 4096 and 904. If the cuts fell elsewhere, the reference would no longer
// follow the plug-in's rule for long runs.
constexpr int Plugin_Vector = 4096; // the plug-ins' longest generate() call

// An unset variable and one set to nothing both come back as an empty string, which SetUp turns
// into a skip instead of a failure.
std::string bundle_dir() {
    const char* dir = std::getenv("MORVANE_LV2_BUNDLE");
    return dir != nullptr ? dir : "";
}

// One lilv world serves all the tests. It is built at the first call, which comes from a test body
// and so after SetUp has found a bundle path; the path is read that one time only.
Lv2World& world() {
    static Lv2World w(bundle_dir());
    return w;
}

class Lv2Bundle : public ::testing::Test {
protected:
    // A skip in SetUp keeps the test's body from running, so without a bundle no test reaches
    // world().
    void SetUp() override {
        if (bundle_dir().empty())
            GTEST_SKIP() << "MORVANE_LV2_BUNDLE is not set";
    }
};

// Bits of two float vectors equal; the first difference named.
::testing::AssertionResult same_bits(const float* a, const float* b, int n, const char* what) {
    // The bytes are compared and not the values: 0.0 and -0.0 count as different, while two NaNs
    // with the same bits count as equal, which == would have the other way round. With n of 0 the
    // result is success.
    for (int i = 0; i < n; ++i)
        if (std::memcmp(&a[i], &b[i], sizeof(float)) != 0)
            return ::testing::AssertionFailure()
                   << what << " differs first at sample " << i << ": " << a[i] << " vs " << b[i];
    return ::testing::AssertionSuccess();
}

// Run lengths cycled through a render.
struct Schedule {
    const char* name;
    // Run r takes blocks[r % size], and the render's last run is cut to the frames left. 12000
    // frames in blocks of 5000 make runs of 5000, 5000 and 2000. No block may be longer than
    // Lv2Instance::Max_Frames, the size of the output buffers.
    std::vector<int> blocks;
};
// Some tests pick an entry by its index: Schedules[4] is the changing one and Schedules[1] the
// runs of 64, so a new entry belongs at the end. One cycle of the changing schedule is 5483
// frames; a render of 12000 goes through it twice and stops in the fifth run of the third, cut
// from 4096 to 662.
const Schedule Schedules[] = {
    {"1", {1}},
    {"64", {64}},
    {"4096", {4096}},
    {"5000, past the plug-ins' vector", {5000}},
    {"changing", {1, 7, 64, 300, 4096, 13, 2, 1000}},
};
const double Rates[] = {44100.0, 48000.0, 96000.0, 192000.0};

// ---------------------------------------------------------------------------------------------
// The oscillator
// ---------------------------------------------------------------------------------------------

const char* const Cv_Symbols[5] = {"freq_cv", "fm_cv", "clip_cv", "skew_cv", "sync_cv"};

// The CV inputs' signals over a whole render (with a NaN and an infinity in the frequency).
std::vector<float> cv_signal(int k, int frames) {
    // Each signal is made for the whole render at once and depends on the absolute frame alone, so
    // every block schedule is fed the same input.
    std::vector<float> s(static_cast<std::size_t>(frames));
    for (int i = 0; i < frames; ++i) {
        const double t = i;
        double v = 0.0;
        switch (k) {
        case 0:
            v = 300.0 + 200.0 * std::sin(t / 1500.0);
            break;
        case 1:
            v = 0.7 * std::sin(t / 400.0);
            break;
        case 2:
            v = 0.5 + 0.5 * std::sin(t / 900.0);
            break;
        case 3:
            v = 0.9 * std::sin(t / 1300.0);
            break;
        case 4:
            // High for three samples, zero up to sample 899, then -0.5 up to 1776: one rise in
            // each 1777 samples. That period is no multiple of a block length, so the rises land
            // at changing places within the runs.
            v = i % 1777 < 3 ? 1.0 : i % 1777 < 900 ? 0.0 : -0.5;
            break;
        }
        s[static_cast<std::size_t>(i)] = static_cast<float>(v);
    }
    // The length check keeps both writes inside the vector, and leaves renders of 9000 frames or
    // fewer with a finite frequency signal. The oscillator comparisons render 12000 and 16000
    // frames, so they do meet both values.
    if (k == 0 && frames > 9000) {
        s[5000] = std::nanf("");
        s[8000] = INFINITY;
    }
    return s;
}

// The controls of run r (changing every few runs; sync turned on and off).
OscillatorRun controls_of_run(int r) {
    OscillatorRun c;
    // Division and remainder go from left to right, before the sum: r / 3 % 4 steps through 0 to
    // 3, holding each for three runs, which gives 110, 220, 330 and 440. Run 7 has 7 / 3 = 2 and
    // so 330. The other controls change on periods of their own, so the combinations vary from run
    // to run.
    c.freq = 110.0f * static_cast<float>(1 + r / 3 % 4);
    c.fm = r / 5 % 3 == 1 ? 0.5f : 0.0f;
    c.clip = 0.25f * static_cast<float>(r / 4 % 5);
    c.skew = r / 6 % 2 == 0 ? -0.3f : 0.6f;
    // On in runs 3 and 4, 10 and 11, and so on. The second run of each pair shows that a control
    // still held on is not taken for a new rise.
    c.sync = r % 7 == 3 || r % 7 == 4 ? 1.0f : 0.0f; // held on for two runs: one rise
    return c;
}

struct OscillatorCase {
    const char* name;
    // The bit numbers follow the order of Cv_Symbols: 0x11 sets bits 0 and 4, which are freq_cv
    // and sync_cv. Reordering that array would change what these masks and the numbers given to
    // cv_signal mean.
    unsigned connected; // bit k: Cv_Symbols[k] connected
};
const OscillatorCase Oscillator_Cases[] = {
    {"no CV connected", 0x00}, {"every CV connected", 0x1f},    {"frequency CV alone", 0x01},
    {"FM CV alone", 0x02},     {"clip CV alone", 0x04},         {"skew CV alone", 0x08},
    {"sync CV alone", 0x10},   {"frequency and sync CV", 0x11},
};

// Renders frames samples of the plug-in and of the reference, run by run, and compares them.
void compare_oscillator(double rate, const Schedule& schedule, unsigned connected, int frames) {
    SCOPED_TRACE(std::string("rate ") + std::to_string(rate) + ", blocks " + schedule.name);
    Lv2Instance plugin(world(), Oscillator_Uri, rate);
    // A fatal assertion in a helper leaves the helper only. The calling test goes on to its next
    // rate, schedule or case, and the traces tell which one failed.
    ASSERT_TRUE(plugin.instantiated());
    std::vector<float> signals[5];
    for (int k = 0; k < 5; ++k) {
        signals[k] = cv_signal(k, frames);
        // All five ports are set one way or the other before activation, and the choice stays for
        // the whole render.
        plugin.connect_cv(Cv_Symbols[k], (connected >> k & 1u) != 0);
    }
    plugin.activate();
    // The second argument is Min_Sweep. The plug-in's min_sweep port is not set here, so the
    // comparison rests on its default taking effect as 10 too.
    OscillatorReference reference(rate, 10);
    std::vector<float> out(Lv2Instance::Max_Frames), pulses(Lv2Instance::Max_Frames);
    int at = 0;
    for (int r = 0; at < frames; ++r) {
        int n = schedule.blocks[static_cast<std::size_t>(r) % schedule.blocks.size()];
        // Cuts the last run to the frames left, so that the signals are not read past their end.
        n = n < frames - at ? n : frames - at;
        OscillatorRun in = controls_of_run(r);
        for (int k = 0; k < 5; ++k) {
            // The reference reads straight from the long signal at offset at, while the plug-in's
            // port buffer starts again at index 0 for each run and needs this run's part copied
            // in. For an unconnected input in.cv[k] stays as OscillatorRun made it.
            if ((connected >> k & 1u) != 0) {
                in.cv[k] = signals[k].data() + at;
                std::memcpy(plugin.vector(Cv_Symbols[k]), in.cv[k],
                            static_cast<std::size_t>(n) * sizeof(float));
            }
        }
        // The controls are set even where the matching CV is connected. The reference gets both as
        // well, so which of the two counts is part of the comparison.
        plugin.set("freq", in.freq);
        plugin.set("fm", in.fm);
        plugin.set("clip", in.clip);
        plugin.set("skew", in.skew);
        plugin.set("sync", in.sync);
        plugin.run(static_cast<std::uint32_t>(n));
        reference.run(in, n, out.data(), pulses.data());
        // Fatal, because both sides carry their state from run to run: after a first difference,
        // the later runs would mostly repeat it.
        ASSERT_TRUE(same_bits(plugin.vector("out"), out.data(), n, "the audio"))
            << "in run " << r << " from frame " << at;
        ASSERT_TRUE(same_bits(plugin.vector("sync_out"), pulses.data(), n, "the sync pulses"))
            << "in run " << r << " from frame " << at;
        at += n;
    }
}

TEST_F(Lv2Bundle, OscillatorEqualsTheEngineUnderItsRules) {
    for (const OscillatorCase& c : Oscillator_Cases) {
        // Eight connection cases by five schedules make 40 renders of a quarter of a second each.
        SCOPED_TRACE(c.name);
        for (const Schedule& s : Schedules)
            compare_oscillator(48000.0, s, c.connected, 12000);
    }
}

TEST_F(Lv2Bundle, OscillatorEqualsTheEngineAtEveryRate) {
    for (double rate : Rates)
        for (unsigned connected : {0x00u, 0x1fu})
            compare_oscillator(rate, Schedules[4], connected, 16000);
}

// A CV input is read on every sample, not as a control: a connected frequency CV that changes
// within one run changes the sound within it, and equal CV and control values sound the same.
TEST_F(Lv2Bundle, OscillatorConnectedCvIsTheSignalOnEverySample) {
    // Half the buffer is 2048 samples, and the whole render is one run, so the step falls inside a
    // run and not on an edge where a value read once per run would pick it up.
    const int n = 4096;
    auto render = [&](bool connected, float first_half, float second_half) {
        Lv2Instance plugin(world(), Oscillator_Uri, 48000.0);
        plugin.connect_cv("freq_cv", connected);
        float* cv = plugin.vector("freq_cv");
        // The buffer is filled even when the port is left unconnected. The control render thus has
        // a step to 2000 lying in it, which would be heard if the plug-in read a port that the
        // host had not connected.
        for (int i = 0; i < n; ++i)
            cv[i] = i < n / 2 ? first_half : second_half;
        plugin.set("freq", first_half);
        plugin.activate();
        plugin.run(n);
        const float* out = plugin.vector("out");
        // Copied out, since the instance and its buffers are gone when the lambda returns.
        return std::vector<float>(out, out + n);
    };
    const auto steady = render(true, 500.0f, 500.0f);
    const auto stepped = render(true, 500.0f, 2000.0f);
    const auto control = render(false, 500.0f, 2000.0f);
    // Three checks together: a steady CV equals the control, the step changes nothing before
    // sample 2048, and it does change something after it. The last one keeps the first two from
    // passing on a CV that is ignored.
    EXPECT_TRUE(same_bits(steady.data(), control.data(), n, "CV at the control's value"));
    EXPECT_TRUE(same_bits(steady.data(), stepped.data(), n / 2, "the first half"));
    EXPECT_FALSE(same_bits(steady.data() + n / 2, stepped.data() + n / 2, n / 2, "second half"))
        << "the CV's step within the run did not reach the engine";
}

// ---------------------------------------------------------------------------------------------
// Min_Sweep, at activation
// ---------------------------------------------------------------------------------------------

// Renders n samples of a square (clip 1, where Min_Sweep shapes the edges) after activation.
std::vector<float> square_after_activation(Lv2Instance& plugin, int n) {
    // The caller has to activate first. Nothing here does so or restarts the sound, so a second
    // call carries on from where the first one stopped.
    plugin.set("clip", 1.0f);
    plugin.set("freq", 300.0f);
    plugin.run(static_cast<std::uint32_t>(n));
    const float* out = plugin.vector("out");
    return std::vector<float>(out, out + n);
}

// Each call makes a new reference, so the square begins from the start each time. It is rendered
// in one run, while the test below may take the same length in two.
std::vector<float> reference_square(std::int32_t min_sweep, int n) {
    OscillatorReference reference(48000.0, min_sweep);
    OscillatorRun in;
    in.freq = 300.0f;
    in.clip = 1.0f;
    std::vector<float> out(static_cast<std::size_t>(n)), pulses(out.size());
    reference.run(in, n, out.data(), pulses.data());
    return out;
}

TEST_F(Lv2Bundle, MinSweepTakesEffectAtTheNextActivation) {
    const int n = 2000;
    // A precondition of the test: if values 20 and 50 sounded alike, the comparisons below would
    // pass whichever was in use.
    ASSERT_FALSE(same_bits(reference_square(20, n).data(), reference_square(50, n).data(), n, ""))
        << "the test's sound does not show Min_Sweep";
    Lv2Instance plugin(world(), Oscillator_Uri, 48000.0);
    plugin.set("min_sweep", 20.0f);
    plugin.activate();
    auto first = square_after_activation(plugin, n / 2);
    EXPECT_EQ(plugin.get("min_sweep_in_use"), 20.0f);
    // Set between two runs of an active instance. The port now says 50 while min_sweep_in_use has
    // to stay at 20 until the plug-in is activated again.
    plugin.set("min_sweep", 50.0f); // mid-run: waits
    auto second = square_after_activation(plugin, n / 2);
    EXPECT_EQ(plugin.get("min_sweep_in_use"), 20.0f);
    // The two halves are joined and compared with one unbroken render, so a restart or a jump at
    // the moment the port changed would show, and not only a wrong sweep.
    first.insert(first.end(), second.begin(), second.end());
    EXPECT_TRUE(same_bits(first.data(), reference_square(20, n).data(), n, "until reactivation"));

    plugin.deactivate();
    plugin.activate();
    // The reference is a new one, so reactivation has to bring in the new value and also start the
    // oscillator from the beginning.
    const auto after = square_after_activation(plugin, n);
    EXPECT_EQ(plugin.get("min_sweep_in_use"), 50.0f);
    EXPECT_TRUE(same_bits(after.data(), reference_square(50, n).data(), n, "after reactivation"));
}

TEST_F(Lv2Bundle, MinSweepValuesAsTheCreationArgument) {
    struct Case {
        float port;
        int in_use; // 0: a random 8..16
    };
    // 4 and 100 are the ends of the accepted range and come through unchanged. The neighbours 3
    // and 101, a negative value, a fraction, NaN and a number far too large for an int all end up
    // as 10.
    const Case cases[] = {{4.0f, 4},    {100.0f, 100}, {37.0f, 37}, {0.0f, 0}, {3.0f, 10},
                          {101.0f, 10}, {-4.0f, 10},   {2.5f, 10},  {NAN, 10}, {1e30f, 10}};
    for (const char* uri : {Oscillator_Uri, Instrument_Uri}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(uri) + ", min_sweep " + std::to_string(c.port));
            Lv2Instance plugin(world(), uri, 48000.0);
            plugin.set("min_sweep", c.port);
            plugin.activate();
            plugin.run(64);
            const float in_use = plugin.get("min_sweep_in_use");
            // The drawn number cannot be known beforehand, so only its range and its being whole
            // are checked: comparing with floor fails for something like 9.5.
            if (c.in_use == 0) {
                EXPECT_GE(in_use, 8.0f);
                EXPECT_LE(in_use, 16.0f);
                EXPECT_EQ(in_use, std::floor(in_use));
            } else {
                EXPECT_EQ(in_use, static_cast<float>(c.in_use));
            }
        }
    }
}

// ---------------------------------------------------------------------------------------------
// State: the controls and the random Min_Sweep, into a new instance
// ---------------------------------------------------------------------------------------------

// A new instance whose own random Min_Sweep differs from `other` (so that a state not restored
// shows), activated once to learn it.
std::unique_ptr<Lv2Instance> instance_drawing_other_than(const char* uri, float other) {
    // The range 8 to 16 holds nine whole numbers, so a draw may well equal `other`, and another
    // instance is then tried. A null result means that 200 instances in a row drew the same
    // number, so the caller checks for it.
    for (int attempt = 0; attempt < 200; ++attempt) {
        auto p = std::make_unique<Lv2Instance>(world(), uri, 48000.0);
        p->set("min_sweep", 0.0f);
        // The draw is made at activation, and a run of one frame is enough for the output port to
        // show it. The instance is handed back still active.
        p->activate();
        p->run(1);
        if (p->get("min_sweep_in_use") != other)
            return p;
    }
    return nullptr;
}

TEST_F(Lv2Bundle, StateRestoredIntoANewInstanceSoundsTheSame) {
    struct Case {
        const char* uri;
        std::vector<std::pair<const char*, float>> controls;
    };
    const Case cases[] = {
        {Oscillator_Uri, {{"freq", 700.0f}, {"clip", 1.0f}, {"skew", 0.4f}, {"fm", 0.25f}}},
        {Instrument_Uri,
         {{"clip", 1.0f},
          {"skew", -0.5f},
          {"attack", 0.0f},
          {"sustain", 1.0f},
          {"level", 0.9f},
          {"glide", 0.01f},
          {"retrigger", 0.0f}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.uri);
        const int n = 3000;
        auto play = [&](Lv2Instance& p) {
            // Events stay queued in the instance until cleared, so they are dropped before new
            // ones are added. The second note starts while the first is held, which brings the
            // glide and retrigger settings into play.
            p.clear_events();
            if (std::string(c.uri) == Instrument_Uri) {
                p.add_midi(0, 0x90, 76, 127);
                p.add_midi(1500, 0x90, 79, 127);
            }
            p.run(n);
            const float* out = p.vector(std::string(c.uri) == Instrument_Uri ? "out_left" : "out");
            return std::vector<float>(out, out + n);
        };
        Lv2Instance saved(world(), c.uri, 48000.0);
        // Zero asks for a random value, the one setting that the port alone cannot reproduce: the
        // state has to carry the number drawn as well.
        saved.set("min_sweep", 0.0f);
        for (const auto& [symbol, value] : c.controls)
            saved.set(symbol, value);
        saved.activate();
        const auto original = play(saved);
        const float drawn = saved.get("min_sweep_in_use");
        // Saved after playing, with the instance still active, so the state is taken from a
        // plug-in in use and not from a new one.
        const std::string turtle = saved.save_state();

        // Its own draw is known to differ, so finding `drawn` in use further down can only come
        // from the restored state.
        auto restored = instance_drawing_other_than(c.uri, drawn);
        ASSERT_NE(restored, nullptr);
        restored->restore_state(turtle);
        for (const auto& [symbol, value] : c.controls)
            EXPECT_EQ(restored->get(symbol), value) << symbol;
        // The port comes back as the request for a random value, 0, and not as the number that was
        // drawn; that number is checked separately, after the reactivation.
        EXPECT_EQ(restored->get("min_sweep"), 0.0f);
        // The instance was returned active and has already run, so it needs a new activation for
        // the restored Min_Sweep to take effect and for the sound to begin where the original did.
        // With the port at 0, this activation has to use the restored number and not draw again.
        restored->deactivate();
        restored->activate();
        const auto again = play(*restored);
        EXPECT_EQ(restored->get("min_sweep_in_use"), drawn);
        EXPECT_TRUE(same_bits(original.data(), again.data(), n, "the restored instance"));
    }
}

// ---------------------------------------------------------------------------------------------
// Presets
// ---------------------------------------------------------------------------------------------

TEST_F(Lv2Bundle, PresetsSetTheirControls) {
    struct Case {
        const char* uri;
        const char* preset;
        std::vector<std::pair<const char*, float>> controls; // as the preset sets them
    };
    const Case cases[] = {
        {Oscillator_Uri, "urn:morvane:preset:oscillator-cosine", {{"clip", 0.0f}, {"skew", 0.0f}}},
        {Oscillator_Uri, "urn:morvane:preset:oscillator-square", {{"clip", 1.0f}, {"skew", 0.0f}}},
        {Oscillator_Uri, "urn:morvane:preset:oscillator-ramp", {{"clip", 0.0f}, {"skew", 0.9f}}},
        {Oscillator_Uri,
         "urn:morvane:preset:oscillator-sync-lead",
         {{"freq", 440.0f}, {"clip", 0.5f}, {"skew", 0.6f}}},
        {Instrument_Uri, "urn:morvane:preset:instrument-cosine", {{"clip", 0.0f}, {"skew", 0.0f}}},
        {Instrument_Uri, "urn:morvane:preset:instrument-square", {{"clip", 1.0f}, {"skew", 0.0f}}},
        {Instrument_Uri, "urn:morvane:preset:instrument-ramp", {{"clip", 0.0f}, {"skew", 0.9f}}},
        {Instrument_Uri,
         "urn:morvane:preset:instrument-sync-lead",
         {{"clip", 0.4f}, {"skew", 0.6f}, {"retrigger", 1.0f}, {"glide", 0.06f}}},
    };
    std::set<std::string> tested;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.preset);
        Lv2Instance plugin(world(), c.uri, 48000.0);
        // Several presets set clip or skew to 0, which a port might hold already. Starting from
        // 0.77 and -0.77 makes a preset that sets nothing fail.
        plugin.set("clip", 0.77f); // not any preset's value
        plugin.set("skew", -0.77f);
        plugin.apply_preset(c.preset);
        for (const auto& [symbol, value] : c.controls)
            EXPECT_EQ(plugin.get(symbol), value) << symbol;
        tested.insert(c.preset);
    }
    // This loop finds presets in the bundle that the table lacks. The count after it covers the
    // other direction: when all the bundle's presets are in the table and the numbers agree, the
    // table names none that the bundle lacks.
    for (const char* uri : {Oscillator_Uri, Instrument_Uri})
        for (const auto& [preset, label] : world().presets(uri)) {
            EXPECT_TRUE(tested.count(preset)) << "a preset the test does not know: " << preset;
            EXPECT_FALSE(label.empty()) << preset << " has no label";
        }
    EXPECT_EQ(world().presets(Oscillator_Uri).size() + world().presets(Instrument_Uri).size(),
              tested.size());
}

// ---------------------------------------------------------------------------------------------
// The instrument
// ---------------------------------------------------------------------------------------------

struct MidiEvent {
    // Counted from the start of the render, not of a run; compare_instrument turns it into an
    // offset within the run or vector.
    std::int64_t frame;
    std::uint8_t status, data1, data2;
};

struct InstrumentCase {
    const char* name;
    std::vector<std::pair<const char*, float>> controls;
    // The order matters: the delivery loops stop at the first event past their bound, so an
    // earlier event listed after a later one would be held back and then get a negative offset.
    std::vector<MidiEvent> events; // in frame order
};

// The sequences: overlapping notes (last-note priority), bends to both ends, retrigger on and
// off, glide, the mod wheel, channel messages, and events on the first and last frames of runs
// (0, 63 and 64, 4095 and 4096 are run edges for runs of 1, 64 and 4096).
const InstrumentCase Instrument_Cases[] = {
    {"overlapping notes",
     {},
     {{0, 0x90, 60, 100},
      {1000, 0x90, 64, 80},
      {2000, 0x80, 60, 0},
      {3000, 0x90, 67, 127},
      {3500, 0x80, 67, 0},
      {4095, 0x80, 64, 0},
      {4096, 0x90, 72, 30},
      {7000, 0x90, 72, 0}}},
    {"pitch bend",
     {{"bend_range", 12.0f}},
     {{0, 0x90, 57, 110},
      {63, 0xe0, 0, 0},
      {64, 0xe0, 0x7f, 0x7f},
      {2500, 0xe0, 0, 0x40},
      {4000, 0xe1, 0x12, 0x50},
      {6000, 0x80, 57, 0}}},
    {"legato without retrigger, with glide",
     {{"retrigger", 0.0f}, {"glide", 0.02f}},
     {{0, 0x90, 48, 90},
      {319, 0x90, 55, 90},
      {320, 0x90, 60, 90},
      {2000, 0x80, 60, 0},
      {3000, 0x80, 55, 0},
      {5000, 0x80, 48, 0}}},
    {"mod wheel vibrato",
     {{"mod_depth", 2.0f}, {"mod_rate", 7.0f}},
     {{0, 0xb0, 1, 127}, {100, 0x90, 69, 64}, {3000, 0xb0, 1, 30}, {6000, 0xb0, 121, 0}}},
    {"all notes off and all sound off",
     {{"release", 0.05f}},
     {{0, 0x90, 62, 100},
      {1000, 0x90, 65, 100},
      {2000, 0xb0, 123, 0},
      {4000, 0x90, 62, 100},
      {4500, 0xb5, 120, 0},
      {6000, 0x9f, 70, 100}}},
    {"shape and envelope controls",
     {{"clip", 0.8f},
      {"skew", 0.5f},
      {"attack", 0.03f},
      {"decay", 0.05f},
      {"sustain", 0.4f},
      {"velocity", 0.0f},
      {"level", 1.0f}},
     {{0, 0x90, 40, 1}, {8191, 0x80, 40, 0}}},
};

// The synth's controls as the plug-in's float ports carry them: the defaults too are rounded
// to float.
VoiceControls voice_controls(const InstrumentCase& c) {
    VoiceControls v;
    // A default such as 0.1 is a different number once it has been through a float (about
    // 0.1000000015), and the outputs are compared bit for bit. The reference therefore has to
    // start from the rounded values.
    for (double* field : {&v.bend_range, &v.glide, &v.mod_depth, &v.mod_rate, &v.attack, &v.decay,
                          &v.sustain, &v.release, &v.velocity, &v.level})
        *field = static_cast<float>(*field);
    for (const auto& [symbol, value] : c.controls) {
        const std::string s = symbol;
        // clip and skew have no field here and give a null pointer; compare_instrument passes them
        // through set_shape instead. retrigger is a bool, so it too is null here and is handled
        // below, on for values above 0.
        double* field = s == "bend_range"  ? &v.bend_range
                        : s == "glide"     ? &v.glide
                        : s == "mod_depth" ? &v.mod_depth
                        : s == "mod_rate"  ? &v.mod_rate
                        : s == "attack"    ? &v.attack
                        : s == "decay"     ? &v.decay
                        : s == "sustain"   ? &v.sustain
                        : s == "release"   ? &v.release
                        : s == "velocity"  ? &v.velocity
                        : s == "level"     ? &v.level
                                           : nullptr;
        if (field != nullptr)
            *field = static_cast<float>(value);
        if (s == "retrigger")
            v.retrigger = value > 0.0f;
    }
    return v;
}

float shape_control(const InstrumentCase& c, const char* symbol) {
    for (const auto& [s, value] : c.controls)
        if (std::string(s) == symbol)
            return value;
    // A case that does not name the control gets 0, which has to agree with the plug-in's own
    // default for clip and skew, as its port is then left alone.
    return 0.0f;
}

void compare_instrument(const InstrumentCase& c, double rate, const Schedule& schedule,
                        int frames) {
    SCOPED_TRACE(std::string(c.name) + ", rate " + std::to_string(rate) + ", blocks " +
                 schedule.name);
    Lv2Instance plugin(world(), Instrument_Uri, rate);
    ASSERT_TRUE(plugin.instantiated());
    for (const auto& [symbol, value] : c.controls)
        plugin.set(symbol, value);
    plugin.activate();
    // Being static, it is shared by all calls and still holds the last render's notes and phase,
    // so activate() below has to bring it back to its starting state for each render.
    static MonoSynth reference; // 160 KB: not on the stack
    reference.activate(rate, 10);
    const VoiceControls controls = voice_controls(c);
    std::vector<float> out(Lv2Instance::Max_Frames);
    // `next` is the first event not yet given to the plug-in. `first`, set anew for each run,
    // follows behind it through the same events as they go to the reference.
    std::size_t next = 0;
    int at = 0;
    for (int r = 0; at < frames; ++r) {
        int n = schedule.blocks[static_cast<std::size_t>(r) % schedule.blocks.size()];
        n = n < frames - at ? n : frames - at;
        plugin.clear_events();
        // Set once per run and not once per vector: in a run of 5000 the second vector, of 904
        // frames, goes on with the same values.
        reference.set_controls(controls);
        reference.set_shape(shape_control(c, "clip"), shape_control(c, "skew"));
        std::size_t first = next;
        // An event on the frame just after the run belongs to the next one. In runs of 64, the
        // event at 63 goes into the first run at offset 63 and the one at 64 into the second at
        // offset 0.
        while (next < c.events.size() && c.events[next].frame < at + n) {
            const MidiEvent& e = c.events[next++];
            plugin.add_midi(e.frame - at, e.status, e.data1, e.data2);
        }
        // The plug-in gets the whole run in one call, but the reference is driven vector by
        // vector, with the messages between begin_vector and end_vector. In a run of 5000 from
        // frame 0, the event at 4096 falls in the second vector at offset 0.
        for (int v = 0; v < n; v += Plugin_Vector) {
            const int len = n - v < Plugin_Vector ? n - v : Plugin_Vector;
            reference.begin_vector(len);
            for (; first < next && c.events[first].frame < at + v + len; ++first) {
                const MidiEvent& e = c.events[first];
                const std::uint8_t message[3] = {e.status, e.data1, e.data2};
                reference.midi_at(static_cast<int>(e.frame - at - v), message, 3);
            }
            reference.end_vector(out.data() + v, nullptr);
        }
        plugin.run(static_cast<std::uint32_t>(n));
        ASSERT_TRUE(same_bits(plugin.vector("out_left"), out.data(), n, "the left output"))
            << "in run " << r << " from frame " << at;
        // The synth gives one signal, so both output ports are held against the same buffer.
        ASSERT_TRUE(same_bits(plugin.vector("out_right"), out.data(), n, "the right output"))
            << "in run " << r << " from frame " << at;
        at += n;
    }
}

TEST_F(Lv2Bundle, InstrumentEqualsTheSynthForEachSequence) {
    // The last event of any sequence is at frame 8191, so 10000 frames take in all of them, with
    // some sound after the last.
    for (const InstrumentCase& c : Instrument_Cases)
        for (const Schedule& s : Schedules)
            compare_instrument(c, 48000.0, s, 10000);
}

TEST_F(Lv2Bundle, InstrumentEqualsTheSynthAtEveryRate) {
    // The length is fixed in frames, so the time covered shrinks as the rate grows: 10000 frames
    // are about 227 ms at 44.1 kHz and 52 ms at 192 kHz.
    for (double rate : Rates)
        compare_instrument(Instrument_Cases[0], rate, Schedules[4], 10000);
}

// Every control reaches its own place: set alone to a value other than its default, the
// instrument sounds as the synth with that control alone changed, and not as with the default.
TEST_F(Lv2Bundle, EachInstrumentControlReachesItsPlace) {
    // Chosen so that each control has something to act on: overlapping notes for glide and
    // retrigger, velocities below 127, the mod wheel up, a bend halfway above the centre (0x60
    // against 0x40), and both notes released within the 3000 frames.
    const std::vector<MidiEvent> notes = {{0, 0x90, 60, 70},   {600, 0x90, 67, 100},
                                          {700, 0xb0, 1, 100}, {900, 0xe0, 0, 0x60},
                                          {1200, 0x80, 67, 0}, {1800, 0x80, 60, 0}};
    // The times are short because the render lasts 62.5 ms: a release of 0.001 s is 48 samples at
    // 48 kHz.
    const std::pair<const char*, float> controls[] = {
        {"clip", 0.6f},      {"skew", -0.7f},     {"bend_range", 7.0f}, {"glide", 0.004f},
        {"retrigger", 0.0f}, {"mod_depth", 3.0f}, {"mod_rate", 11.0f},  {"attack", 0.002f},
        {"decay", 0.001f},   {"sustain", 0.2f},   {"release", 0.001f},  {"velocity", 0.25f},
        {"level", 0.8f},
    };
    const InstrumentCase defaults{"defaults", {}, notes};
    for (const auto& control : controls) {
        SCOPED_TRACE(control.first);
        const InstrumentCase changed{control.first, {control}, notes};
        // This comparison would also pass for a control that changed neither the plug-in nor the
        // synth, which is why the check against the default render follows.
        compare_instrument(changed, 48000.0, Schedules[1], 3000);
        // And the change is heard: the plug-in's render differs from the default one.
        auto render = [&](const InstrumentCase& c) {
            Lv2Instance p(world(), Instrument_Uri, 48000.0);
            for (const auto& [symbol, value] : c.controls)
                p.set(symbol, value);
            p.activate();
            for (const MidiEvent& e : c.events)
                p.add_midi(e.frame, e.status, e.data1, e.data2);
            p.run(3000);
            const float* out = p.vector("out_left");
            return std::vector<float>(out, out + 3000);
        };
        // Both renders are temporaries that live to the end of the whole expression, so the data
        // pointers are valid while same_bits reads them.
        EXPECT_FALSE(same_bits(render(changed).data(), render(defaults).data(), 3000, ""))
            << "setting it changed nothing";
    }
}

// With retrigger on, a note into silence begins with the same samples whatever the instrument
// played before (nothing, a note and its release, runs of any length), at any frame of a run;
// with it off, the oscillator runs on through the silence, so its phase shows the history.
TEST_F(Lv2Bundle, RetriggeredNoteIntoSilenceSoundsTheSameWhateverCameBefore) {
    const int n = 3000;
    auto note_after = [&](bool retrigger, int silence, bool note_before) {
        Lv2Instance p(world(), Instrument_Uri, 48000.0);
        p.set("retrigger", retrigger ? 1.0f : 0.0f);
        p.set("release", 0.001f);
        p.activate();
        if (note_before) {
            p.add_midi(0, 0x90, 50, 100);
            p.add_midi(100, 0x80, 50, 0);
        }
        // The silence is cut into runs of at most 1000 frames: 4444 becomes four of 1000 and one
        // of 444. The earlier note is played in the first of them and then cleared, or it would
        // sound again in each later run. With a silence of 0 the loop is passed over, so
        // note_before needs a silence long enough to hold it.
        while (silence > 0) {
            const int run = silence < 1000 ? silence : 1000;
            p.run(static_cast<std::uint32_t>(run));
            p.clear_events();
            silence -= run;
        }
        // The note starts inside the run, not on its edge. The 17 frames before it are left out of
        // the returned samples, so the comparisons begin at the note itself.
        p.add_midi(17, 0x90, 64, 100);
        p.run(n);
        const float* out = p.vector("out_left");
        return std::vector<float>(out + 17, out + n);
    };
    const auto fresh = note_after(true, 0, false);
    for (int silence : {1, 1000, 4444}) {
        SCOPED_TRACE(silence);
        EXPECT_TRUE(same_bits(note_after(true, silence, false).data(), fresh.data(), n - 17,
                              "after silence"));
        // The earlier note is released at frame 100 and silent by about 148, so 1000 and 4444
        // leave room for it, while a silence of 1 does not.
        if (silence > 200) { // the note's release (48 samples) over
            EXPECT_TRUE(same_bits(note_after(true, silence, true).data(), fresh.data(), n - 17,
                                  "after a note and its release"));
        }
    }
    // The counterpart with retrigger off: the two renders have to differ, which shows that the
    // equalities above come from the retrigger and not from an oscillator that stands still in
    // silence.
    EXPECT_FALSE(same_bits(note_after(false, 1000, false).data(),
                           note_after(false, 0, false).data(), n - 17, ""))
        << "without retrigger the oscillator should run on through the silence";
}

// The ranges and defaults the data states are those the voice takes.
TEST_F(Lv2Bundle, InstrumentPortRangesAreTheVoices) {
    // Default-constructed, so the expected defaults come from the voice's code itself. Changing
    // one there without changing the bundle's data fails this test.
    const VoiceControls d;
    using R = VoiceRanges;
    struct Case {
        const char* symbol;
        double minimum, maximum, default_value;
    };
    const Case cases[] = {
        {"bend_range", 0.0, R::Max_Bend_Range, d.bend_range},
        {"glide", 0.0, R::Max_Glide, d.glide},
        {"retrigger", 0.0, 1.0, d.retrigger ? 1.0 : 0.0},
        {"mod_depth", 0.0, R::Max_Mod_Depth, d.mod_depth},
        {"mod_rate", R::Min_Mod_Rate, R::Max_Mod_Rate, d.mod_rate},
        {"attack", 0.0, R::Max_Time, d.attack},
        {"decay", 0.0, R::Max_Time, d.decay},
        {"sustain", 0.0, 1.0, d.sustain},
        {"release", 0.0, R::Max_Time, d.release},
        {"velocity", 0.0, 1.0, d.velocity},
        {"level", 0.0, 1.0, d.level},
    };
    const LilvPlugin* plugin = world().plugin(Instrument_Uri);
    ASSERT_NE(plugin, nullptr);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.symbol);
        LilvNode* symbol = lilv_new_string(world().world(), c.symbol);
        const LilvPort* port = lilv_plugin_get_port_by_symbol(plugin, symbol);
        // The symbol is needed only for the lookup and can go before the port is checked; the port
        // belongs to the plug-in and is not freed.
        lilv_node_free(symbol);
        ASSERT_NE(port, nullptr);
        LilvNode *def = nullptr, *min = nullptr, *max = nullptr;
        // lilv hands back new nodes that the caller owns, hence the three frees below.
        lilv_port_get_range(plugin, port, &def, &min, &max);
        // The voice's doubles are rounded to float first: a value such as 0.1 would never compare
        // equal between the two precisions.
        EXPECT_EQ(lilv_node_as_float(min), static_cast<float>(c.minimum));
        EXPECT_EQ(lilv_node_as_float(max), static_cast<float>(c.maximum));
        EXPECT_EQ(lilv_node_as_float(def), static_cast<float>(c.default_value));
        lilv_node_free(def);
        lilv_node_free(min);
        lilv_node_free(max);
    }
}

TEST_F(Lv2Bundle, InstrumentNeedsUridMap) {
    // The last argument leaves the URID map out of the features offered. The instrument has to
    // refuse by failing to instantiate, which instantiated() reports.
    Lv2Instance without(world(), Instrument_Uri, 48000.0, true);
    EXPECT_FALSE(without.instantiated());
    Lv2Instance oscillator(world(), Oscillator_Uri, 48000.0, true);
    EXPECT_TRUE(oscillator.instantiated()) << "the oscillator needs no map: only its state does";
}

TEST_F(Lv2Bundle, TheBundleHoldsBothPlugins) {
    auto uris = world().plugin_uris();
    // Sorted so that the order in which lilv finds the plug-ins does not matter; the instrument's
    // URI sorts before the oscillator's. As the whole lists are compared, an extra plug-in fails
    // the test as well as a missing one.
    std::sort(uris.begin(), uris.end());
    EXPECT_EQ(uris, (std::vector<std::string>{Instrument_Uri, Oscillator_Uri}));
}

} // namespace
