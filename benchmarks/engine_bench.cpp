// SPDX-License-Identifier: MIT
// engine_bench: what one oscillator costs, against the loop a table-free cosine oscillator
// needs at least (out[i] = std::cos(phase); phase += inc;), measured in the same run.
//
// Every case renders vectors of the oscillator at 48 kHz, Min_Sweep 10, 110 Hz unless its name
// says otherwise. The cases are timed in turns (one batch of each, then the next round), and
// each figure is the median of the rounds, so that a slow moment of the machine touches every
// case alike. The ratio is to the bare cosine loop's median; instances per core is how many
// oscillators one core renders in real time at 48 kHz. The binding row is the Max object's
// perform routine (through the stand-in host, inlets unconnected) against generate() with the
// same settings.
//
//   engine_bench [PLUGIN] [--rounds N]   PLUGIN: the Linux plug-in file, for the binding row
#include "Morvane.h"
#include "MorvaneMath.h"
#include "standin_host.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace {

constexpr double TwoPi = Morvane::TwoPi;

constexpr double kRate = 48000.0;
constexpr double kFreq = 110.0;

// Keeps the compiler from dropping a result.
volatile double sink = 0.0;

struct Case {
    std::string name;
    int vector_size;
    std::function<void()> render_vector; // renders one vector
    std::vector<double> ns_per_sample;   // one figure per round
};

double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    const std::size_t m = v.size() / 2;
    return v.size() % 2 == 1 ? v[m] : 0.5 * (v[m - 1] + v[m]);
}

// One oscillator with its own vectors; the inputs are filled once, as a patch would hold them.
struct Rig {
    Morvane osc;
    int n;
    std::vector<double> out, pulses, freq, fm, clip, skew, sync;
    bool use_freq = false, use_fm = false, use_clip = false, use_skew = false, use_sync = false,
         use_sync_out = false;
    long long vectors = 0;

    Rig(int vector_size, double freq_hz, double clip_value) : n(vector_size) {
        osc.sample_rate = kRate;
        osc.freq = freq_hz;
        osc.clip = clip_value;
        const std::size_t size = static_cast<std::size_t>(n);
        out.assign(size, 0.0);
        pulses.assign(size, 0.0);
        freq.assign(size, freq_hz);
        fm.resize(size * 256);
        for (std::size_t i = 0; i < fm.size(); ++i)
            fm[i] = std::sin(1e-3 * static_cast<double>(i));
        clip.assign(size, clip_value);
        skew.assign(size, 0.2);
        sync.assign(size, 0.0);
    }

    void render() {
        // An FM signal in octaves that moves (a slow sine within +/-1, made beforehand so that
        // its making is not timed), and a sync trigger every 16 vectors.
        const std::size_t fm_offset =
            static_cast<std::size_t>(vectors % 256) * static_cast<std::size_t>(n);
        if (use_sync) {
            std::fill(sync.begin(), sync.end(), 0.0);
            if (vectors % 16 == 0)
                sync[static_cast<std::size_t>(n / 3)] = 1.0;
        }
        osc.freq_in = use_freq ? freq.data() : nullptr;
        osc.fm_in = use_fm ? fm.data() + fm_offset : nullptr;
        osc.clip_in = use_clip ? clip.data() : nullptr;
        osc.skew_in = use_skew ? skew.data() : nullptr;
        osc.sync_in = use_sync ? sync.data() : nullptr;
        osc.sync_out = use_sync_out ? pulses.data() : nullptr;
        osc.generate(out.data(), n);
        sink = sink + out[0];
        ++vectors;
    }
};

// The reference: the least a cosine oscillator computes per sample.
struct BareCosine {
    std::vector<double> out;
    double phase = 0.0;
    double inc = TwoPi * kFreq / kRate;
    explicit BareCosine(int n) : out(static_cast<std::size_t>(n)) {}
    void render() {
        const int n = static_cast<int>(out.size());
        for (int i = 0; i < n; ++i) {
            out[static_cast<std::size_t>(i)] = std::cos(phase);
            phase += inc;
        }
        if (phase > TwoPi)
            phase -= TwoPi;
        sink = sink + out[0];
    }
};

