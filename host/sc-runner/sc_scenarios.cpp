// A stand-in for SuperCollider's server, as far as a UGen plug-in file sees it: loads the file
// (dlopen, or LoadLibrary on Windows), hands it an interface table, and drives its unit through
// fixed scenarios as the server would (a unit in memory of the size it defined, wires of each
// rate, its constructor, block after block of its calculation function, its destructor). Prints
// one line per scenario: its name, the digest of every output sample's bits, and what the unit
// printed. The same scenarios on every platform give the same lines where the plug-in renders
// the same samples, so the Windows file, run under Wine, is compared with the Linux one.
//
//   morvane-sc-scenarios PLUGIN_FILE OUTPUT.txt
#include <SC_InterfaceTable.h>
#include <SC_Rate.h>
#include <SC_Unit.h>
#include <SC_Wire.h>

#if defined(_WIN32)
#include <windows.h>
#else
#include <dlfcn.h>
#endif

#include <cmath>
#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

// --- The server's side ---
std::string printed;
std::size_t unit_size = 0;
UnitCtorFunc unit_ctor = nullptr;
UnitDtorFunc unit_dtor = nullptr;
long allocations = 0;

int print_text(const char* format, ...) {
    char text[1024];
    va_list args;
    va_start(args, format);
    const int n = std::vsnprintf(text, sizeof text, format, args);
    va_end(args);
    printed += text;
    return n;
}
int32 ran_seed() {
    return 1234567; // the same draw everywhere
}
bool define_unit(const char* name, size_t size, UnitCtorFunc ctor, UnitDtorFunc dtor, uint32) {
    if (std::strcmp(name, "Morvane") != 0)
        return false;
    unit_size = size;
    unit_ctor = ctor;
    unit_dtor = dtor;
    return true;
}
void* rt_alloc(World*, size_t size) {
    ++allocations;
    return std::malloc(size);
}
void rt_free(World*, void* p) {
    --allocations;
    std::free(p);
}
void clear_unit_outputs(Unit* unit, int n) {
    for (uint32 k = 0; k < unit->mNumOutputs; ++k)
        for (int i = 0; i < n; ++i)
            unit->mOutBuf[k][i] = 0.0f;
}

// A portable generator of test inputs (the same numbers on every platform and C library).
struct Numbers {
    std::uint64_t state;
    explicit Numbers(std::uint64_t seed) : state(seed) {}
    std::uint32_t next() {
        state = state * 6364136223846793005ull + 1442695040888963407ull;
        return static_cast<std::uint32_t>(state >> 33);
    }
    float unit() { return static_cast<float>(next() % 1000000u) / 1000000.0f; }
};

float input_value(Numbers& numbers, int k) {
    const std::uint32_t pick = numbers.next() % 400u;
    if (pick == 0)
        return NAN;
    if (pick == 1)
        return INFINITY;
    if (pick == 2)
        return -INFINITY;
    switch (k) {
    case 0:
        return 20.0f + 9000.0f * numbers.unit();
    case 1:
        return 3.0f * numbers.unit() - 1.5f;
    case 2:
        return 1.2f * numbers.unit() - 0.1f;
    case 3:
        return 2.4f * numbers.unit() - 1.2f;
    default:
        return numbers.next() % 300u == 0 ? 1.0f : 0.0f;
    }
}

struct Digest {
    std::uint64_t h = 1469598103934665603ull;
    void add(float x) {
        std::uint32_t bits;
        std::memcpy(&bits, &x, sizeof bits);
        for (int b = 0; b < 4; ++b) {
            h ^= (bits >> (8 * b)) & 0xffu;
            h *= 1099511628211ull;
        }
    }
};

