// SPDX-License-Identifier: MIT
// The morvane~ object, driven only through the loaded plug-in file: creation arguments, help
// texts, messages, which inlets carry a signal, the perform routine, and the sample rate.
#include "Morvane.h"
#include "loaded_plugins.h"

#include <cmath>

using namespace host_test;
using standin::Host;

namespace {

// Taken from the engine class, so the test signals use the engine's own value of 2 pi.
constexpr double TwoPi = Morvane::TwoPi;

// The rising sweep at clip 1 lasts Min_Sweep samples; all but its first (exactly -1) lie
// strictly inside -1..1. At 44.1 Hz the high flat follows until sample 500.
int measured_min_sweep(standin::Instance& object) {
    // Messages go in before the first vector, so the first segment already has this frequency and
    // clip. 44.1 Hz at 44100 gives cycles of 1000 samples and half cycles of 500, so a render of
    // 400 samples holds the one rising sweep and part of the high flat, and no falling sweep that
    // would add to the count.
    object.send_float(0, 44.1);
    object.send_float(2, 1.0);
    object.dsp(44100, 64);
    const Outputs out = run(object, 400);
    int inside = 0;
    // The threshold sits a little below 1, so flat samples at full level are not counted, while
    // the samples within the sweep are.
    for (double x : out.audio)
        inside += std::fabs(x) < 0.999999;
    // Adds back the first sample of the sweep, which is exactly -1 and so was not counted: with a
    // minimum sweep of 10, 9 samples lie inside and the result is 10.
    return inside + 1;
}

TEST(MorvaneCreation, ArgumentTable) {
    const std::string range = "morv~ min sweep range: 4-100";
    const std::string integer = "morv~ min sweep must be integer (4-100)";
    // One creation: the argument text, the sweep it must lead to, and the one console line
    // expected, or none when empty. A refused argument still creates an object, with the default
    // of 10. Just the first argument counts: "12 50" gives 12, and "12.0 12" is refused for its
    // first one. 4294967308 is 2^32 + 12, so its low 32 bits are 12.
    struct Case {
        const char* args;
        int min_sweep; // 0: random, 8..16
        std::string posted;
    } const cases[] = {
        {"", 10, ""},
        {"0", 0, ""},
        {"4", 4, ""},
        {"100", 100, ""},
        {"3", 10, range},
        {"101", 10, range},
        {"-5", 10, range},
        {"12.0", 10, integer},
        {"sweep", 10, integer},
        {"12 50", 12, ""},
        {"12.0 12", 10, integer},
        {"4294967308", 12, ""}, // the low 32 bits of the host's integer
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string("morvane~ ") + c.args);
        // The plug-in is loaded before the console is cleared, so what is read below comes from
        // the creation and not from loading.
        morvane_plugin();
        Host::clear_console();
        auto object = create_morvane(c.args);
        // An assertion, since the measurement below dereferences the object.
        ASSERT_NE(object, nullptr);
        // Copied before the measurement runs, so messages and rendering cannot add to what is
        // compared.
        const auto console = Host::console();
        if (c.posted.empty())
            EXPECT_TRUE(console.empty());
        else
            EXPECT_EQ(console, std::vector<std::string>{c.posted});
        // Measured from the audio, so the test sees the sweep that is in force and not just the
        // argument that was accepted.
        const int measured = measured_min_sweep(*object);
        // A random sweep has no single right answer, so only its bounds are checked, both ends
        // included.
        if (c.min_sweep == 0) {
            EXPECT_GE(measured, 8);
            EXPECT_LE(measured, 16);
        } else {
            EXPECT_EQ(measured, c.min_sweep);
        }
    }
}

TEST(MorvaneCreation, ClassAndObjectShape) {
    EXPECT_EQ(morvane_plugin().main_result(), 0);
    // The whole list is compared, so a method that is missing, added, registered with another
    // signature or in another order fails here.
    EXPECT_EQ(Host::class_methods("morvane~"),
              (std::vector<std::string>{"dsp64 9", "assist 9", "float 2", "bang"}));
    auto object = create_morvane();
    EXPECT_EQ(object->inlet_count(), 5);
    EXPECT_EQ(object->outlet_count(), 2);
    EXPECT_EQ(object->flags(), 1);
    // Clearing first leaves the log with what this one "dsp64" causes: exactly one entry, so
    // registering the perform routine twice would fail.
    Host::clear_call_log();
    object->dsp(44100, 64);
    EXPECT_EQ(Host::call_log(), std::vector<std::string>{"dsp_add64 flags 0 user null"});
    // The next allocation fails, and creation must then report null to the host instead of handing
    // out an object without memory.
    Host::fail_allocations(1);
    EXPECT_EQ(create_morvane("12"), nullptr);
}