// The Max object through the stand-in host, perform called with vectors of its own.
struct Binding {
    std::unique_ptr<standin::Plugin> plugin;
    std::unique_ptr<standin::Instance> object;
    std::vector<std::vector<double>> ins, outs;
    std::vector<double*> in_pointers, out_pointers;
    int n;

    Binding(const std::string& path, int vector_size, double clip_value) : n(vector_size) {
        std::string error;
        plugin = standin::Plugin::load(path, error);
        if (plugin == nullptr) {
            std::fprintf(stderr, "engine_bench: %s\n", error.c_str());
            return;
        }
        standin::Host::set_sample_rate(kRate);
        object = standin::Host::create("morvane~ 10");
        object->dsp(kRate, n);
        ins.assign(5, std::vector<double>(static_cast<std::size_t>(n), 0.0));
        outs.assign(2, std::vector<double>(static_cast<std::size_t>(n), 0.0));
        for (auto& v : ins)
            in_pointers.push_back(v.data());
        for (auto& v : outs)
            out_pointers.push_back(v.data());
        object->send_float(0, kFreq);
        object->send_float(2, clip_value);
    }
    bool ready() const { return object != nullptr; }
    void render() {
        object->perform_with(in_pointers.data(), out_pointers.data(), n);
        sink = sink + outs[0][0];
    }
};

std::string cpu_name() {
    std::ifstream cpuinfo("/proc/cpuinfo");
    std::string line;
    while (std::getline(cpuinfo, line))
        if (line.rfind("model name", 0) == 0) {
            const std::size_t colon = line.find(':');
            return colon == std::string::npos ? line : line.substr(colon + 2);
        }
    return "unknown CPU";
}

const char* set_name(morvane_math::InstructionSet set) {
    switch (set) {
    case morvane_math::InstructionSet::avx512:
        return "AVX-512";
    case morvane_math::InstructionSet::avx2:
        return "AVX2";
    case morvane_math::InstructionSet::sse2:
        return "SSE2";
    default:
        return "portable";
    }
}

} // namespace

