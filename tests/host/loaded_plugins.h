// SPDX-License-Identifier: MIT
// Loads the plug-in files once per test program, the way the host does, and renders through a
// created object.
#pragma once

#include "standin_host.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstddef>
#include <memory>
#include <string>
#include <vector>

namespace host_test {

// Loads the file on first use; every later call returns the same loaded plug-in.
inline standin::Plugin& loaded(const char* path) {
    static std::vector<std::pair<std::string, std::unique_ptr<standin::Plugin>>> plugins;
    for (auto& p : plugins)
        if (p.first == path)
            return *p.second;
    std::string error;
    auto plugin = standin::Plugin::load(path, error);
    if (plugin == nullptr) {
        ADD_FAILURE() << "cannot load " << path << ": " << error;
        std::abort();
    }
    plugins.emplace_back(path, std::move(plugin));
    return *plugins.back().second;
}

inline standin::Plugin& morvane_plugin() {
    return loaded(MORVANE_PLUGIN_PATH);
}
inline standin::Plugin& probe_plugin() {
    return loaded(PROBE_PLUGIN_PATH);
}

// Creates a morvane~ object with the box text's arguments, at 44100 samples per second.
inline std::unique_ptr<standin::Instance> create_morvane(const std::string& args = "") {
    morvane_plugin();
    standin::Host::set_sample_rate(44100.0);
    return standin::Host::create("morvane~" + (args.empty() ? "" : " " + args));
}

struct Outputs {
    std::vector<double> audio, sync;
};

// What every vector of every render must hold, whatever the test: audio finite within -1..1,
// sync only 0 or 1. Reports the first sample that does not, with its index in the render.
inline void expect_valid_outputs(const std::vector<std::vector<double>>& outs, std::size_t start) {
    if (outs.size() != 2)
        return; // not the oscillator (the probe plug-in)
    for (std::size_t k = 0; k < outs[0].size(); ++k) {
        const double a = outs[0][k], s = outs[1][k];
        if (!(std::isfinite(a) && a >= -1.0 && a <= 1.0 && (s == 0.0 || s == 1.0))) {
            ADD_FAILURE() << "invalid output at sample " << start + k << ": audio " << a
                          << ", sync " << s;
            return;
        }
    }
}

// Runs `total` samples in vectors of `vector_size`; `signals[k]` (empty: none) feeds inlet k,
// which is connected exactly when it has a signal.
inline Outputs run(standin::Instance& object, std::size_t total,
                   const std::vector<std::vector<double>>& signals = {}, long vector_size = 64) {
    Outputs result;
    for (int k = 0; k < 5; ++k)
        object.connect(k, static_cast<std::size_t>(k) < signals.size() &&
                              !signals[static_cast<std::size_t>(k)].empty());
    for (std::size_t start = 0; start < total; start += static_cast<std::size_t>(vector_size)) {
        const long n =
            static_cast<long>(std::min(total - start, static_cast<std::size_t>(vector_size)));
        std::vector<const double*> inputs(5, nullptr);
        for (std::size_t k = 0; k < signals.size() && k < 5; ++k)
            if (!signals[k].empty())
                inputs[k] = signals[k].data() + start;
        std::vector<std::vector<double>> outs;
        if (!object.run(inputs, outs, n)) {
            ADD_FAILURE() << "no perform routine: send dsp64 first";
            return result;
        }
        expect_valid_outputs(outs, start);
        result.audio.insert(result.audio.end(), outs[0].begin(), outs[0].end());
        result.sync.insert(result.sync.end(), outs[1].begin(), outs[1].end());
    }
    return result;
}

inline std::vector<std::size_t> pulses(const std::vector<double>& sync) {
    std::vector<std::size_t> at;
    for (std::size_t k = 0; k < sync.size(); ++k)
        if (sync[k] == 1.0)
            at.push_back(k);
    return at;
}

} // namespace host_test
