// SPDX-License-Identifier: MIT
// Drives a UGen plug-in file's unit through fixed scenarios as SuperCollider's server would,
// through the stand-in server (sc_standin_server.h): its constructor, block after block of its
// calculation function, its destructor. Prints
// one line per scenario: its name, the digest of every output sample's bits, and what the unit
// printed. The same scenarios on every platform give the same lines where the plug-in renders
// the same samples, so the Windows file, run under Wine, is compared with the Linux one.
//
//   morvane-sc-scenarios PLUGIN_FILE OUTPUT.txt
#include "sc_standin_server.h"

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>

namespace {

using sc_standin::InputRate;
using sc_standin::server;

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
    default: // triggers of several heights, now and then held high
        return numbers.next() % 150u == 0 ? 0.25f + numbers.unit() : 0.0f;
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

// One scenario: the five inputs' rates (0 fixed, 1 control, 2 audio), a block size, a minSweep,
// the unit's shape.
std::string run(const int (&rates)[5], int block, float min_sweep, int blocks, std::uint64_t seed,
                sc_standin::UnitShape shape = {}) {
    server().printed.clear();
    static const InputRate rate_of[3] = {InputRate::fixed, InputRate::control, InputRate::audio};
    const InputRate input_rates[5] = {rate_of[rates[0]], rate_of[rates[1]], rate_of[rates[2]],
                                      rate_of[rates[3]], rate_of[rates[4]]};
    sc_standin::UnitLayout u(block, input_rates, min_sweep, 48000.0, shape);
    const int n = u.n;
    Unit* const unit = u.unit;
    auto& inputs = u.inputs;
    auto& outputs = u.outputs;

    Numbers numbers(seed);
    auto fill = [&] {
        for (std::size_t k = 0; k < 5; ++k)
            for (float& x : inputs[k])
                x = input_value(numbers, static_cast<int>(k));
    };
    Digest digest;
    fill();
    u.construct();
    for (const auto& out : outputs)
        digest.add(out[0]);
    for (int b = 0; b < blocks; ++b) {
        fill();
        unit->mCalcFunc(unit, n);
        for (const auto& out : outputs)
            for (float x : out)
                digest.add(x);
    }
    u.destroy();
    std::string text; // the digest in hex, written out by hand: C libraries print %llx apart
    for (int shift = 60; shift >= 0; shift -= 4)
        text += "0123456789abcdef"[(digest.h >> shift) & 0xfu];
    std::string printed = server().printed;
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
    if (!sc_standin::load(argv[1]) || server().units.count("Morvane") == 0 ||
        server().units.count("MorvaneSync") == 0) {
        std::fprintf(stderr,
                     "morvane-sc-scenarios: %s is not a plug-in file with the units Morvane and "
                     "MorvaneSync\n",
                     argv[1]);
        return 1;
    }
    std::FILE* out = std::fopen(argv[2], "wb"); // "\n" alike on every platform
    if (out == nullptr)
        return 1;
    std::fprintf(out, "api %d, server %d\n", server().api_version, server().server_type);
    for (const auto& unit : server().units)
        std::fprintf(out, "unit %s of %s bytes, flags %u\n", unit.first.c_str(),
                     unit.second.size > sizeof(Unit) ? "more than a Unit's" : "too few",
                     static_cast<unsigned>(unit.second.flags));
    // Every combination of the five inputs' rates at blocks of 64 (with the sync pulses), then
    // the same at control rate and with the audio alone; the blocks of 1 to 1024 with every
    // input at audio rate and with none; then the minSweep rules.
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
        std::fprintf(out, "control rate, rates %03d block 64: %s\n", combination,
                     run(rates, 64, 10.0f, 400, static_cast<std::uint64_t>(combination) + 1,
                         {"MorvaneSync", 2, true})
                         .c_str());
        std::fprintf(out, "audio alone, rates %03d block 64: %s\n", combination,
                     run(rates, 64, 10.0f, 40, static_cast<std::uint64_t>(combination) + 1,
                         {"Morvane", 1, false})
                         .c_str());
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
    std::fprintf(out, "real-time pool blocks left: %ld, foreign frees: %ld\n",
                 static_cast<long>(server().allocations.size()), server().foreign_frees);
    std::fclose(out);
    return 0;
}
