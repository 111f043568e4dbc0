// Test harness for the engine: renders a run of samples through generate() in vectors of given
// lengths, each input and output in a buffer of exactly that vector's length (so that
// AddressSanitizer reports any access past n).
#pragma once

#include "Morvane.h"

#include <cmath>
#include <cstddef>
#include <limits>
#include <vector>

namespace morvane_test {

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
        auto slice = [&](const std::vector<double>& v) {
            return v.empty() ? std::vector<double>()
                             : std::vector<double>(v.begin() + static_cast<long>(start),
                                                   v.begin() + static_cast<long>(start + n));
        };
        std::vector<double> freq = slice(in.freq), fm = slice(in.fm), clip = slice(in.clip),
                            skew = slice(in.skew), sync = slice(in.sync);
        // Outputs start with garbage: every index must be written.
        std::vector<double> out(n, 12345.0), sync_out(n, 12345.0);
        osc.freq_in = in.freq.empty() ? nullptr : freq.data();
        osc.fm_in = in.fm.empty() ? nullptr : fm.data();
        osc.clip_in = in.clip.empty() ? nullptr : clip.data();
        osc.skew_in = in.skew.empty() ? nullptr : skew.data();
        osc.sync_in = in.sync.empty() ? nullptr : sync.data();
        osc.sync_out = with_sync_out ? sync_out.data() : nullptr;
        osc.generate(out.data(), static_cast<int>(n));
        osc.freq_in = osc.fm_in = osc.clip_in = osc.skew_in = osc.sync_in = nullptr;
        osc.sync_out = nullptr;
        r.audio.insert(r.audio.end(), out.begin(), out.end());
        r.sync.insert(r.sync.end(), sync_out.begin(), sync_out.end());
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