// Every text fits the host's help-text buffer: the size limit given to strncpy_zero is 100 for
// an inlet and the buffer's own size (HOST_ASSIST_TEXT_SIZE, 500) for an outlet, never more.
TEST(MorvaneAssist, EveryKindAndIndex) {
    // Inlet indices outside 0 to 4 write nothing, while for an outlet any index other than 0, even
    // 7 or -1, gets the sync text. Kinds other than 1 (inlet) and 2 (outlet) write nothing.
    struct Case {
        long kind, index;
        const char* text; // null: nothing written
        long size_limit;  // the limit passed to strncpy_zero
    } const cases[] = {
        {1, 0, "Frequency", 100},
        {1, 1, "FM (+/-10)", 100},
        {1, 2, "Clip (0-1) - squareness", 100},
        {1, 3, "Skew (+/-1) - symmetry offset", 100},
        {1, 4, "Sync (0 or 1)", 100},
        {1, 5, nullptr, 0},
        {1, -1, nullptr, 0},
        {2, 0, "Audio", 500},
        {2, 1, "Sync out", 500},
        {2, 7, "Sync out", 500},
        {2, -1, "Sync out", 500},
        {0, 0, nullptr, 0},
        {3, 1, nullptr, 0},
    };
    auto object = create_morvane();
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.kind) + " " + std::to_string(c.index));
        // Cleared for each case, so copies made by the case before are not counted again.
        Host::clear_call_log();
        std::string text;
        const bool written = object->assist(c.kind, c.index, text);
        EXPECT_EQ(written, c.text != nullptr);
        std::vector<std::string> copies;
        // The log records other host calls too, so the entries for string copies are picked out by
        // their prefix, which includes the space before the limit.
        for (const std::string& call : Host::call_log())
            if (call.rfind("strncpy_zero ", 0) == 0)
                copies.push_back(call);
        if (c.text != nullptr) {
            EXPECT_EQ(text, c.text);
            // Comparing with a list of one also proves that the text was copied once, not written
            // twice with the second copy hiding the first.
            EXPECT_EQ(copies,
                      std::vector<std::string>{"strncpy_zero " + std::to_string(c.size_limit)});
        } else {
            // The log shows that nothing was copied, which the return value alone would not prove.
            EXPECT_TRUE(copies.empty());
        }
    }
}

TEST(MorvaneMessages, FloatAndBangOnEveryInlet) {
    // One message and whether it may alter the sound. The values sent to ignored inlets are far
    // from neutral, so an inlet that did react would show.
    struct Case {
        const char* name;
        bool bang;
        long inlet;
        double value;
        bool changes;
    } const cases[] = {
        {"float 0 sets the frequency", false, 0, 220.0, true},
        {"float 1 is ignored", false, 1, 220.0, false},
        {"float 2 sets clip", false, 2, 0.9, true},
        {"float 3 sets skew", false, 3, -0.7, true},
        {"float 4 is ignored", false, 4, 1.0, false},
        {"bang 0 is ignored", true, 0, 0, false},
        {"bang 1 is ignored", true, 1, 0, false},
        {"bang 2 is ignored", true, 2, 0, false},
        {"bang 3 is ignored", true, 3, 0, false},
        {"bang 4 is a hard sync", true, 4, 0, true},
    };
    // Renders a fresh object, with the message sent after 512 samples, or with none when given
    // null. Each object has the default sweep of 10, not a random one, so two renders with the
    // same messages are identical and a difference can come only from the message.
    auto render = [](const Case* c) {
        auto object = create_morvane();
        object->send_float(0, 100.0); // a cosine with sweeps of 220 samples
        object->dsp(44100, 64);
        // Eight vectors first, so the message meets an oscillator in the middle of a sweep: 512
        // samples is two sweeps of about 220 and some 70 samples more. A hard sync at a cycle
        // start could pass unnoticed.
        Outputs head = run(*object, 512);
        if (c != nullptr) {
            if (c->bang)
                object->send_bang(c->inlet);
            else
                object->send_float(c->inlet, c->value);
        }
        // 2000 samples are more than four cycles of 441, so a setting that acts only from a later
        // segment still shows in the tail.
        Outputs tail = run(*object, 2000);
        head.audio.insert(head.audio.end(), tail.audio.begin(), tail.audio.end());
        return head.audio;
    };
    const std::vector<double> untouched = render(nullptr);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // An exact comparison of the samples: an ignored message may not alter even the last bit.
        EXPECT_EQ(render(&c) != untouched, c.changes);
    }
}

