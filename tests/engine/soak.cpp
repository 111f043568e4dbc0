// SPDX-License-Identifier: MIT
// Soak: renders the given number of seconds of audio at 44100 samples per second with random
// inputs (finite and not), random vector lengths, connections, bangs and sync triggers, and
// checks every vector: all samples written, nothing written past the vector, audio finite and
// within -1..1, sync only 0 or 1. Exits 1 on the first violation. A stall shows as a timeout.
#include "Morvane.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <random>
#include <vector>

namespace {

constexpr double kGuard = -4321.0; // written past the vector: must survive every call

class RandomInputs {
public:
    explicit RandomInputs(unsigned seed) : rng_(seed) {}

    double uniform(double lo, double hi) {
        return std::uniform_real_distribution<double>(lo, hi)(rng_);
    }
    int integer(int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng_); }
    bool chance(double p) { return uniform(0.0, 1.0) < p; }

    // Mostly musical values, sometimes extreme or non-finite ones.
    double value(double lo, double hi) {
        static const double extremes[] = {std::numeric_limits<double>::quiet_NaN(),
                                          std::numeric_limits<double>::infinity(),
                                          -std::numeric_limits<double>::infinity(),
                                          1e308,
                                          -1e308,
                                          std::numeric_limits<double>::denorm_min(),
                                          0.0,
                                          -0.0};
        if (chance(0.02))
            return extremes[integer(0, 7)];
        return uniform(lo, hi);
    }

    // A signal that holds, jumps or spikes.
    void fill(std::vector<double>& v, int n, double lo, double hi) {
        double held = value(lo, hi);
        for (int k = 0; k < n; ++k) {
            if (chance(0.01))
                held = value(lo, hi);
            v[static_cast<std::size_t>(k)] = chance(0.001) ? value(lo, hi) : held;
        }
    }

private:
    std::mt19937_64 rng_;
};

} // namespace

int main(int argc, char** argv) {
    const double seconds = argc > 1 ? std::atof(argv[1]) : 600.0;
    const long long total = static_cast<long long>(seconds * 44100.0);
    RandomInputs random(20261222);

    Morvane osc;
    osc.sample_rate = 44100.0;
    const int max_n = 1100;
    std::vector<double> freq(max_n), fm(max_n), clip(max_n), skew(max_n), sync(max_n);
    std::vector<double> out(max_n + 8), sync_out(max_n + 8);
    long long rendered = 0, pulses = 0, vectors = 0;

    while (rendered < total) {
        // A new object about once a minute, with another Min_Sweep.
        if (random.chance(1.0 / 5000.0)) {
            osc = Morvane();
            osc.sample_rate = 44100.0;
            osc.Min_Sweep = random.integer(4, 100);
        }
        if (random.chance(0.05))
            osc.freq = random.chance(0.5) ? random.value(0.0, 2000.0) : random.value(0.0, 5.0);
        if (random.chance(0.05))
            osc.clip = random.value(-0.5, 1.5);
        if (random.chance(0.05))
            osc.skew = random.value(-1.5, 1.5);
        if (random.chance(0.05))
            osc.hardsync_now(0);

        const int n = random.chance(0.01) ? 0 : random.integer(1, max_n);
        random.fill(freq, n, 0.0, 3000.0);
        random.fill(fm, n, -4.0, 4.0);
        random.fill(clip, n, 0.0, 1.0);
        random.fill(skew, n, -1.0, 1.0);
        for (int k = 0; k < n; ++k)
            sync[static_cast<std::size_t>(k)] = random.chance(0.003) ? random.value(1.0, 2.0) : 0.0;

        osc.freq_in = random.chance(0.5) ? freq.data() : nullptr;
        osc.fm_in = random.chance(0.5) ? fm.data() : nullptr;
        osc.clip_in = random.chance(0.5) ? clip.data() : nullptr;
        osc.skew_in = random.chance(0.5) ? skew.data() : nullptr;
        osc.sync_in = random.chance(0.3) ? sync.data() : nullptr;
        osc.sync_out = random.chance(0.9) ? sync_out.data() : nullptr;
        std::fill(out.begin(), out.end(), kGuard);
        std::fill(sync_out.begin(), sync_out.end(), kGuard);

        osc.generate(out.data(), n);

        for (int k = 0; k < n; ++k) {
            const double a = out[static_cast<std::size_t>(k)];
            if (!std::isfinite(a) || a < -1.0 || a > 1.0) {
                std::fprintf(stderr, "vector %lld: audio sample %d is %g\n", vectors, k, a);
                return 1;
            }
            if (osc.sync_out != nullptr) {
                const double s = sync_out[static_cast<std::size_t>(k)];
                if (!(s == 0.0 || s == 1.0)) {
                    std::fprintf(stderr, "vector %lld: sync sample %d is %g\n", vectors, k, s);
                    return 1;
                }
                pulses += s == 1.0;
            }
        }
        for (int k = n; k < max_n + 8; ++k) {
            if (out[static_cast<std::size_t>(k)] != kGuard ||
                sync_out[static_cast<std::size_t>(k)] != kGuard) {
                std::fprintf(stderr, "vector %lld: written past n = %d at %d\n", vectors, n, k);
                return 1;
            }
        }
        rendered += n;
        ++vectors;
    }
    std::printf("soak: %.0f s of audio in %lld vectors, %lld cycle starts, all valid\n",
                static_cast<double>(rendered) / 44100.0, vectors, pulses);
    return 0;
}
