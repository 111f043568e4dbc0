// SPDX-License-Identifier: MIT
// The SuperCollider plug-in file driven in-process as the server drives it: loaded with dlopen,
// handed an interface table, its unit constructed in memory of the size it defined, with wires
// of each rate, and its calculation function called block after block (in a real-time context
// where the build has RealtimeSanitizer). What scsynth cannot show: every combination of input
// rates at several block sizes under the sanitizers (scsynth cannot load a sanitized plug-in),
// the real-time pool given back in full, an allocation failure, inputs that share the outputs'
// memory, as the server may arrange, and each of SuperCollider's input rules against the
// rules' reference (sc_rules_reference.h), in every build.
//
//   MORVANE_SC_PLUGIN=path/MorvaneUGens.so sc_unit_tests
#include <gtest/gtest.h>

#include "sc_rules_reference.h"
#include "sc_standin_server.h"
// The interface's shorthands for its table (Print, RTAlloc, ...) would clash with GoogleTest's
// names; this file calls the table's members by name.
#undef Print

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <random>
#include <string>
#include <vector>

#if defined(__has_feature)
#if __has_feature(realtime_sanitizer)
#define SC_TEST_REALTIME [[clang::nonblocking]]
#endif
#endif
#ifndef SC_TEST_REALTIME
#define SC_TEST_REALTIME
#endif