// A float message that is NaN changes nothing: the last good value stays in force. Infinities
// are bounded as any value: +inf is the highest frequency, clip 1 or skew 1, -inf the lowest.
TEST(MorvaneMessages, NaNKeepsTheLastGoodValueAndInfinitiesGoToTheBounds) {
    // Each infinity is paired with the finite value at that bound. The highest frequency is half
    // the sample rate, 22050 at 44100, and the lowest is 0.0001. Negative NaN has its own row, as
    // a bound built from comparisons or sign tests might treat it differently.
    const double inf = HUGE_VAL, nan = std::nan("");
    struct Case {
        const char* name;
        long inlet;
        double sent;       // after the first vectors
        double equivalent; // the value whose render it must equal; NaN: the untouched render
    } const cases[] = {
        {"NaN frequency", 0, nan, nan},    {"NaN clip", 2, nan, nan},
        {"NaN skew", 3, nan, nan},         {"-NaN clip", 2, -nan, nan},
        {"+inf frequency", 0, inf, 22050}, {"-inf frequency", 0, -inf, 0.0001},
        {"+inf clip", 2, inf, 1.0},        {"-inf clip", 2, -inf, 0.0},
        {"+inf skew", 3, inf, 1.0},        {"-inf skew", 3, -inf, -1.0},
    };
    // An inlet below 0 sends nothing, which gives the untouched render. The starting values 300,
    // 0.6 and -0.4 are away from the bounds, so going to a bound is audible.
    auto render = [](long inlet, double value) {
        auto object = create_morvane();
        object->send_float(0, 300.0);
        object->send_float(2, 0.6);
        object->send_float(3, -0.4);
        object->dsp(44100, 64);
        Outputs out = run(*object, 640);
        if (inlet >= 0)
            object->send_float(inlet, value);
        // A tenth of a second, about 30 cycles at 300 Hz, so the new value has time to act on both
        // outputs.
        const Outputs tail = run(*object, 4410);
        out.audio.insert(out.audio.end(), tail.audio.begin(), tail.audio.end());
        out.sync.insert(out.sync.end(), tail.sync.begin(), tail.sync.end());
        return out;
    };
    const Outputs untouched = render(-1, 0.0);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Outputs got = render(c.inlet, c.sent);
        // NaN as the equivalent has to be found with isnan, since NaN compares unequal even to
        // itself.
        const Outputs expected =
            std::isnan(c.equivalent) ? untouched : render(c.inlet, c.equivalent);
        EXPECT_EQ(got.audio, expected.audio);
        EXPECT_EQ(got.sync, expected.sync);
        if (!std::isnan(c.equivalent)) {
            // Equality with the bound's render proves little if that render is the untouched one,
            // so the two must differ.
            EXPECT_NE(got.audio, untouched.audio) << "the infinity was not applied";
        }
    }
}

// FM acts at every vector size, a vector of one sample included: two octaves up on 100 Hz is
// 400 cycles a second, the same pulses at every size.
TEST(MorvanePerform, FmAtEveryVectorSize) {
    std::vector<std::vector<double>> signals(2);
    signals[1].assign(44100, 2.0); // FM only
    std::vector<std::size_t> expected;
    for (long vector_size : {64L, 1L, 2L, 3L, 4096L}) {
        SCOPED_TRACE(vector_size);
        auto object = create_morvane();
        object->send_float(0, 100.0);
        object->dsp(44100, vector_size);
        const Outputs out = run(*object, 44100, signals, vector_size);
        const auto at = pulses(out.sync);
        // Also protects the lines below, which use the first and last pulse and divide by the
        // number of gaps.
        ASSERT_GE(at.size(), 399u); // the first cycle starts after the first half cycle
        // The average over the gaps between pulses, since the true period of 110.25 samples is not
        // a whole number and single gaps cannot show it.
        const double period =
            static_cast<double>(at.back() - at.front()) / static_cast<double>(at.size() - 1);
        EXPECT_NEAR(period, 44100.0 / 400.0, 0.3); // not 441 Hz (no FM) or 100 Hz
        // The first size, 64, sets the reference; the others must then put each pulse on the same
        // sample, not just reach the same average.
        if (expected.empty())
            expected = at;
        EXPECT_EQ(at, expected);
    }
}

