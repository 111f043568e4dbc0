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

#include <SC_InterfaceTable.h>
#include <SC_Rate.h>
#include <SC_Unit.h>
#include <SC_Wire.h>
// The interface's shorthands for its table (Print, RTAlloc, ...) would clash with GoogleTest's
// names; this file calls the table's members by name.
#undef Print

#include <dlfcn.h>

#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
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

// --- The server's side of the interface, as far as the plug-in uses it ---
struct Server {
    std::string printed;
    std::map<void*, std::size_t> allocations; // the real-time pool's blocks in use
    bool refuse_allocations = false;
    std::string unit_name;
    std::size_t unit_size = 0;
    UnitCtorFunc ctor = nullptr;
    UnitDtorFunc dtor = nullptr;
    int seed = 12345;
};
Server* server = nullptr;

int print(const char* format, ...) {
    char text[1024];
    va_list args;
    va_start(args, format);
    const int n = std::vsnprintf(text, sizeof text, format, args);
    va_end(args);
    server->printed += text;
    return n;
}
int32 ran_seed() {
    return server->seed;
}
bool define_unit(const char* name, size_t size, UnitCtorFunc ctor, UnitDtorFunc dtor,
                 uint32 flags) {
    server->unit_name = name;
    server->unit_size = size;
    server->ctor = ctor;
    server->dtor = dtor;
    return flags == 0;
}
void* rt_alloc(World*, size_t size) {
    if (server->refuse_allocations)
        return nullptr;
    void* p = std::malloc(size);
    server->allocations[p] = size;
    return p;
}
void rt_free(World*, void* p) {
    EXPECT_EQ(server->allocations.erase(p), 1u) << "freed what the pool did not give";
    std::free(p);
}
void clear_unit_outputs(Unit* unit, int n) {
    for (uint32 k = 0; k < unit->mNumOutputs; ++k)
        for (int i = 0; i < n; ++i)
            unit->mOutBuf[k][i] = 0.0f;
}

// The plug-in file, loaded once.
struct Plugin {
    void* handle = nullptr;
    InterfaceTable table{};
    int api_version = -1, server_type = -1;

    Plugin() {
        const char* path = std::getenv("MORVANE_SC_PLUGIN");
        if (path == nullptr)
            return;
        handle = dlopen(path, RTLD_NOW | RTLD_LOCAL);
        if (handle == nullptr)
            return;
        auto version = reinterpret_cast<int (*)()>(dlsym(handle, "api_version"));
        auto type = reinterpret_cast<int (*)()>(dlsym(handle, "server_type"));
        auto load = reinterpret_cast<void (*)(InterfaceTable*)>(dlsym(handle, "load"));
        if (version == nullptr || type == nullptr || load == nullptr) {
            handle = nullptr;
            return;
        }
        api_version = version();
        server_type = type();
        table.fPrint = &print;
        table.fRanSeed = &ran_seed;
        table.fDefineUnit = &define_unit;
        table.fRTAlloc = &rt_alloc;
        table.fRTFree = &rt_free;
        table.fClearUnitOutputs = &clear_unit_outputs;
        load(&table);
    }
};

Server& the_server() {
    static Server s;
    server = &s;
    return s;
}
Plugin& the_plugin() {
    the_server();
    static Plugin p;
    return p;
}

enum class InputRate { fixed = calc_ScalarRate, control = calc_BufRate, audio = calc_FullRate };

// One unit with its wires and buffers, as the server lays them out for a block of n samples.
struct TestUnit {
    int n;
    Rate rate{};
    std::vector<Wire> wires;
    std::vector<Wire*> wire_pointers;
    std::vector<std::vector<float>> inputs;
    std::vector<float*> in_buffers;
    std::vector<std::vector<float>> outputs;
    std::vector<float*> out_buffers;
    std::unique_ptr<unsigned char[]> memory;
    Unit* unit = nullptr;
    int world_stand_in = 0; // the plug-in only passes the world back to the pool

    TestUnit(int block, const InputRate (&rates)[5], float min_sweep, double sample_rate)
        : n(block), wires(6), wire_pointers(6), inputs(6), in_buffers(6), outputs(2),
          out_buffers(2) {
        rate.mSampleRate = sample_rate;
        rate.mBufLength = n;
        for (int k = 0; k < 6; ++k) {
            const InputRate r = k < 5 ? rates[k] : InputRate::fixed;
            wires[static_cast<std::size_t>(k)].mCalcRate = static_cast<int32>(r);
            inputs[static_cast<std::size_t>(k)].assign(
                r == InputRate::audio ? static_cast<std::size_t>(n) : 1u, 0.0f);
            in_buffers[static_cast<std::size_t>(k)] = inputs[static_cast<std::size_t>(k)].data();
            wire_pointers[static_cast<std::size_t>(k)] = &wires[static_cast<std::size_t>(k)];
        }
        inputs[5][0] = min_sweep;
        for (int k = 0; k < 2; ++k) {
            outputs[static_cast<std::size_t>(k)].assign(static_cast<std::size_t>(n), -7.0f);
            out_buffers[static_cast<std::size_t>(k)] = outputs[static_cast<std::size_t>(k)].data();
        }
        const std::size_t size = the_plugin().handle != nullptr ? the_server().unit_size : 0;
        memory.reset(new unsigned char[size]());
        unit = reinterpret_cast<Unit*>(memory.get());
        unit->mWorld = reinterpret_cast<World*>(&world_stand_in);
        unit->mNumInputs = 6;
        unit->mNumOutputs = 2;
        unit->mCalcRate = calc_FullRate;
        unit->mInput = wire_pointers.data();
        unit->mRate = &rate;
        unit->mInBuf = in_buffers.data();
        unit->mOutBuf = out_buffers.data();
        unit->mBufLength = n;
    }
    void construct() { the_server().ctor(unit); }
    void next() SC_TEST_REALTIME { unit->mCalcFunc(unit, n); }
    void destroy() { the_server().dtor(unit); }
};

class ScUnit : public ::testing::Test {
protected:
    void SetUp() override {
        if (std::getenv("MORVANE_SC_PLUGIN") == nullptr)
            GTEST_SKIP() << "MORVANE_SC_PLUGIN is not set";
        ASSERT_NE(the_plugin().handle, nullptr) << dlerror();
        the_server().printed.clear();
        the_server().refuse_allocations = false;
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
    EXPECT_EQ(the_plugin().api_version, 3);
    EXPECT_EQ(the_plugin().server_type, 0);
    EXPECT_EQ(the_server().unit_name, "Morvane");
    EXPECT_GT(the_server().unit_size, sizeof(Unit));
    EXPECT_NE(the_server().dtor, nullptr);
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
            ASSERT_TRUE(the_server().allocations.empty()) << "the pool was not given back";
        }
    }
    EXPECT_EQ(the_server().printed, "");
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
    the_server().refuse_allocations = true;
    u.construct();
    the_server().refuse_allocations = false;
    EXPECT_NE(the_server().printed.find("alloc failed"), std::string::npos);
    ASSERT_NE(u.unit->mCalcFunc, nullptr);
    u.next();
    for (float x : u.outputs[0])
        ASSERT_EQ(x, 0.0f);
    u.destroy();
    EXPECT_TRUE(the_server().allocations.empty());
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
        the_server().printed.clear();
        TestUnit u(64, rates, row.value, 48000.0);
        u.inputs[0][0] = 200.0f;
        u.construct();
        EXPECT_EQ(the_server().printed, row.printed) << row.value;
        u.next();
        EXPECT_TRUE(valid(u));
        u.destroy();
    }
}

} // namespace