namespace {

using sc_standin::InputRate;
using sc_standin::server;
using sc_standin::UnitShape;

// The shapes a unit takes: the class MorvaneSync's (the audio and the pulses), Morvane's (the
// audio alone), and MorvaneSync.kr's.
const UnitShape With_Pulses{"MorvaneSync", 2, false};
const UnitShape Audio_Alone{"Morvane", 1, false};
const UnitShape Control_Rate{"MorvaneSync", 2, true};

// The plug-in file, loaded once.
bool plugin_loaded() {
    static const bool loaded = [] {
        const char* path = std::getenv("MORVANE_SC_PLUGIN");
        return path != nullptr && sc_standin::load(path);
    }();
    return loaded;
}

// One unit, its calculation function called in a real-time context where the build has
// RealtimeSanitizer.
struct TestUnit : sc_standin::UnitLayout {
    using UnitLayout::UnitLayout;
    void next() SC_TEST_REALTIME { unit->mCalcFunc(unit, n); }
};

class ScUnit : public ::testing::Test {
protected:
    void SetUp() override {
        if (std::getenv("MORVANE_SC_PLUGIN") == nullptr)
            GTEST_SKIP() << "MORVANE_SC_PLUGIN is not set";
        ASSERT_TRUE(plugin_loaded()) << std::getenv("MORVANE_SC_PLUGIN");
        server().printed.clear();
        server().refuse_allocations = false;
    }
    void TearDown() override {
        EXPECT_EQ(server().foreign_frees, 0) << "freed what the pool did not give";
    }
};

bool valid(const TestUnit& u) {
    for (int i = 0; i < u.n; ++i) {
        const float a = u.outputs[0][static_cast<std::size_t>(i)];
        const float s = u.outputs.size() > 1 ? u.outputs[1][static_cast<std::size_t>(i)] : 0.0f;
        if (!(a >= -1.0f && a <= 1.0f) || !(s == 0.0f || s == 1.0f))
            return false;
    }
    return true;
}

// Fills input k for one block: typical values, now and then a bad one.
void fill(TestUnit& u, std::mt19937& rng, int k) {
    static const float bad[] = {NAN, INFINITY, -INFINITY, 1e30f, -1e30f, 0.0f};
    std::uniform_real_distribution<float> unit(0.0f, 1.0f);
    for (float& x : u.inputs[static_cast<std::size_t>(k)]) {
        switch (k) {
        case 0:
            x = 20.0f + 5000.0f * unit(rng);
            break;
        case 1:
            x = 2.0f * unit(rng) - 1.0f;
            break;
        case 4:
            x = unit(rng) < 0.01f ? 0.1f + unit(rng) : 0.0f;
            break;
        default:
            x = unit(rng);
            break;
        }
        if (rng() % 211 == 0)
            x = bad[rng() % 6];
    }
}

// The two units the classes name, one unit under two names.
TEST_F(ScUnit, LoadsAsTheServerExpects) {
    EXPECT_EQ(server().api_version, 3);
    EXPECT_EQ(server().server_type, 0);
    ASSERT_EQ(server().units.size(), 2u);
    const auto& audio = server().units["Morvane"];
    const auto& pulses = server().units["MorvaneSync"];
    EXPECT_EQ(audio.flags, 0u);
    EXPECT_GT(audio.size, sizeof(Unit));
    EXPECT_NE(audio.dtor, nullptr);
    EXPECT_EQ(pulses.size, audio.size);
    EXPECT_EQ(pulses.ctor, audio.ctor);
    EXPECT_EQ(pulses.dtor, audio.dtor);
}

// Every combination of the five inputs' rates, at blocks of 1, 64 and 1024, for each shape of
// unit: valid output from the first sample on, the whole pool given back.
TEST_F(ScUnit, EveryCombinationOfInputRates) {
    const InputRate all[] = {InputRate::fixed, InputRate::control, InputRate::audio};
    std::mt19937 rng(3);
    for (const UnitShape& shape : {With_Pulses, Audio_Alone, Control_Rate})
        for (int block : {1, 64, 1024}) {
            for (int combination = 0; combination < 243; ++combination) {
                InputRate rates[5];
                int c = combination;
                for (auto& r : rates) {
                    r = all[c % 3];
                    c /= 3;
                }
                TestUnit u(block, rates, 10.0f, 48000.0, shape);
                for (int k = 0; k < 5; ++k)
                    fill(u, rng, k);
                u.construct();
                ASSERT_NE(u.unit->mCalcFunc, nullptr);
                EXPECT_TRUE(u.outputs[0][0] >= -1.0f && u.outputs[0][0] <= 1.0f)
                    << "the constructor's first sample, combination " << combination;
                const int blocks = u.n == 1 ? 300 : 12;
                for (int b = 0; b < blocks; ++b) {
                    for (int k = 0; k < 5; ++k)
                        fill(u, rng, k);
                    u.next();
                    ASSERT_TRUE(valid(u)) << shape.name << (shape.control_rate ? ".kr" : ".ar")
                                          << ", combination " << combination << ", block " << block;
                }
                u.destroy();
                ASSERT_TRUE(server().allocations.empty()) << "the pool was not given back";
            }
        }
    EXPECT_EQ(server().printed, "");
}

// The constructor's first sample is the first block's first sample: rendered on copies, it
// does not advance the oscillator or the sync input's state, whatever the unit's shape.
TEST_F(ScUnit, TheFirstSampleIsTheFirstBlocksFirst) {
    const InputRate rates[5] = {InputRate::audio, InputRate::fixed, InputRate::control,
                                InputRate::fixed, InputRate::audio};
    for (const UnitShape& shape : {With_Pulses, Audio_Alone, Control_Rate}) {
        TestUnit u(64, rates, 10.0f, 44100.0, shape);
        u.inputs[0].assign(64, shape.control_rate ? 20.0f : 441.0f);
        u.inputs[2][0] = 0.3f;
        u.inputs[4].assign(64, 0.0f);
        u.inputs[4][0] = 0.5f; // high from the start: no sync there
        u.construct();
        std::vector<float> first;
        for (const auto& out : u.outputs)
            first.push_back(out[0]);
        u.next();
        for (std::size_t k = 0; k < u.outputs.size(); ++k)
            EXPECT_EQ(u.outputs[k][0], first[k]) << shape.name << ", output " << k;
        u.destroy();
    }
}

// SuperCollider's input rules, a row each: the plug-in renders, bit for bit, what the rules'
// reference renders from the same inputs. The rows are the cases a SuperCollider user meets:
// exact zeros on audio-rate inputs, triggers of any height, trigger controls, control rate.
TEST_F(ScUnit, InputsFollowSuperCollidersRules) {
    using Input = std::function<float(long)>; // a sample (audio rate) or a block's value
    struct Row {
        const char* rule;
        UnitShape shape;
        InputRate rates[5];
        Input inputs[5];
    };
    const InputRate F = InputRate::fixed, C = InputRate::control, A = InputRate::audio;
    auto value = [](float v) { return Input([v](long) { return v; }); };
    auto every = [](long period, float high, float low = 0.0f) {
        return Input([=](long i) { return i % period < period / 2 ? high : low; });
    };
    auto impulses = [](long period, float height) {
        return Input([=](long i) { return i % period == 0 ? height : 0.0f; });
    };
    const Row rows[] = {
        {"an audio-rate freq of exact 0 is 0 Hz, not an unconnected input",
         With_Pulses,
         {A, F, F, F, F},
         {every(640, 0.0f, 330.0f), value(0), value(0.3f), value(0), value(0)}},
        {"an audio-rate clip of exact 0 is a cosine again",
         With_Pulses,
         {F, F, A, F, F},
         {value(220), value(0), every(3200, 1.0f), value(0), value(0)}},
        {"audio-rate fm and skew of exact 0 are signals",
         With_Pulses,
         {F, A, F, A, F},
         {value(180), every(128, 0.0f, 1.0f), value(0.3f), every(256, 0.0f, -0.6f), value(0)}},
        {"impulses of 0.5 sync at each",
         With_Pulses,
         {F, F, F, F, A},
         {value(97), value(0), value(0.5f), value(0), impulses(700, 0.5f)}},
        {"a pulse wave syncs once per rise, not on every high sample",
         With_Pulses,
         {F, F, F, F, A},
         {value(61), value(0), value(0.2f), value(0.1f), every(900, 0.3f)}},
        {"a sync high from the first sample does not sync there",
         With_Pulses,
         {F, F, F, F, A},
         {value(150), value(0), value(0.5f), value(0), every(1 << 20, 1.0f)}},
        {"a trigger control, 1 for one block, syncs once",
         With_Pulses,
         {F, F, F, F, C},
         {value(83), value(0), value(0.5f), value(0), impulses(9, 1.0f)}},
        {"a control-rate sync held high for blocks syncs once per rise",
         With_Pulses,
         {F, C, F, F, C},
         {value(200), every(8, 0.5f, -1.0f), value(0.3f), value(0), every(12, 1.0f)}},
        {"a fixed sync never syncs",
         With_Pulses,
         {F, F, F, F, F},
         {value(130), value(0), value(0.4f), value(0), value(1.0f)}},
        {"the audio alone, every input at audio rate",
         Audio_Alone,
         {A, A, A, A, A},
         {every(2000, 300.0f, 0.0f), every(500, 0.5f), every(1500, 1.0f), every(700, 0.5f),
          impulses(333, 0.5f)}},
        {"control rate: one sample per block at the control rate",
         Control_Rate,
         {F, F, C, F, C},
         {value(9), value(0), every(40, 0.8f), value(0.2f), impulses(50, 0.7f)}},
        {"control rate: an audio-rate input is read at its block's first sample",
         Control_Rate,
         {A, F, F, A, A},
         {every(64 * 60, 4.0f, 12.0f), value(0), value(0.5f), every(64 * 20, -0.5f, 0.5f),
          impulses(64 * 45, 1.0f)}},
    };
    constexpr int Block = 64;
    for (const Row& row : rows) {
        SCOPED_TRACE(row.rule);
        TestUnit u(Block, row.rates, 12.0f, 48000.0, row.shape);
        const int n = u.n;
        const double unit_rate = row.shape.control_rate ? 48000.0 / Block : 48000.0;
        // Block b's inputs: audio-rate samples b * Block.., else block b's value.
        auto fill_block = [&](long b) {
            for (int k = 0; k < 5; ++k) {
                auto& in = u.inputs[static_cast<std::size_t>(k)];
                const bool audio = row.rates[k] == InputRate::audio;
                for (std::size_t i = 0; i < in.size(); ++i)
                    in[i] = row.inputs[k](audio ? b * Block + static_cast<long>(i) : b);
            }
        };
        fill_block(0);
        sc_rules::ReferenceUnit reference(unit_rate, n, 12.0f, 12, u.inputs[4][0]);
        u.construct();
        sc_rules::Rate rates[5];
        for (int k = 0; k < 5; ++k)
            rates[k] = row.rates[k] == InputRate::audio     ? sc_rules::Rate::audio
                       : row.rates[k] == InputRate::control ? sc_rules::Rate::control
                                                            : sc_rules::Rate::fixed;
        std::vector<float> audio(static_cast<std::size_t>(n)), pulses(audio.size());
        int syncs = 0;
        long b = 0;
        for (; b < 300; ++b) {
            fill_block(b);
            const float* values[5];
            for (int k = 0; k < 5; ++k)
                values[k] = u.inputs[static_cast<std::size_t>(k)].data();
            reference.render(rates, values, audio.data(), pulses.data());
            u.next();
            const bool same_audio =
                std::memcmp(u.outputs[0].data(), audio.data(), audio.size() * sizeof(float)) == 0;
            const bool same_pulses =
                u.outputs.size() < 2 ||
                std::memcmp(u.outputs[1].data(), pulses.data(), pulses.size() * sizeof(float)) == 0;
            if (!same_audio || !same_pulses) {
                ADD_FAILURE() << (same_audio ? "the sync pulses differ" : "the audio differs")
                              << " from the rules' in block " << b;
                break;
            }
            for (float p : pulses)
                syncs += p == 1.0f;
        }
        if (b == 300) {
            EXPECT_GT(syncs, 0) << "the render never started a cycle";
        }
        u.destroy();
    }
}

// Where the server hands an output the memory of an input, the render is the same.
TEST_F(ScUnit, InputsMayShareTheOutputsMemory) {
    const InputRate rates[5] = {InputRate::audio, InputRate::audio, InputRate::audio,
                                InputRate::audio, InputRate::audio};
    for (int shared = 0; shared < 5; ++shared) {
        TestUnit apart(64, rates, 12.0f, 48000.0), together(64, rates, 12.0f, 48000.0);
        // Input `shared` and output 0 share a buffer in `together`.
        together.in_buffers[static_cast<std::size_t>(shared)] = together.out_buffers[0];
        apart.construct();
        together.construct();
        std::mt19937 rng_a(9), rng_b(9);
        for (int b = 0; b < 40; ++b) {
            for (int k = 0; k < 5; ++k) {
                fill(apart, rng_a, k);
                fill(together, rng_b, k);
                std::copy(together.inputs[static_cast<std::size_t>(k)].begin(),
                          together.inputs[static_cast<std::size_t>(k)].end(),
                          together.in_buffers[static_cast<std::size_t>(k)]);
            }
            apart.next();
            together.next();
            ASSERT_EQ(std::memcmp(apart.outputs[0].data(), together.outputs[0].data(),
                                  64 * sizeof(float)),
                      0)
                << "input " << shared << " shared with the audio output, block " << b;
            ASSERT_EQ(std::memcmp(apart.outputs[1].data(), together.outputs[1].data(),
                                  64 * sizeof(float)),
                      0);
        }
        apart.destroy();
        together.destroy();
    }
}

// Without room in the pool the unit says so once, is silent, and its destructor is safe.
TEST_F(ScUnit, WithoutPoolMemoryTheUnitIsSilent) {
    const InputRate rates[5] = {InputRate::fixed, InputRate::fixed, InputRate::fixed,
                                InputRate::fixed, InputRate::fixed};
    TestUnit u(256, rates, 10.0f, 48000.0);
    u.inputs[0][0] = 300.0f;
    server().refuse_allocations = true;
    u.construct();
    server().refuse_allocations = false;
    EXPECT_NE(server().printed.find("alloc failed"), std::string::npos);
    ASSERT_NE(u.unit->mCalcFunc, nullptr);
    u.next();
    for (float x : u.outputs[0])
        ASSERT_EQ(x, 0.0f);
    u.destroy();
    EXPECT_TRUE(server().allocations.empty());
}

// The minSweep rules and their messages; 0 draws from the server's seed.
TEST_F(ScUnit, MinSweepMessages) {
    struct Row {
        float value;
        const char* printed;
    } const rows[] = {{4.0f, ""},
                      {100.0f, ""},
                      {0.0f, ""},
                      {3.0f, "morv~ min sweep range: 4-100\n"},
                      {101.0f, "morv~ min sweep range: 4-100\n"},
                      {10.5f, "morv~ min sweep must be integer (4-100)\n"},
                      {NAN, "morv~ min sweep must be integer (4-100)\n"},
                      {INFINITY, "morv~ min sweep must be integer (4-100)\n"},
                      {-3e9f, "morv~ min sweep must be integer (4-100)\n"}};
    const InputRate rates[5] = {InputRate::fixed, InputRate::fixed, InputRate::fixed,
                                InputRate::fixed, InputRate::fixed};
    for (const Row& row : rows) {
        server().printed.clear();
        TestUnit u(64, rates, row.value, 48000.0);
        u.inputs[0][0] = 200.0f;
        u.construct();
        EXPECT_EQ(server().printed, row.printed) << row.value;
        u.next();
        EXPECT_TRUE(valid(u));
        u.destroy();
    }
}

} // namespace