// Which inlets carry a signal: the loaded object renders exactly what the engine renders when
// given the vector (present) or null (absent) for that inlet.
TEST(MorvanePerform, WhichInletsCarryASignal) {
    const double nan = std::nan("");
    // The rows mark how far each inlet is examined. Frequency, clip and skew: the first four
    // samples, or fewer in a shorter vector. FM: the first n / 2 samples but at least one, so 64
    // gives indices 0 to 31, 15 gives 0 to 6, and both 1 and 2 give index 0 alone. Sync: up to the
    // last sample, so that a lone pulse is not lost.
    struct Case {
        const char* name;
        int inlet;
        long n;
        std::vector<std::pair<long, double>> nonzero; // index, value; the rest is 0
        bool present;
    } const cases[] = {
        {"freq: first 4 zero", 0, 64, {{4, 500}, {20, 500}}, false},
        {"freq: index 3", 0, 64, {{3, 500}}, true},
        {"freq: constant zero", 0, 64, {}, false},
        {"freq: NaN counts as a signal", 0, 64, {{1, nan}}, true},
        {"freq: n 3, index 2", 0, 3, {{2, 700}}, true},
        {"clip: first 4 zero", 2, 64, {{4, 1.0}}, false},
        {"clip: index 0", 2, 64, {{0, 0.8}, {40, 0.8}}, true},
        {"skew: first 4 zero", 3, 64, {{5, -1.0}}, false},
        {"skew: index 2", 3, 64, {{2, -1.0}}, true},
        {"fm: second half only", 1, 64, {{32, 1.0}, {63, 1.0}}, false},
        {"fm: last of the first half", 1, 64, {{31, 1.0}}, true},
        {"fm: n 15, index 7 not examined", 1, 15, {{7, 2.0}}, false},
        {"fm: n 15, index 6", 1, 15, {{6, 2.0}}, true},
        {"fm: n 1, its one sample", 1, 1, {{0, 3.0}}, true},
        {"fm: n 1, zero", 1, 1, {}, false},
        {"fm: n 2, index 1 not examined", 1, 2, {{1, 3.0}}, false},
        {"sync: last sample", 4, 64, {{63, 1.0}}, true},
        {"sync: constant zero", 4, 64, {}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<double> vector(static_cast<std::size_t>(c.n), 0.0);
        for (const auto& [index, value] : c.nonzero)
            vector[static_cast<std::size_t>(index)] = value;

        auto object = create_morvane();
        object->send_float(0, 300.0);
        object->send_float(2, 0.5);
        object->send_float(3, 0.3);
        object->dsp(44100, c.n);
        // The reference gets the same three settings as the object and otherwise keeps the
        // engine's defaults, which must match the announced 44100 and the object's default sweep
        // for the renders to agree.
        Morvane reference;
        reference.freq = 300.0;
        reference.clip = 0.5;
        reference.skew = 0.3;
        // Both sides carry their phase from vector to vector, so one wrong decision about the
        // inlet also shows in the vectors after it.
        for (int v = 0; v < 40; ++v) {
            std::vector<const double*> inputs(5, nullptr);
            inputs[static_cast<std::size_t>(c.inlet)] = vector.data();
            // The inlet under test is reported connected even where the row expects it absent, so
            // the decision rests on the samples and not on the connection.
            for (int k = 0; k < 5; ++k)
                object->connect(k, k == c.inlet);
            std::vector<std::vector<double>> outs;
            ASSERT_TRUE(object->run(inputs, outs, c.n));

            const std::vector<double> copy = vector; // the engine reads, never writes inputs
            const double* given = c.present ? copy.data() : nullptr;
            // Set again before each generate, because the copy these point to lives for one pass
            // of the loop.
            reference.freq_in = c.inlet == 0 ? given : nullptr;
            reference.fm_in = c.inlet == 1 ? given : nullptr;
            reference.clip_in = c.inlet == 2 ? given : nullptr;
            reference.skew_in = c.inlet == 3 ? given : nullptr;
            reference.sync_in = c.inlet == 4 ? given : nullptr;
            std::vector<double> audio(static_cast<std::size_t>(c.n)),
                sync(static_cast<std::size_t>(c.n));
            reference.sync_out = sync.data();
            reference.generate(audio.data(), static_cast<int>(c.n));
            // NaN is unequal to itself, so this comparison also demands that the row with a NaN
            // frequency renders without any NaN.
            ASSERT_EQ(outs[0], audio) << "vector " << v;
            ASSERT_EQ(outs[1], sync) << "vector " << v;
        }
    }
}

// All five inlets connected, floats and bangs between vectors: bit for bit the engine's render.
TEST(MorvanePerform, RendersWhatTheEngineRenders) {
    const std::size_t total = 44100;
    std::vector<std::vector<double>> signals(5, std::vector<double>(total));
    for (std::size_t k = 0; k < total; ++k) {
        const double t = static_cast<double>(k) / 44100.0;
        // The four slow sines start at different values and run at different rates, so two inlets
        // swapped by mistake would not render alike.
        signals[0][k] = 300.0 + 200.0 * std::sin(TwoPi * 0.7 * t);
        signals[1][k] = 0.3 + 0.2 * std::sin(TwoPi * 3.0 * t);
        signals[2][k] = 0.5 + 0.3 * std::sin(TwoPi * 0.4 * t);
        signals[3][k] = 0.2 + 0.5 * std::sin(TwoPi * 0.3 * t);
        // A pulse every 150 samples does not line up with the vector sizes: at size 64 the first
        // three fall on positions 17, 39 and 61 of their vectors.
        signals[4][k] = k % 150 == 17 ? 1.0 : 0.0;
    }
    for (long vector_size : {64L, 1L, 2L, 3L, 13L, 512L}) {
        SCOPED_TRACE(vector_size);
        auto object = create_morvane("12");
        object->dsp(44100, vector_size);
        for (int k = 0; k < 5; ++k)
            object->connect(k, true);
        Morvane reference;
        // Must equal the creation argument above, or the sweeps differ in length.
        reference.Min_Sweep = 12;
        std::vector<double> audio, sync;
        for (std::size_t start = 0; start < total; start += static_cast<std::size_t>(vector_size)) {
            // The last vector may be shorter than the size announced with "dsp64": at 64 the 44100
            // samples end in one of 4, at 512 in one of 68.
            const long n =
                static_cast<long>(std::min(total - start, static_cast<std::size_t>(vector_size)));
            const std::size_t block = start / static_cast<std::size_t>(vector_size);
            // First at vector 7, then every 50 vectors, so the renders also have to agree after
            // long stretches without messages.
            if (block % 50 == 7) { // messages between vectors reach the next one
                object->send_float(0, 150.0);
                object->send_bang(4);
                reference.freq = 150.0;
                // The engine call that matches the bang on inlet 4, made before generate so that
                // both sides sync at the start of this vector.
                reference.hardsync_now(0);
            }
            std::vector<const double*> inputs;
            for (const auto& s : signals)
                inputs.push_back(s.data() + start);
            std::vector<std::vector<double>> outs;
            ASSERT_TRUE(object->run(inputs, outs, n));

            std::vector<double> a(static_cast<std::size_t>(n)), p(static_cast<std::size_t>(n));
            reference.freq_in = inputs[0];
            reference.fm_in = inputs[1];
            reference.clip_in = inputs[2];
            reference.skew_in = inputs[3];
            // The engine gets the sync vector even when it is all zeros, where the object takes
            // the inlet as absent. The two must sound the same, which at size 1 is put to the test
            // on nearly every vector.
            reference.sync_in = inputs[4];
            reference.sync_out = p.data();
            reference.generate(a.data(), static_cast<int>(n));
            ASSERT_EQ(outs[0], a) << "at " << start;
            ASSERT_EQ(outs[1], p) << "at " << start;
        }
    }
}

TEST(MorvaneSampleRate, FollowsEveryDsp64) {
    // Returns the length of the first cycle after checking that the later ones equal it. With
    // fewer than two pulses it returns 0, which fails the caller's comparison instead of reading
    // past the end, as the expectation above does not stop the function.
    auto cycle_length = [](standin::Instance& object, double freq, std::size_t total) {
        object.send_float(0, freq);
        const auto at = pulses(run(object, total).sync);
        EXPECT_GE(at.size(), 4u);
        for (std::size_t k = 2; k < at.size(); ++k)
            EXPECT_EQ(at[k] - at[k - 1], at[1] - at[0]);
        return at.size() < 2 ? 0u : at[1] - at[0];
    };
    auto object = create_morvane();
    object->dsp(44100, 64);
    EXPECT_EQ(cycle_length(*object, 441.0, 1000), 100u);
    // The same object goes on with its phase; 480 Hz must now give 48000 / 480 = 100 samples.
    object->dsp(48000, 64);
    EXPECT_EQ(cycle_length(*object, 480.0, 48000), 100u);
    // Zero, negative, NaN and infinite rates are refused. A fall back to 44100 would show as
    // cycles of about 92 samples instead of 100.
    for (double unusable : {0.0, -48000.0, std::nan(""), HUGE_VAL}) {
        SCOPED_TRACE(unusable);
        object->dsp(unusable, 64); // keeps 48000
        EXPECT_EQ(cycle_length(*object, 480.0, 2000), 100u);
    }

    // Created while the host reports 96000, or no usable rate (44100 then).
    struct Case {
        // Each frequency is a hundredth of the rate that should be in force, so one expected
        // length of 100 serves the whole table.
        double host_rate, freq;
    } const created[] = {{96000, 960}, {0, 441}, {-1, 441}};
    for (const Case& c : created) {
        SCOPED_TRACE(c.host_rate);
        morvane_plugin();
        // Set before creation, since it is the rate the host reports at that moment that is under
        // test.
        Host::set_sample_rate(c.host_rate);
        auto fresh = Host::create("morvane~");
        // For 0 and -1 this announcement is unusable as well, so the 44100 chosen at creation has
        // to survive it.
        fresh->dsp(c.host_rate, 64); // announces the same rate
        EXPECT_EQ(cycle_length(*fresh, c.freq, 2000), 100u);
        // The host's rate is shared between tests, so it is put back for those that follow.
        Host::set_sample_rate(44100);
    }
}

} // namespace