int main(int argc, char** argv) {
    std::string plugin_path;
    int rounds = 15;
    for (int k = 1; k < argc; ++k) {
        if (std::strcmp(argv[k], "--rounds") == 0 && k + 1 < argc)
            rounds = std::max(1, std::atoi(argv[++k]));
        else
            plugin_path = argv[k];
    }

    std::vector<std::unique_ptr<Rig>> rigs;
    auto rig = [&](int n, double freq, double clip) -> Rig& {
        rigs.push_back(std::make_unique<Rig>(n, freq, clip));
        return *rigs.back();
    };
    std::vector<Case> cases;
    auto add = [&](const std::string& name, int n, std::function<void()> f) {
        cases.push_back({name, n, std::move(f), {}});
    };

    BareCosine bare(64);
    add("bare loop: out = std::cos(phase); phase += inc", 64, [&] { bare.render(); });
    Rig& clip0 = rig(64, kFreq, 0.0);
    add("clip 0 (all sweeps)", 64, [&] { clip0.render(); });
    Rig& clip05 = rig(64, kFreq, 0.5);
    add("clip 0.5", 64, [&] { clip05.render(); });
    Rig& clip1 = rig(64, kFreq, 1.0);
    add("clip 1 (mostly flats)", 64, [&] { clip1.render(); });
    Rig& fm = rig(64, kFreq, 0.0);
    fm.use_fm = true;
    add("clip 0 + FM", 64, [&] { fm.render(); });
    Rig& all = rig(64, kFreq, 0.5);
    all.use_freq = all.use_fm = all.use_clip = all.use_skew = all.use_sync = all.use_sync_out =
        true;
    add("all five inputs + sync out", 64, [&] { all.render(); });
    Rig& n1 = rig(1, kFreq, 0.0);
    add("clip 0, vector size 1", 1, [&] { n1.render(); });
    Rig& n4096 = rig(4096, kFreq, 0.0);
    add("clip 0, vector size 4096", 4096, [&] { n4096.render(); });
    Rig& high = rig(64, 10000.0, 0.0);
    add("clip 0 at 10 kHz", 64, [&] { high.render(); });

    // The cases that lean on the lanes, on each narrower instruction set this CPU also has
    // (AVX2 and SSE2 beside AVX-512, SSE2 beside AVX2): what each lane width is worth. Each set
    // is chosen for its own case only, interleaved with the rest.
    const morvane_math::InstructionSet best = morvane_math::supported_instruction_set();
    std::vector<morvane_math::InstructionSet> narrower;
    if (best == morvane_math::InstructionSet::avx512)
        narrower.push_back(morvane_math::InstructionSet::avx2);
    if (best == morvane_math::InstructionSet::avx512 || best == morvane_math::InstructionSet::avx2)
        narrower.push_back(morvane_math::InstructionSet::sse2);
    struct OnSet {
        const char* name;
        int vector_size;
        double freq_hz;
        double clip;
        bool fm;
    };
    const OnSet on_set[] = {{"clip 0", 64, kFreq, 0.0, false},
                            {"clip 1", 64, kFreq, 1.0, false},
                            {"clip 0 + FM", 64, kFreq, 0.0, true},
                            {"clip 0 at 10 kHz", 64, 10000.0, 0.0, false},
                            {"clip 0, vector size 1", 1, kFreq, 0.0, false}};
    for (morvane_math::InstructionSet set : narrower) {
        for (const OnSet& c : on_set) {
            Rig& r = rig(c.vector_size, c.freq_hz, c.clip);
            r.use_fm = c.fm;
            add(std::string(c.name) + " (" + set_name(set) + ")", c.vector_size, [&r, set, best] {
                morvane_math::use_instruction_set(set);
                r.render();
                morvane_math::use_instruction_set(best);
            });
        }
    }

    std::unique_ptr<Binding> binding;
    Rig& engine_alone = rig(64, kFreq, 0.5);
    engine_alone.use_sync_out = true; // as the object always has its second outlet
    if (!plugin_path.empty()) {
        binding = std::make_unique<Binding>(plugin_path, 64, 0.5);
        if (binding->ready()) {
            add("generate() alone (clip 0.5, sync out)", 64, [&] { engine_alone.render(); });
            add("the Max binding's perform (clip 0.5, inlets unconnected)", 64,
                [&] { binding->render(); });
        }
    }

    // Warm up, then the rounds: each case renders about 2 million samples per round.
    using clock = std::chrono::steady_clock;
    for (Case& c : cases)
        for (int v = 0; v < 2000; ++v)
            c.render_vector();
    for (int r = 0; r < rounds; ++r) {
        for (Case& c : cases) {
            const int vectors = std::max(1, 2000000 / c.vector_size / (c.vector_size == 1 ? 4 : 1));
            const auto start = clock::now();
            for (int v = 0; v < vectors; ++v)
                c.render_vector();
            const double ns =
                std::chrono::duration<double, std::nano>(clock::now() - start).count();
            c.ns_per_sample.push_back(ns / (static_cast<double>(vectors) * c.vector_size));
        }
    }

    const double bare_ns = median(cases[0].ns_per_sample);
    std::printf("engine_bench: %s, instruction set %s, %d rounds, 48 kHz, Min_Sweep 10, 110 Hz, "
                "vector 64 unless named\n",
                cpu_name().c_str(), set_name(morvane_math::instruction_set()), rounds);
    std::printf("| Case | ns/sample | ratio to the bare loop | instances per core |\n");
    std::printf("|---|---|---|---|\n");
    double alone_ns = 0.0;
    for (const Case& c : cases) {
        const double ns = median(c.ns_per_sample);
        if (c.name.rfind("generate() alone", 0) == 0)
            alone_ns = ns;
        if (c.name.rfind("the Max binding", 0) == 0) {
            std::printf("| %s | %.2f | %+.1f%% over generate() | %.0f |\n", c.name.c_str(), ns,
                        100.0 * (ns / alone_ns - 1.0), 1e9 / (ns * kRate));
            continue;
        }
        std::printf("| %s | %.2f | %.2f | %.0f |\n", c.name.c_str(), ns, ns / bare_ns,
                    1e9 / (ns * kRate));
    }
    return sink == 12345.678 ? 1 : 0;
}
