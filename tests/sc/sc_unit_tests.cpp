// The SuperCollider plug-in file driven in-process as the server drives it: loaded with dlopen,
// handed an interface table, its unit constructed in memory of the size it defined, with wires
// of each rate, and its calculation function called block after block (in a real-time context
// where the build has RealtimeSanitizer). What scsynth cannot show: every combination of input
// rates at several block sizes under the sanitizers (scsynth cannot load a sanitized plug-in),
// the real-time pool given back in full, an allocation failure, and inputs that share the
// outputs' memory, as the server may arrange.
//
//   MORVANE_SC_PLUGIN=path/MorvaneUGens.so sc_unit_tests
#include <gtest/gtest.h>

#include "sc_standin_server.h"
// The interface's shorthands for its table (Print, RTAlloc, ...) would clash with GoogleTest's
// names; this file calls the table's members by name.
#undef Print

#include <cmath>
#include <cstdlib>
#include <cstring>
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
        const float s = u.outputs[1][static_cast<std::size_t>(i)];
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
            x = unit(rng) < 0.01f ? 1.0f : 0.0f;
            break;
        default:
            x = unit(rng);
            break;
        }
        if (rng() % 211 == 0)
            x = bad[rng() % 6];
    }
}

TEST_F(ScUnit, LoadsAsTheServerExpects) {
    EXPECT_EQ(server().api_version, 3);
    EXPECT_EQ(server().server_type, 0);
    EXPECT_EQ(server().unit_flags, 0u);
    EXPECT_EQ(server().unit_name, "Morvane");
    EXPECT_GT(server().unit_size, sizeof(Unit));
    EXPECT_NE(server().dtor, nullptr);
}

// Every combination of the five inputs' rates, at blocks of 1, 64 and 1024: valid output from
// the first sample on, the whole pool given back.
TEST_F(ScUnit, EveryCombinationOfInputRates) {
    const InputRate all[] = {InputRate::fixed, InputRate::control, InputRate::audio};
    std::mt19937 rng(3);
    for (int block : {1, 64, 1024}) {
        for (int combination = 0; combination < 243; ++combination) {
            InputRate rates[5];
            int c = combination;
            for (auto& r : rates) {
                r = all[c % 3];
                c /= 3;
            }
            TestUnit u(block, rates, 10.0f, 48000.0);
            for (int k = 0; k < 5; ++k)
                fill(u, rng, k);
            u.construct();
            ASSERT_NE(u.unit->mCalcFunc, nullptr);
            EXPECT_TRUE(u.outputs[0][0] >= -1.0f && u.outputs[0][0] <= 1.0f)
                << "the constructor's first sample, combination " << combination;
            const int blocks = block == 1 ? 300 : 12;
            for (int b = 0; b < blocks; ++b) {
                for (int k = 0; k < 5; ++k)
                    fill(u, rng, k);
                u.next();
                ASSERT_TRUE(valid(u)) << "combination " << combination << ", block " << block;
            }
            u.destroy();
            ASSERT_TRUE(server().allocations.empty()) << "the pool was not given back";
        }
    }
    EXPECT_EQ(server().printed, "");
}

// The constructor's first sample is the first block's first sample: rendered on a copy, it does
// not advance the oscillator.
TEST_F(ScUnit, TheFirstSampleIsTheFirstBlocksFirst) {
    const InputRate rates[5] = {InputRate::audio, InputRate::fixed, InputRate::control,
                                InputRate::fixed, InputRate::fixed};
    TestUnit u(64, rates, 10.0f, 44100.0);
    u.inputs[0].assign(64, 441.0f);
    u.inputs[2][0] = 0.3f;
    u.construct();
    const float first = u.outputs[0][0], first_sync = u.outputs[1][0];
    u.next();
    EXPECT_EQ(u.outputs[0][0], first);
    EXPECT_EQ(u.outputs[1][0], first_sync);
    u.destroy();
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