// One scenario: the five inputs' rates (0 fixed, 1 control, 2 audio), a block size, a minSweep.
std::string run(const int (&rates)[5], int n, float min_sweep, int blocks, std::uint64_t seed) {
    printed.clear();
    std::vector<Wire> wires(6);
    std::vector<Wire*> wire_pointers(6);
    std::vector<std::vector<float>> inputs(6);
    std::vector<float*> in_buffers(6);
    std::vector<std::vector<float>> outputs(2, std::vector<float>(static_cast<std::size_t>(n)));
    std::vector<float*> out_buffers = {outputs[0].data(), outputs[1].data()};
    static const int32 calc[3] = {calc_ScalarRate, calc_BufRate, calc_FullRate};
    for (std::size_t k = 0; k < 6; ++k) {
        const int r = k < 5 ? rates[k] : 0;
        wires[k].mCalcRate = calc[r];
        inputs[k].assign(r == 2 ? static_cast<std::size_t>(n) : 1u, 0.0f);
        in_buffers[k] = inputs[k].data();
        wire_pointers[k] = &wires[k];
    }
    inputs[5][0] = min_sweep;
    Rate rate{};
    rate.mSampleRate = 48000.0;
    rate.mBufLength = n;
    std::vector<unsigned char> memory(unit_size);
    Unit* unit = reinterpret_cast<Unit*>(memory.data());
    int world = 0;
    unit->mWorld = reinterpret_cast<World*>(&world);
    unit->mNumInputs = 6;
    unit->mNumOutputs = 2;
    unit->mCalcRate = calc_FullRate;
    unit->mInput = wire_pointers.data();
    unit->mRate = &rate;
    unit->mInBuf = in_buffers.data();
    unit->mOutBuf = out_buffers.data();
    unit->mBufLength = n;

    Numbers numbers(seed);
    auto fill = [&] {
        for (std::size_t k = 0; k < 5; ++k)
            for (float& x : inputs[k])
                x = input_value(numbers, static_cast<int>(k));
    };
    Digest digest;
    fill();
    unit_ctor(unit);
    digest.add(outputs[0][0]);
    digest.add(outputs[1][0]);
    for (int b = 0; b < blocks; ++b) {
        fill();
        unit->mCalcFunc(unit, n);
        for (const auto& out : outputs)
            for (float x : out)
                digest.add(x);
    }
    unit_dtor(unit);
    std::string text; // the digest in hex, written out by hand: C libraries print %llx apart
    for (int shift = 60; shift >= 0; shift -= 4)
        text += "0123456789abcdef"[(digest.h >> shift) & 0xfu];
    for (char& c : printed)
        if (c == '\n')
            c = '|';
    return text + " " + printed;
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: morvane-sc-scenarios PLUGIN_FILE OUTPUT.txt\n");
        return 2;
    }
#if defined(_WIN32)
    HMODULE library = LoadLibraryA(argv[1]);
    auto symbol = [&](const char* name) {
        return library != nullptr ? reinterpret_cast<void*>(GetProcAddress(library, name))
                                  : nullptr;
    };
#else
    void* library = dlopen(argv[1], RTLD_NOW | RTLD_LOCAL);
    auto symbol = [&](const char* name) {
        return library != nullptr ? dlsym(library, name) : nullptr;
    };
#endif
    auto api_version = reinterpret_cast<int (*)()>(symbol("api_version"));
    auto server_type = reinterpret_cast<int (*)()>(symbol("server_type"));
    auto load = reinterpret_cast<void (*)(InterfaceTable*)>(symbol("load"));
    if (api_version == nullptr || server_type == nullptr || load == nullptr) {
        std::fprintf(stderr, "morvane-sc-scenarios: %s is not a plug-in file\n", argv[1]);
        return 1;
    }
    static InterfaceTable table{};
    table.fPrint = &print_text;
    table.fRanSeed = &ran_seed;
    table.fDefineUnit = &define_unit;
    table.fRTAlloc = &rt_alloc;
    table.fRTFree = &rt_free;
    table.fClearUnitOutputs = &clear_unit_outputs;
    load(&table);
    if (unit_ctor == nullptr) {
        std::fprintf(stderr, "morvane-sc-scenarios: the file defines no unit Morvane\n");
        return 1;
    }
    std::FILE* out = std::fopen(argv[2], "wb"); // "\n" alike on every platform
    if (out == nullptr)
        return 1;
    std::fprintf(out, "api %d, server %d, unit of %s bytes\n", api_version(), server_type(),
                 unit_size > sizeof(Unit) ? "more than a Unit's" : "too few");
    // Every combination of the five inputs' rates at blocks of 64, then the blocks of 1 to 1024
    // with every input at audio rate and with none, then the minSweep rules.
    for (int combination = 0; combination < 243; ++combination) {
        int rates[5];
        int c = combination;
        for (int& r : rates) {
            r = c % 3;
            c /= 3;
        }
        std::fprintf(
            out, "rates %03d block 64: %s\n", combination,
            run(rates, 64, 10.0f, 40, static_cast<std::uint64_t>(combination) + 1).c_str());
    }
    for (int n = 1; n <= 1024; n *= 2)
        for (int audio = 0; audio < 2; ++audio) {
            const int r = audio != 0 ? 2 : 1;
            const int rates[5] = {r, r, r, r, r};
            std::fprintf(out, "block %d, inputs at %s rate: %s\n", n, audio ? "audio" : "control",
                         run(rates, n, 12.0f, 4096 / n + 2, 77).c_str());
        }
    // Named here, since C libraries print NaN and infinities apart.
    const struct {
        const char* name;
        float value;
    } min_sweeps[] = {{"4", 4.0f},     {"100", 100.0f}, {"0", 0.0f},  {"3", 3.0f},
                      {"101", 101.0f}, {"10.5", 10.5f}, {"NaN", NAN}, {"-inf", -INFINITY}};
    for (const auto& m : min_sweeps) {
        const int rates[5] = {0, 0, 0, 0, 0};
        std::fprintf(out, "minSweep %s: %s\n", m.name, run(rates, 64, m.value, 20, 5).c_str());
    }
    std::fprintf(out, "real-time pool blocks left: %ld\n", allocations);
    std::fclose(out);
    return 0;
}
