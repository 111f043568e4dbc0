// SPDX-License-Identifier: MIT
// The engine's generate() against the plain per-sample loop (tests/reference), bit for bit:
// every output sample, every sync sample and every field of the state after every vector, on
// random scenarios and on a table of worked examples, with each instruction set.
#include "Morvane.h"
#include "MorvaneMath.h"
#include "guarded_memory.h"
#include "reference_generator.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <functional>
#include <limits>
#include <ostream>
#include <random>
#include <string>
#include <vector>

namespace morvane_math {
// For test messages: an instruction set prints as its name.
void PrintTo(InstructionSet set, std::ostream* os) {
    *os << (set == InstructionSet::avx512 ? "AVX-512"
            : set == InstructionSet::avx2 ? "AVX2"
            : set == InstructionSet::sse2 ? "SSE2"
                                          : "portable");
}
} // namespace morvane_math

namespace {

constexpr double Pi = Morvane::Pi;

using morvane_math::InstructionSet;

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

bool same_bits(double a, double b) {
    return std::memcmp(&a, &b, sizeof a) == 0;
}

// Every field of the record, by name, for the messages.
std::string first_difference(const Morvane& a, const Morvane& b) {
    struct Field {
        const char* name;
        double Morvane::*member;
    };
    static const Field fields[] = {{"freq", &Morvane::freq},
                                   {"clip", &Morvane::clip},
                                   {"skew", &Morvane::skew},
                                   {"phase", &Morvane::phase},
                                   {"phase_inc", &Morvane::phase_inc},
                                   {"sweep_end", &Morvane::sweep_end},
                                   {"counter", &Morvane::counter},
                                   {"seg_end", &Morvane::seg_end},
                                   {"wavelength", &Morvane::wavelength},
                                   {"bend_angle", &Morvane::bend_angle},
                                   {"bend_step", &Morvane::bend_step},
                                   {"bend_depth", &Morvane::bend_depth},
                                   {"sample_rate", &Morvane::sample_rate}};
    for (const Field& f : fields)
        if (!same_bits(a.*f.member, b.*f.member))
            return std::string(f.name) + ": " + std::to_string(a.*f.member) + " vs " +
                   std::to_string(b.*f.member);
    return "";
}

// The inputs of one vector; an empty vector is an unconnected inlet.
struct VectorInputs {
    std::size_t n = 0;         // the vector size
    std::vector<double> in[5]; // frequency, FM, clip, skew, sync; each empty or of n samples
    bool bang = false;         // a hard sync before the vector, as a bang delivers it
};

// Renders the vectors through the engine and through the reference loop and reports the first
// difference (empty when there is none). The engine's vectors end at protected pages.
std::string compare_renders(const Morvane& start, const std::vector<VectorInputs>& vectors) {
    Morvane fast = start;
    Morvane plain = start;
    long long sample = 0;
    for (std::size_t v = 0; v < vectors.size(); ++v) {
        const VectorInputs& inputs = vectors[v];
        const std::size_t n = inputs.n;
        for (const auto& signal : inputs.in)
            if (!signal.empty() && signal.size() != n)
                return "scenario error: an input is not of the vector's size";

        guarded_memory::GuardedVector fenced[5], fast_audio(n), fast_sync(n);
        const double* fast_in[5];
        const double* plain_in[5];
        for (int k = 0; k < 5; ++k) {
            if (inputs.in[k].empty()) {
                fast_in[k] = plain_in[k] = nullptr;
                continue;
            }
            fenced[k] = guarded_memory::GuardedVector(n);
            std::copy(inputs.in[k].begin(), inputs.in[k].end(), fenced[k].data());
            fast_in[k] = fenced[k].data();
            plain_in[k] = inputs.in[k].data();
        }
        std::vector<double> plain_audio(n, kNaN), plain_sync(n, kNaN);
        for (std::size_t i = 0; i < n; ++i)
            fast_audio.data()[i] = fast_sync.data()[i] = kNaN;

        if (inputs.bang) {
            fast.hardsync_now(0);
            plain.hardsync_now(0);
        }
        Morvane* engines[2] = {&fast, &plain};
        const double* const* ins[2] = {fast_in, plain_in};
        double* sync_outs[2] = {fast_sync.data(), plain_sync.data()};
        for (int e = 0; e < 2; ++e) {
            engines[e]->freq_in = ins[e][0];
            engines[e]->fm_in = ins[e][1];
            engines[e]->clip_in = ins[e][2];
            engines[e]->skew_in = ins[e][3];
            engines[e]->sync_in = ins[e][4];
            engines[e]->sync_out = sync_outs[e];
        }
        const int length = static_cast<int>(n);
        fast.generate(fast_audio.data(), length);
        morvane_reference::reference_generate<morvane_reference::ReferenceMath>(
            plain, plain_audio.data(), length);

        for (std::size_t i = 0; i < n; ++i) {
            const std::string where = "vector " + std::to_string(v) + " (n " + std::to_string(n) +
                                      "), sample " + std::to_string(i) + " (overall " +
                                      std::to_string(sample + static_cast<long long>(i)) + ")";
            if (!same_bits(fast_audio.data()[i], plain_audio[i]))
                return where + ": audio " + std::to_string(fast_audio.data()[i]) + " vs " +
                       std::to_string(plain_audio[i]);
            if (!same_bits(fast_sync.data()[i], plain_sync[i]))
                return where + ": sync";
        }
        const std::string state = first_difference(fast, plain);
        if (!state.empty())
            return "after vector " + std::to_string(v) + ": " + state;
        sample += static_cast<long long>(n);
    }
    return "";
}

// --- Random scenarios ---

// Values where the engine's decisions turn: thresholds, bounds and the numbers one ulp either
// side of them, non-finite values and the extremes.
double special_value(std::mt19937_64& rng) {
    static const double values[] = {0.0,
                                    -0.0,
                                    1.0,
                                    -1.0,
                                    0.5,
                                    2.0,
                                    1e-300,
                                    5e-324,
                                    -5e-324,
                                    std::nextafter(1.0, 0.0),
                                    std::nextafter(1.0, 2.0),
                                    10.0,
                                    -10.0,
                                    11.0,
                                    -60.0,
                                    1100.0,
                                    -1100.0,
                                    1e300,
                                    -1e300,
                                    kNaN,
                                    kInf,
                                    -kInf,
                                    0.0001,
                                    22050.0,
                                    24000.0,
                                    Pi,
                                    4.0,
                                    -4.0};
    return values[rng() % (sizeof values / sizeof values[0])];
}

double log_uniform(std::mt19937_64& rng, double lo, double hi) {
    std::uniform_real_distribution<double> u(std::log(lo), std::log(hi));
    return std::exp(u(rng));
}

// A signal of n samples for inlet k: constant, a smooth sweep, noise, or with special values.
std::vector<double> random_signal(std::mt19937_64& rng, int k, std::size_t n) {
    std::vector<double> s(n);
    std::uniform_real_distribution<double> unit(0.0, 1.0);
    const unsigned kind = static_cast<unsigned>(rng() % 4);
    auto typical = [&]() -> double {
        switch (k) {
        case 0:
            return log_uniform(rng, 0.01, 30000.0);
        case 1:
            return (unit(rng) * 2 - 1) * (rng() % 4 == 0 ? 14.0 : 3.0);
        case 2:
            return unit(rng) * 1.2 - 0.1;
        case 3:
            return unit(rng) * 2.4 - 1.2;
        default:
            return 0.0;
        }
    };
    if (k == 4) {
        // Sync: sparse triggers, values either side of 1, dense runs of triggers.
        const double density = rng() % 5 == 0 ? 0.5 : 0.01;
        for (double& x : s) {
            const double u = unit(rng);
            x = u < density ? 1.0 : (u < density * 1.5 ? std::nextafter(1.0, 0.0) : 0.0);
            if (rng() % 997 == 0)
                x = special_value(rng);
        }
        return s;
    }
    const double a = typical(), b = typical();
    for (std::size_t i = 0; i < n; ++i) {
        const double t = n > 1 ? static_cast<double>(i) / static_cast<double>(n - 1) : 0.0;
        switch (kind) {
        case 0:
            s[i] = a;
            break;
        case 1:
            s[i] = a + (b - a) * t;
            break;
        case 2:
            s[i] = typical();
            break;
        default:
            s[i] = rng() % 16 == 0 ? special_value(rng) : a;
            break;
        }
    }
    return s;
}

std::size_t random_vector_size(std::mt19937_64& rng) {
    switch (rng() % 6) {
    case 0:
        return rng() % 9; // 0..8
    case 1:
        return static_cast<std::size_t>(1) << (rng() % 13); // 1..4096
    case 2:
        return rng() % 4097;
    default:
        return 16 + rng() % 200;
    }
}

Morvane random_engine(std::mt19937_64& rng) {
    static const double rates[] = {44100.0, 48000.0, 96000.0, 192000.0, 22050.0, 8000.0, 32000.0};
    std::uniform_real_distribution<double> unit(0.0, 1.0);
    Morvane osc;
    osc.sample_rate = rates[rng() % (sizeof rates / sizeof rates[0])];
    osc.Min_Sweep = static_cast<std::int32_t>(4 + rng() % 97);
    osc.freq = rng() % 8 == 0 ? special_value(rng) : log_uniform(rng, 0.0001, 30000.0);
    osc.clip = rng() % 8 == 0 ? special_value(rng) : unit(rng);
    osc.skew = rng() % 8 == 0 ? special_value(rng) : unit(rng) * 2 - 1;
    if (rng() % 6 == 0) {
        // A state that a long render reaches: a long cycle far along.
        osc.freq = 0.0001;
        osc.counter = 0.0;
        osc.seg_end = 0.0;
    }
    return osc;
}

std::vector<VectorInputs> random_vectors(std::mt19937_64& rng, int count) {
    std::vector<VectorInputs> vectors(static_cast<std::size_t>(count));
    bool connected[5];
    for (bool& c : connected)
        c = rng() % 2 == 0;
    for (VectorInputs& v : vectors) {
        const std::size_t n = random_vector_size(rng);
        v.n = n;
        if (rng() % 8 == 0)
            for (bool& c : connected)
                c = rng() % 2 == 0;
        for (int k = 0; k < 5; ++k)
            if (connected[k])
                v.in[k] = random_signal(rng, k, n);
        v.bang = rng() % 10 == 0;
    }
    return vectors;
}

class FastGenerator : public ::testing::TestWithParam<InstructionSet> {
protected:
    void SetUp() override { morvane_math::use_instruction_set(GetParam()); }
    void TearDown() override {
        morvane_math::use_instruction_set(morvane_math::supported_instruction_set());
    }
};

TEST_P(FastGenerator, MatchesThePlainLoopOnRandomScenarios) {
    for (std::uint64_t seed = 1; seed <= 400; ++seed) {
        std::mt19937_64 rng(seed);
        const Morvane start = random_engine(rng);
        const std::vector<VectorInputs> vectors = random_vectors(rng, 30);
        const std::string difference = compare_renders(start, vectors);
        ASSERT_EQ(difference, "") << "seed " << seed;
    }
}

// One-sample vectors, which take their own short way through sweeps and flats (with cosines
// taken ahead): long runs of each kind of segment, and the events that leave that way for a
// sample (a bang, a sync trigger, FM, a frequency jump that the low-frequency catch-up takes,
// a segment start), each row against the plain loop.
TEST_P(FastGenerator, MatchesThePlainLoopInVectorsOfOneSample) {
    struct Row {
        const char* name;
        double freq, clip, skew;
        int min_sweep;
        int bang_every, sync_every, fm_every; // 0: never
        bool frequency_jump;                  // the frequency signal jumps from 2 Hz to 400 Hz
    } const rows[] = {
        {"cosine at 110 Hz", 110.0, 0.0, 0.0, 10, 0, 0, 0, false},
        {"square: short sweeps, long flats", 220.0, 1.0, 0.3, 10, 0, 0, 0, false},
        {"whole cycles at 9 kHz", 9000.0, 0.5, 0.0, 4, 0, 0, 0, false},
        {"bangs between samples", 330.0, 0.4, -0.5, 12, 97, 0, 0, false},
        {"sync triggers", 150.0, 0.2, 0.0, 10, 0, 211, 0, false},
        {"FM now and then", 440.0, 0.6, 0.1, 16, 0, 0, 3, false},
        {"a low-frequency catch-up", 2.0, 0.3, 0.0, 10, 0, 0, 0, true},
    };
    for (const Row& row : rows) {
        Morvane start;
        start.sample_rate = 48000.0;
        start.freq = row.freq;
        start.clip = row.clip;
        start.skew = row.skew;
        start.Min_Sweep = row.min_sweep;
        std::vector<VectorInputs> vectors(3000);
        for (std::size_t v = 0; v < vectors.size(); ++v) {
            VectorInputs& x = vectors[v];
            x.n = 1;
            const int k = static_cast<int>(v);
            x.bang = row.bang_every != 0 && k % row.bang_every == row.bang_every - 1;
            if (row.sync_every != 0)
                x.in[4] = {k % row.sync_every == 0 ? 1.0 : 0.0};
            if (row.fm_every != 0 && k % row.fm_every == 0)
                x.in[1] = {0.25};
            if (row.frequency_jump)
                x.in[0] = {v < 1000 ? 2.0 : 400.0};
        }
        EXPECT_EQ(compare_renders(start, vectors), "") << row.name;
    }
}

// Whole cycles one after another (every cycle is one sweep of a few samples), which the engine
// takes in a loop of their own: the rates at which phases land on multiples of pi/2, the
// highest frequency (cycles that come out finished), a frequency signal that crosses into and
// out of whole cycles, FM on whole cycles that it acts on and on those it does not, NaN and
// infinite frequencies among them, and a sync trigger that ends such a run, each at several
// vector sizes against the plain loop.
TEST_P(FastGenerator, MatchesThePlainLoopThroughRunsOfWholeCycles) {
    enum class Frequency { scalar, ramp, with_bad_values };
    struct Row {
        const char* name;
        double sample_rate, freq;
        int min_sweep;
        Frequency frequency;
        double fm;       // octaves on the FM inlet; NaN: unconnected
        int sync_vector; // a sync trigger in this vector (at a third of it), or -1
    } const rows[] = {
        {"10 kHz at 48 kHz (every sixth phase on a multiple of pi/2)", 48000, 10000, 10,
         Frequency::scalar, kNaN, -1},
        {"12 kHz at 48 kHz (four samples a cycle)", 48000, 12000, 10, Frequency::scalar, kNaN, -1},
        {"at half the sample rate", 44100, 22050, 10, Frequency::scalar, kNaN, -1},
        {"just below half the sample rate", 44100, std::nextafter(22050.0, 0.0), 4,
         Frequency::scalar, kNaN, -1},
        {"the longest whole cycle (2 Min_Sweep samples)", 48000, 48000.0 / 200, 100,
         Frequency::scalar, kNaN, -1},
        {"a frequency ramp from 20 kHz to 200 Hz and back", 48000, 5000, 10, Frequency::ramp, kNaN,
         -1},
        {"NaN and infinite frequency samples", 96000, 9000, 6, Frequency::with_bad_values, kNaN,
         -1},
        {"FM on cycles of 16 samples, which it acts on", 48000, 3000, 10, Frequency::scalar, 0.7,
         -1},
        {"FM on cycles of 5 samples, which it does not act on", 48000, 9600, 10, Frequency::scalar,
         -0.5, -1},
        {"a sync trigger among whole cycles", 48000, 7000, 10, Frequency::scalar, kNaN, 2},
    };
    for (const Row& row : rows)
        for (std::size_t n : {std::size_t{1}, std::size_t{5}, std::size_t{64}, std::size_t{1000}}) {
            Morvane start;
            start.sample_rate = row.sample_rate;
            start.freq = row.freq;
            start.clip = 0.4;
            start.skew = -0.3;
            start.Min_Sweep = row.min_sweep;
            const std::size_t count = 4000 / n + 3;
            std::vector<VectorInputs> vectors(count);
            for (std::size_t v = 0; v < count; ++v) {
                VectorInputs& x = vectors[v];
                x.n = n;
                if (row.frequency != Frequency::scalar) {
                    x.in[0].resize(n);
                    for (std::size_t i = 0; i < n; ++i) {
                        const double t = static_cast<double>((v * n + i) % 2000) / 1000.0;
                        double f = row.frequency == Frequency::ramp
                                       ? 20000.0 * std::pow(0.01, t < 1 ? t : 2 - t)
                                       : row.freq;
                        if (row.frequency == Frequency::with_bad_values && (v * n + i) % 37 < 3)
                            f = (v * n + i) % 37 == 0 ? kNaN
                                                      : ((v * n + i) % 37 == 1 ? kInf : -kInf);
                        x.in[0][i] = f;
                    }
                }
                if (!std::isnan(row.fm))
                    x.in[1].assign(n, row.fm);
                if (row.sync_vector >= 0 && v == static_cast<std::size_t>(row.sync_vector) / n) {
                    x.in[4].assign(n, 0.0);
                    x.in[4][n / 3] = 1.0;
                }
            }
            EXPECT_EQ(compare_renders(start, vectors), "") << row.name << ", vector size " << n;
        }
}

// Long runs of every vector size from 0 to 4096 with the inputs a user most often connects.
TEST_P(FastGenerator, MatchesThePlainLoopAtEveryVectorSize) {
    std::mt19937_64 rng(99);
    for (std::size_t n = 0; n <= 4096; n += (n < 80 ? 1 : 37)) {
        Morvane start;
        start.sample_rate = 48000.0;
        start.freq = log_uniform(rng, 20.0, 5000.0);
        start.clip = static_cast<double>(n % 11) / 10.0;
        start.skew = static_cast<double>(n % 7) / 3.0 - 1.0;
        start.Min_Sweep = static_cast<std::int32_t>(4 + n % 97);
        std::vector<VectorInputs> vectors(4);
        for (VectorInputs& v : vectors) {
            v.n = n;
            v.in[0] = n % 3 == 0 ? random_signal(rng, 0, n) : std::vector<double>();
            v.in[1] = n % 2 == 0 ? random_signal(rng, 1, n) : std::vector<double>();
            v.in[4] = n % 5 == 0 ? random_signal(rng, 4, n) : std::vector<double>();
        }
        ASSERT_EQ(compare_renders(start, vectors), "") << "n " << n;
    }
}

// The worked examples, each a starting state and a few vectors of inputs.
struct Example {
    const char* name;
    std::function<void(Morvane&)> setup;
    std::function<std::vector<VectorInputs>()> vectors;
};

std::vector<VectorInputs> plain_vectors(int count, std::size_t n) {
    std::vector<VectorInputs> v(static_cast<std::size_t>(count));
    for (VectorInputs& x : v)
        x.n = n;
    return v;
}

std::vector<VectorInputs> with_sync_at(int count, std::size_t n, std::vector<std::size_t> at) {
    std::vector<VectorInputs> v = plain_vectors(count, n);
    std::size_t offset = 0;
    for (VectorInputs& x : v) {
        x.in[4].assign(n, 0.0);
        for (std::size_t t : at)
            if (t >= offset && t < offset + n)
                x.in[4][t - offset] = 1.0;
        offset += n;
    }
    return v;
}

// A falling segment's low flat (or, with phase set below Pi, its sweep) with the counter at
// `counter` and 300 samples of the segment left.
void in_flat(Morvane& o, double counter) {
    o.phase = Pi;
    o.sweep_end = Pi;
    o.phase_inc = Pi / 50;
    o.counter = counter;
    o.seg_end = counter + 300;
    o.wavelength = o.seg_end;
}

TEST_P(FastGenerator, MatchesThePlainLoopOnTheWorkedExamples) {
    const Example examples[] = {
        {"clip 0, skew 0 at 441 Hz is a cosine", [](Morvane& o) { o.freq = 441; },
         [] { return plain_vectors(20, 64); }},
        {"clip 1 is a square with Min_Sweep edges",
         [](Morvane& o) {
             o.freq = 441;
             o.clip = 1;
         },
         [] { return plain_vectors(20, 64); }},
        {"skew -1 and +1",
         [](Morvane& o) {
             o.freq = 300;
             o.skew = -1;
         },
         [] { return plain_vectors(20, 61); }},
        {"whole-cycle segments at 5 kHz", [](Morvane& o) { o.freq = 5000; },
         [] { return plain_vectors(10, 64); }},
        {"FM of 1, -1 and 4 octaves on a 50-sample sweep",
         [](Morvane& o) {
             o.freq = 441;
             o.clip = 0;
         },
         [] {
             std::vector<VectorInputs> v = plain_vectors(30, 64);
             const double fm[] = {1.0, -1.0, 4.0, 0.0, -kInf, kInf, kNaN};
             for (std::size_t k = 0; k < v.size(); ++k)
                 v[k].in[1].assign(64, fm[k % 7]);
             return v;
         }},
        {"sync triggers in sweeps and flats",
         [](Morvane& o) {
             o.freq = 110;
             o.clip = 0.5;
         },
         [] {
             return with_sync_at(40, 64, {7, 8, 100, 301, 302, 640, 1000, 1601, 2047});
         }},
        {"bang before the first vector", [](Morvane& o) { o.freq = 441; },
         [] {
             std::vector<VectorInputs> v = plain_vectors(5, 64);
             v[0].bang = true;
             return v;
         }},
        {"catch-up from 0.5 Hz to 100 Hz", [](Morvane& o) { o.freq = 0.5; },
         [] {
             std::vector<VectorInputs> v = plain_vectors(1200, 64);
             for (std::size_t k = 400; k < v.size(); ++k)
                 v[k].in[0].assign(64, 100.0);
             for (std::size_t k = 0; k < 400; ++k)
                 v[k].in[0].assign(64, 0.5);
             return v;
         }},
        {"catch-up during a long high flat at clip 0.9",
         [](Morvane& o) {
             o.freq = 0.5;
             o.clip = 0.9;
         },
         [] {
             std::vector<VectorInputs> v = plain_vectors(700, 64);
             for (std::size_t k = 0; k < v.size(); ++k)
                 v[k].in[0].assign(64, k < 500 ? 0.5 : 100.0);
             return v;
         }},
        // The counter where a step of 1 is no longer exact: the plain loop's rounding at every
        // step must be kept (at 2^53 the counter sticks; at 2^52 a half is lost).
        {"low flat with the counter at 2^53", [](Morvane& o) { in_flat(o, 0x1p53); },
         [] { return plain_vectors(3, 64); }},
        {"low flat with the counter crossing 2^52 with a half",
         [](Morvane& o) { in_flat(o, 0x1p52 - 2.5); }, [] { return plain_vectors(3, 64); }},
        {"low flat with a negative counter", [](Morvane& o) { in_flat(o, -7.25); },
         [] { return plain_vectors(3, 64); }},
        // Counters far below zero, which only an embedder can set: steps of 1 round (or are
        // lost) until the counter is back above -2^53, so the direct count must not be taken.
        {"low flat with the counter at -2^53 - 2, crossing -2^53",
         [](Morvane& o) { in_flat(o, -0x1p53 - 2.0); }, [] { return plain_vectors(3, 64); }},
        {"low flat with the counter at -2^53 - 63", [](Morvane& o) { in_flat(o, -0x1p53 - 63.0); },
         [] { return plain_vectors(3, 64); }},
        {"low flat with the counter at -2^54 - 8", [](Morvane& o) { in_flat(o, -0x1p54 - 8.0); },
         [] { return plain_vectors(3, 64); }},
        {"low flat with the counter at -2^60", [](Morvane& o) { in_flat(o, -0x1p60); },
         [] { return plain_vectors(3, 64); }},
        {"low flat with the counter at -1e300", [](Morvane& o) { in_flat(o, -1e300); },
         [] { return plain_vectors(3, 64); }},
        {"sweep with the counter crossing 2^53",
         [](Morvane& o) {
             in_flat(o, 0x1p53 - 3);
             o.phase = 0;
         },
         [] { return plain_vectors(3, 64); }},
        {"a second trigger after a completed sync ramp", [](Morvane& o) { o.freq = 50; },
         [] {
             return with_sync_at(30, 64, {900, 912, 1300});
         }},
    };
    for (const Example& example : examples) {
        Morvane start;
        example.setup(start);
        EXPECT_EQ(compare_renders(start, example.vectors()), "") << example.name;
    }
}

INSTANTIATE_TEST_SUITE_P(InstructionSets, FastGenerator,
                         ::testing::Values(InstructionSet::portable, InstructionSet::sse2,
                                           InstructionSet::avx2, InstructionSet::avx512),
                         [](const ::testing::TestParamInfo<InstructionSet>& param) {
                             switch (param.param) {
                             case InstructionSet::portable:
                                 return std::string("Portable");
                             case InstructionSet::sse2:
                                 return std::string("Sse2");
                             case InstructionSet::avx512:
                                 return std::string("Avx512");
                             default:
                                 return std::string("Avx2");
                             }
                         });

} // namespace
