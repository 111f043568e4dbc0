// SPDX-License-Identifier: MIT
// Built twice, natively and for WebAssembly (run by Node), and the two outputs compared line
// for line: for a table of scenarios, the engine's render against the plain per-sample
// reference loop (which must agree bit for bit in each build) and a digest of every output
// bit; then digests of the engine's cosine and 2^x, scalar and batch, over a grid. Any
// difference between the builds' lines is a sample that the browser would render otherwise.
#include "Morvane.h"
#include "MorvaneMath.h"
#include "bit_digest.h"
#include "reference_generator.h"

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <limits>
#include <vector>

namespace {

using bit_digest::fnv1a;

bool same_bits(double a, double b) {
    return std::memcmp(&a, &b, sizeof a) == 0;
}

// A triangle from lo to hi with the given period in samples, made without the math library so
// that every build feeds the same bits.
double triangle(long k, long period, double lo, double hi) {
    const double phase = static_cast<double>(k % period) / static_cast<double>(period);
    const double unit = phase < 0.5 ? 2.0 * phase : 2.0 - 2.0 * phase;
    return lo + (hi - lo) * unit;
}

constexpr double NaN = std::numeric_limits<double>::quiet_NaN();
constexpr double Inf = std::numeric_limits<double>::infinity();

struct Scenario {
    const char* name;
    double sample_rate;
    int min_sweep;
    double freq, clip, skew; // the scalars
    int vector_size;
    long samples;
    long bang_every; // a hard sync before the vector that holds each multiple; 0: none
    // Fills the inputs of sample k (inlet order); returns which inlets carry signals.
    unsigned (*inputs)(long k, double* in);
};

unsigned no_inputs(long, double*) {
    return 0;
}
unsigned shaped_inputs(long k, double* in) {
    in[0] = triangle(k, 9000, 80.0, 900.0);
    in[2] = triangle(k, 7000, 0.0, 1.0);
    in[3] = triangle(k, 5000, -1.0, 1.0);
    return 0x0d;
}
unsigned fm_inputs(long k, double* in) {
    in[1] = triangle(k, 6000, -3.0, 3.0);
    return 0x02;
}
unsigned sync_inputs(long k, double* in) {
    in[4] = k % 377 == 0 ? 1.0 : 0.0;
    in[1] = triangle(k, 3000, 0.0, 0.5);
    return 0x12;
}
unsigned hostile_inputs(long k, double* in) {
    const double values[] = {NaN, Inf, -Inf, 1e300, -1e-300, 0.0, 440.0, 0.75};
    for (int inlet = 0; inlet < 5; ++inlet)
        in[inlet] = values[(k / 37 + inlet * 3) % 8];
    return 0x1f;
}

const Scenario scenarios[] = {
    {"cosine-220Hz", 48000, 10, 220.0, 0.0, 0.0, 64, 48000, 0, no_inputs},
    {"square-skewed", 44100, 10, 1234.5, 1.0, -0.6, 128, 44100, 0, no_inputs},
    {"signals-freq-clip-skew", 48000, 12, 0.0, 0.0, 0.0, 128, 60000, 0, shaped_inputs},
    {"fm-vector-1", 48000, 10, 110.0, 0.5, 0.2, 1, 30000, 0, fm_inputs},
    {"sync-signal-and-bangs", 96000, 16, 150.0, 0.3, 0.0, 128, 50000, 5000, sync_inputs},
    {"whole-cycles-9kHz", 48000, 4, 9000.0, 0.7, 0.4, 128, 20000, 0, no_inputs},
    {"non-finite-inputs", 48000, 10, 440.0, 0.5, 0.0, 100, 30000, 3000, hostile_inputs},
};

void run(const Scenario& s) {
    Morvane fast;
    fast.sample_rate = s.sample_rate;
    fast.Min_Sweep = s.min_sweep;
    fast.freq = s.freq;
    fast.clip = s.clip;
    fast.skew = s.skew;
    Morvane plain = fast;
    const int n = s.vector_size;
    const std::size_t size = static_cast<std::size_t>(n);
    std::vector<double> in[5], fast_audio(size), fast_sync(size), plain_audio(size),
        plain_sync(size);
    for (auto& v : in)
        v.assign(size, 0.0);
    std::uint64_t hash = bit_digest::Start;
    long pulses = 0;
    long first_difference = -1;
    for (long start = 0; start < s.samples; start += n) {
        unsigned carried = 0;
        for (int i = 0; i < n; ++i) {
            double sample_in[5] = {0, 0, 0, 0, 0};
            carried = s.inputs(start + i, sample_in);
            for (int k = 0; k < 5; ++k)
                in[k][static_cast<std::size_t>(i)] = sample_in[k];
        }
        if (s.bang_every != 0 && start / s.bang_every != (start + n - 1) / s.bang_every) {
            fast.hardsync_now(0);
            plain.hardsync_now(0);
        }
        for (Morvane* osc : {&fast, &plain}) {
            const double* p[5];
            for (int k = 0; k < 5; ++k)
                p[k] = (carried >> k & 1u) != 0 ? in[k].data() : nullptr;
            osc->freq_in = p[0];
            osc->fm_in = p[1];
            osc->clip_in = p[2];
            osc->skew_in = p[3];
            osc->sync_in = p[4];
        }
        fast.sync_out = fast_sync.data();
        plain.sync_out = plain_sync.data();
        fast.generate(fast_audio.data(), n);
        morvane_reference::reference_generate<morvane_reference::ReferenceMath>(
            plain, plain_audio.data(), n);
        for (int i = 0; i < n; ++i) {
            const std::size_t j = static_cast<std::size_t>(i);
            if (first_difference < 0 && (!same_bits(fast_audio[j], plain_audio[j]) ||
                                         !same_bits(fast_sync[j], plain_sync[j])))
                first_difference = start + i;
            hash = fnv1a(hash, fast_audio[j]);
            pulses += fast_sync[j] == 1.0;
        }
    }
    if (first_difference < 0)
        std::printf("%s %016llx %ld reference-equal\n", s.name,
                    static_cast<unsigned long long>(hash), pulses);
    else
        std::printf("%s %016llx %ld reference-differs-at %ld\n", s.name,
                    static_cast<unsigned long long>(hash), pulses, first_difference);
}

// Digests of the scalar and the batch forms over one grid; both must agree.
void math_digests() {
    std::vector<double> cos_in, exp2_in;
    for (int i = 0; i < 400000; ++i) {
        cos_in.push_back(static_cast<double>(i - 200000) * 5e-4);
        exp2_in.push_back(static_cast<double>(i - 200000) * 1e-4);
    }
    for (int m = -2000; m <= 2000; ++m)
        cos_in.push_back(m * 1.5707963267948966);
    for (int k = 0; k < 200; ++k)
        cos_in.push_back(0x1p21 * static_cast<double>(k * k + 1));
    for (int k = -1080; k <= 1030; ++k)
        exp2_in.push_back(k + 0.25);
    std::vector<double> out_cos(cos_in.size()), out_exp2(exp2_in.size());
    morvane_math::cos_batch(cos_in.data(), out_cos.data(), static_cast<int>(cos_in.size()));
    morvane_math::exp2_batch(exp2_in.data(), out_exp2.data(), static_cast<int>(exp2_in.size()));
    std::uint64_t c = bit_digest::Start, cb = c, e = c, eb = c;
    for (std::size_t i = 0; i < cos_in.size(); ++i) {
        c = fnv1a(c, morvane_math::cos(cos_in[i]));
        cb = fnv1a(cb, out_cos[i]);
    }
    for (std::size_t i = 0; i < exp2_in.size(); ++i) {
        e = fnv1a(e, morvane_math::exp2(exp2_in[i]));
        eb = fnv1a(eb, out_exp2[i]);
    }
    std::printf("math cos %016llx batch %s\n", static_cast<unsigned long long>(c),
                c == cb ? "equal" : "differs");
    std::printf("math exp2 %016llx batch %s\n", static_cast<unsigned long long>(e),
                e == eb ? "equal" : "differs");
}

} // namespace

int main() {
    for (const Scenario& s : scenarios)
        run(s);
    math_digests();
    return 0;
}