// The host gives an unconnected inlet zeros, so perform does not look at it: a vector that the
// host reports unconnected is ignored, and counts again once "dsp64" reports it connected.
TEST(MorvanePerform, UnconnectedInletsAreNotLookedAt) {
    // No inlet is reported connected here, although perform is handed real buffers for all five.
    auto object = create_morvane();
    object->send_float(0, 300.0);
    object->dsp(44100, 64);
    std::vector<std::vector<double>> in(5, std::vector<double>(64, 0.0)),
        out(2, std::vector<double>(64));
    // 5000 Hz has cycles of about 9 samples against 147 at 300 Hz, so even a single look at this
    // vector would change the audio.
    std::fill(in[0].begin(), in[0].end(), 5000.0);
    double* ins[5];
    double* outs[2] = {out[0].data(), out[1].data()};
    for (int k = 0; k < 5; ++k)
        ins[k] = in[static_cast<std::size_t>(k)].data();

    Morvane scalar, signal;
    scalar.freq = signal.freq = 300.0;
    std::vector<double> audio(64), sync(64);
    for (int v = 0; v < 4; ++v) {
        ASSERT_TRUE(object->perform_with(ins, outs, 64));
        scalar.sync_out = sync.data();
        scalar.generate(audio.data(), 64);
        ASSERT_EQ(out[0], audio) << "vector " << v;
    }
    object->connect(0, true); // the host sends "dsp64" again with inlet 0 connected
    // Copies the whole engine state after four vectors, so the reference goes on from the phase
    // the object has reached; a fresh engine would start a new cycle and differ.
    signal = scalar;
    signal.freq_in = in[0].data();
    for (int v = 0; v < 4; ++v) {
        ASSERT_TRUE(object->perform_with(ins, outs, 64));
        signal.sync_out = sync.data();
        signal.generate(audio.data(), 64);
        ASSERT_EQ(out[0], audio) << "vector " << v;
    }
}
