// A small program that embeds the engine as a developer would: renders one second of the
// oscillator with a few inputs (a clip ramp, FM from a sine, a hard sync halfway) and prints a
// digest of every output bit, and one of the engine's inline math over a grid, so that builds
// against the installed engine, through add_subdirectory or FetchContent, and in the project's
// own tree can be compared exactly.
#include "Morvane.h"
#include "MorvaneMath.h"

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <vector>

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
            const double t = static_cast<double>(start + i) / rate;
            clip[static_cast<std::size_t>(i)] = t;
            fm[static_cast<std::size_t>(i)] = 0.5 * morvane_math::cos(TwoPi * 3.0 * t);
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
    // The engine's inline math, compiled in this file with this consumer's flags: a grid of
    // cosines and powers of two that a contracted or reassociated build rounds differently.
    std::uint64_t math = 0xCBF29CE484222325ull;
    for (int i = 0; i < 400000; ++i) {
        math = fnv1a(math, morvane_math::cos(-100.0 + 5e-4 * i));
        math = fnv1a(math, morvane_math::exp2(-20.0 + 1e-4 * i));
    }
    std::printf("%016llx %ld %016llx\n", static_cast<unsigned long long>(hash), pulses,
                static_cast<unsigned long long>(math));
    return 0;
}
