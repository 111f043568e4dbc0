// SPDX-License-Identifier: MIT
// Test harness for the engine: renders a run of samples through generate() in vectors of given
// lengths, each input and output in a buffer of exactly that vector's length that ends at a
// protected page (so that any access past n faults at once, in every build), and checks every
// sample of every render: audio finite within -1..1, sync only 0 or 1.
#pragma once

#include "Morvane.h"
#include "guarded_memory.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <limits>
#include <map>
#include <memory>
#include <vector>

namespace morvane_test {

constexpr double Pi = Morvane::Pi;
constexpr double TwoPi = Morvane::TwoPi;

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

// Whole-run input signals; an empty signal means "not connected" (a null pointer).
struct Signals {
    std::vector<double> freq, fm, clip, skew, sync;
};

struct Rendered {
    std::vector<double> audio;
    std::vector<double> sync;
};

// The fenced vectors of one vector length, made once per length and kept for the program.
struct FencedVectors {
    guarded_memory::GuardedVector inputs[5], audio, sync;
};
inline FencedVectors& fenced_vectors(std::size_t n) {
    static std::map<std::size_t, std::unique_ptr<FencedVectors>> made;
    std::unique_ptr<FencedVectors>& v = made[n];
    if (v == nullptr) {
        v = std::make_unique<FencedVectors>();
        for (auto& input : v->inputs)
            input = guarded_memory::GuardedVector(n);
        v->audio = guarded_memory::GuardedVector(n);
        v->sync = guarded_memory::GuardedVector(n);
    }
    return *v;
}

// Renders `total` samples. `cuts` gives the vector lengths, repeated cyclically; vectors are
// clipped at the end of the run. Every signal that is not empty must hold `total` samples.
inline Rendered render(Morvane& osc, std::size_t total, const Signals& in,
                       const std::vector<int>& cuts = {64}, bool with_sync_out = true) {
    Rendered r;
    r.audio.reserve(total);
    r.sync.reserve(total);
    std::size_t start = 0;
    std::size_t cut_index = 0;
    while (start < total) {
        std::size_t n = static_cast<std::size_t>(cuts[cut_index % cuts.size()]);
        ++cut_index;
        if (n > total - start)
            n = total - start;
        FencedVectors& v = fenced_vectors(n);
        auto slice = [&](const std::vector<double>& signal, int k) -> const double* {
            if (signal.empty())
                return nullptr;
            std::copy(signal.begin() + static_cast<long>(start),
                      signal.begin() + static_cast<long>(start + n), v.inputs[k].data());
            return v.inputs[k].data();
        };
        osc.freq_in = slice(in.freq, 0);
        osc.fm_in = slice(in.fm, 1);
        osc.clip_in = slice(in.clip, 2);
        osc.skew_in = slice(in.skew, 3);
        osc.sync_in = slice(in.sync, 4);
        // Outputs start with garbage: every index must be written.
        double* const out = v.audio.data();
        double* const sync_out = v.sync.data();
        std::fill(out, out + n, 12345.0);
        std::fill(sync_out, sync_out + n, 12345.0);
        osc.sync_out = with_sync_out ? sync_out : nullptr;
        osc.generate(out, static_cast<int>(n));
        osc.freq_in = osc.fm_in = osc.clip_in = osc.skew_in = osc.sync_in = nullptr;
        osc.sync_out = nullptr;
        for (std::size_t k = 0; k < n; ++k) {
            if (!(std::isfinite(out[k]) && out[k] >= -1.0 && out[k] <= 1.0 &&
                  (!with_sync_out || sync_out[k] == 0.0 || sync_out[k] == 1.0))) {
                ADD_FAILURE() << "invalid output at sample " << start + k << ": audio " << out[k]
                              << ", sync " << sync_out[k];
                break;
            }
        }
        r.audio.insert(r.audio.end(), out, out + n);
        r.sync.insert(r.sync.end(), sync_out, sync_out + n);
        start += n;
    }
    return r;
}

inline Rendered render(Morvane& osc, std::size_t total) {
    return render(osc, total, Signals{});
}

// An engine at 44100 samples per second with the given scalar parameters.
inline Morvane make_osc(double freq, double clip = 0.0, double skew = 0.0, int min_sweep = 10) {
    Morvane osc;
    osc.sample_rate = 44100.0;
    osc.freq = freq;
    osc.clip = clip;
    osc.skew = skew;
    osc.Min_Sweep = min_sweep;
    return osc;
}

inline std::vector<std::size_t> pulse_indices(const std::vector<double>& sync) {
    std::vector<std::size_t> at;
    for (std::size_t k = 0; k < sync.size(); ++k)
        if (sync[k] == 1.0)
            at.push_back(k);
    return at;
}

// True when every audio sample is finite and within -1..1 and every sync sample is 0 or 1.
inline bool outputs_valid(const Rendered& r) {
    for (double x : r.audio)
        if (!std::isfinite(x) || x < -1.0 || x > 1.0)
            return false;
    for (double x : r.sync)
        if (!(x == 0.0 || x == 1.0))
            return false;
    return true;
}

} // namespace morvane_test
