// SPDX-License-Identifier: MIT
// A small program that embeds the engine as a developer would: renders one second of the
// oscillator with a few inputs (a clip ramp, FM from a sine, a hard sync halfway) and prints a
// digest of every output bit, and one of the engine's math over a grid, so that builds
// against the installed engine, through add_subdirectory or FetchContent, and in the project's
// own tree can be compared exactly.
#include <morvane/Morvane.h>
#include <morvane/MorvaneMath.h>
#include <morvane/MorvaneVersion.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <vector>

// The embedder's own constants, under names the engine also uses: the engine keeps its own in
// its class, so these do not clash.
constexpr double Pi = 3.14159;
constexpr double TwoPi = 2 * Pi;

namespace {

std::uint64_t fnv1a(std::uint64_t hash, double value) {
    std::uint64_t bits;
    std::memcpy(&bits, &value, sizeof bits);
    for (int byte = 0; byte < 8; ++byte) {
        hash ^= (bits >> (8 * byte)) & 0xFF;
        hash *= 0x100000001B3ull;
    }
    return hash;
}

} // namespace

int main() {
    constexpr int rate = 48000;
    constexpr int block = 64;
    Morvane osc;
    osc.sample_rate = rate;
    osc.freq = 220.0;
    osc.skew = 0.25;
    std::vector<double> out(block), sync(block), clip(block), fm(block);
    std::uint64_t hash = 0xCBF29CE484222325ull;
    long pulses = 0;
    for (int start = 0; start < rate; start += block) {
        for (int i = 0; i < block; ++i) {
            // Each input one product of an integer by a constant, which no flag of this file
            // (fast-math, contraction) rounds otherwise: the inputs are the same bits however it
            // is compiled, and so must the engine's outputs be.
            const double t = static_cast<double>(start + i) * (1.0 / rate);
            clip[static_cast<std::size_t>(i)] = t;
            fm[static_cast<std::size_t>(i)] = 0.5 * morvane_math::cos(t * (3.0 * Morvane::TwoPi));
        }
        if (start == rate / 2)
            osc.hardsync_now(0);
        osc.clip_in = clip.data();
        osc.fm_in = fm.data();
        osc.sync_out = sync.data();
        osc.generate(out.data(), block);
        for (int i = 0; i < block; ++i) {
            hash = fnv1a(hash, out[static_cast<std::size_t>(i)]);
            pulses += sync[static_cast<std::size_t>(i)] == 1.0;
        }
    }
    // The engine's math, called from this file with this consumer's flags, on a grid of
    // cosines and powers of two (each argument one product of an integer, which no flag can
    // round otherwise): its results must not depend on how this file was compiled.
    std::uint64_t math = 0xCBF29CE484222325ull;
    for (int i = 0; i < 400000; ++i) {
        math = fnv1a(math, morvane_math::cos(static_cast<double>(i - 200000) * 5e-4));
        math = fnv1a(math, morvane_math::exp2(static_cast<double>(i - 200000) * 1e-4));
    }
    std::printf("%016llx %ld %016llx\n", static_cast<unsigned long long>(hash), pulses,
                static_cast<unsigned long long>(math));
    // What this program itself was compiled with, for the test to see its flags were kept.
#if defined(__FAST_MATH__)
    const char* fast_math = "on";
#else
    const char* fast_math = "off";
#endif
    std::fprintf(stderr, "engine %s (%d.%d.%d), fast-math %s, own pi %g, own 2 pi %g\n",
                 MORVANE_VERSION_STRING, MORVANE_VERSION_MAJOR, MORVANE_VERSION_MINOR,
                 MORVANE_VERSION_PATCH, fast_math, Pi, TwoPi);
    return 0;
}
