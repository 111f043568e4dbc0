// Throughput of generate() per 64-sample vector for the shapes and modulations that cost the
// most: plain sweeps, flats, FM on every sample, and a running phase bend.
#include "Morvane.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

namespace {

constexpr int kVector = 64;

void run(benchmark::State& state, double freq, double clip, bool fm, bool sync) {
    Morvane osc;
    osc.sample_rate = 48000.0;
    osc.freq = freq;
    osc.clip = clip;
    std::vector<double> out(kVector), pulses(kVector), fm_signal(kVector), sync_signal(kVector);
    for (int k = 0; k < kVector; ++k) {
        fm_signal[static_cast<std::size_t>(k)] = 0.5 * std::sin(0.1 * k);
        sync_signal[static_cast<std::size_t>(k)] = k == 17 ? 1.0 : 0.0;
    }
    long long vectors = 0;
    for (auto _ : state) {
        osc.fm_in = fm ? fm_signal.data() : nullptr;
        osc.sync_in = sync && vectors % 8 == 0 ? sync_signal.data() : nullptr;
        osc.sync_out = pulses.data();
        osc.generate(out.data(), kVector);
        benchmark::DoNotOptimize(out.data());
        ++vectors;
    }
    state.SetItemsProcessed(state.iterations() * kVector);
}

void BM_Cosine(benchmark::State& s) {
    run(s, 440.0, 0.0, false, false);
}
void BM_SquareFlats(benchmark::State& s) {
    run(s, 110.0, 1.0, false, false);
}
void BM_CosineWithFm(benchmark::State& s) {
    run(s, 440.0, 0.0, true, false);
}
void BM_HardSyncBends(benchmark::State& s) {
    run(s, 60.0, 0.3, false, true);
}
void BM_WholeCycleHighFrequency(benchmark::State& s) {
    run(s, 9000.0, 0.5, false, false);
}

BENCHMARK(BM_Cosine);
BENCHMARK(BM_SquareFlats);
BENCHMARK(BM_CosineWithFm);
BENCHMARK(BM_HardSyncBends);
BENCHMARK(BM_WholeCycleHighFrequency);

} // namespace

BENCHMARK_MAIN();
