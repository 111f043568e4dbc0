// SPDX-License-Identifier: MIT
// Fuzz target: the engine. The bytes decide the sample rate, Min_Sweep, the scalar
// parameters, every input vector, the vector lengths and hard-sync calls. Every vector the
// engine is given ends at a protected page, so any access past n faults at once.
#include "Morvane.h"
#include "fuzz_bytes.h"
#include "guarded_memory.h"
#include "invariants.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    // The vectors of the last length used, made again when the length changes.
    static long fenced_length = -1;
    static guarded_memory::GuardedVector fenced[7];

    FuzzBytes in(data, size);
    Morvane osc;
    osc.sample_rate = in.rate();
    osc.Min_Sweep = static_cast<std::int32_t>(in.range(4, 100));
    in.set_context(osc.sample_rate, osc.Min_Sweep);
    for (int step = 0; step < 64 && !in.empty(); ++step) {
        switch (in.range(0, 8)) {
        case 0:
            osc.freq = in.frequency();
            break;
        case 8:
            in.preset(osc.freq, osc.clip, osc.skew);
            break;
        case 1:
            osc.clip = in.shape();
            break;
        case 2:
            osc.skew = in.shape();
            break;
        case 3:
            osc.hardsync_now(0);
            break;
        default: {
            const long n = in.length();
            if (n != fenced_length) {
                for (auto& v : fenced)
                    v = guarded_memory::GuardedVector(static_cast<std::size_t>(n));
                fenced_length = n;
            }
            const double* pointers[5] = {nullptr, nullptr, nullptr, nullptr, nullptr};
            const long connected = in.range(0, 31);
            for (int k = 0; k < 5; ++k) {
                if (((connected >> k) & 1) == 0)
                    continue;
                double* signal = fenced[k].data();
                in.signal(k, signal, n);
                pointers[k] = signal;
            }
            double* const out = fenced[5].data();
            double* const sync = fenced[6].data();
            for (long i = 0; i < n; ++i)
                out[i] = sync[i] = -5.5e-300; // garbage: every sample must be written
            osc.freq_in = pointers[0];
            osc.fm_in = pointers[1];
            osc.clip_in = pointers[2];
            osc.skew_in = pointers[3];
            osc.sync_in = pointers[4];
            osc.sync_out = in.range(0, 7) == 0 ? nullptr : sync;
            osc.generate(out, static_cast<int>(n));
            check_outputs(out, osc.sync_out, n);
            osc.freq_in = osc.fm_in = osc.clip_in = osc.skew_in = osc.sync_in = nullptr;
            osc.sync_out = nullptr;
        }
        }
    }
    return 0;
}
