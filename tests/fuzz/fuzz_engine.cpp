// Fuzz target: the engine. The bytes decide the sample rate, Min_Sweep, the scalar
// parameters, every input vector, the vector lengths and hard-sync calls.
#include "Morvane.h"
#include "fuzz_bytes.h"
#include "invariants.h"

#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    FuzzBytes in(data, size);
    Morvane osc;
    osc.sample_rate = 1000.0 + 767000.0 * in.unit();
    osc.Min_Sweep = static_cast<std::int32_t>(in.range(4, 100));
    const double guard = -5.5e-300;
    for (int step = 0; step < 64 && !in.empty(); ++step) {
        switch (in.range(0, 7)) {
        case 0:
            osc.freq = in.value();
            break;
        case 1:
            osc.clip = in.value();
            break;
        case 2:
            osc.skew = in.value();
            break;
        case 3:
            osc.hardsync_now(0);
            break;
        default: {
            const long n = in.range(0, 1) == 0 ? in.range(0, 17) : in.range(0, 4096);
            std::vector<double> signals[5];
            const double* pointers[5] = {nullptr, nullptr, nullptr, nullptr, nullptr};
            const long connected = in.range(0, 31);
            for (int k = 0; k < 5; ++k) {
                if (((connected >> k) & 1) == 0)
                    continue;
                signals[k].resize(static_cast<std::size_t>(n));
                const long change_every = in.range(1, 64);
                double held = in.value();
                for (long i = 0; i < n; ++i) {
                    if (i % change_every == 0)
                        held = in.value();
                    signals[k][static_cast<std::size_t>(i)] = held;
                }
                pointers[k] = signals[k].data();
            }
            std::vector<double> out(static_cast<std::size_t>(n) + 8, guard);
            std::vector<double> sync(static_cast<std::size_t>(n) + 8, guard);
            osc.freq_in = pointers[0];
            osc.fm_in = pointers[1];
            osc.clip_in = pointers[2];
            osc.skew_in = pointers[3];
            osc.sync_in = pointers[4];
            osc.sync_out = in.range(0, 7) == 0 ? nullptr : sync.data();
            osc.generate(out.data(), static_cast<int>(n));
            check_outputs(out.data(), osc.sync_out, n);
            for (std::size_t k = static_cast<std::size_t>(n); k < out.size(); ++k)
                require(out[k] == guard && sync[k] == guard, "nothing written past the vector");
            osc.freq_in = osc.fm_in = osc.clip_in = osc.skew_in = osc.sync_in = nullptr;
            osc.sync_out = nullptr;
        }
        }
    }
    return 0;
}
