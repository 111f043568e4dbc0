// SPDX-License-Identifier: MIT
// Renders, with the engine itself, what the Pd external should have rendered for the inputs
// recorded in a Pd test patch's sound file, and compares: audio within float precision, sync
// exactly. The Pd binding's per-block steps are followed: the inlets' floats applied as
// messages, the inputs widened from 32 bits, the same test of which inlets carry a signal.
//
//   pd-reference FILE.wav --audio CH --sync CH [--min-sweep M] [--in INLET=CH]...
//                [--const INLET=VALUE]... [--bang-marker CH] [--block N]
//                [--rate-change CH=RATE]
//
// The engine runs at the file's sample rate; with --rate-change, at RATE from the first block
// where channel CH is 1 (a DSP restart at another rate, or the object's subpatch resampled).
#include "InletSignals.h"
#include "Morvane.h"

#include <sndfile.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

bool split(const std::string& text, int& key, std::string& value) {
    const auto at = text.find('=');
    if (at == std::string::npos)
        return false;
    key = std::atoi(text.substr(0, at).c_str());
    value = text.substr(at + 1);
    return key >= 0 && key < 5;
}

} // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: pd-reference FILE.wav --audio CH --sync CH [options]\n");
        return 2;
    }
    int audio_channel = -1, sync_channel = -1, marker_channel = -1, min_sweep = 10;
    int rate_channel = -1;
    double new_rate = 0.0;
    long block = 64;
    int input_channel[5] = {-1, -1, -1, -1, -1};
    double constant[5] = {0, 0, 0, 0, 0};
    for (int k = 2; k + 1 < argc; k += 2) {
        const std::string option = argv[k], value = argv[k + 1];
        int inlet;
        std::string rest;
        if (option == "--audio")
            audio_channel = std::atoi(value.c_str());
        else if (option == "--sync")
            sync_channel = std::atoi(value.c_str());
        else if (option == "--min-sweep")
            min_sweep = std::atoi(value.c_str());
        else if (option == "--bang-marker")
            marker_channel = std::atoi(value.c_str());
        else if (option == "--block")
            block = std::atol(value.c_str());
        else if (option == "--rate-change" && value.find('=') != std::string::npos) {
            rate_channel = std::atoi(value.c_str());
            new_rate = std::atof(value.substr(value.find('=') + 1).c_str());
        } else if (option == "--in" && split(value, inlet, rest))
            input_channel[inlet] = std::atoi(rest.c_str());
        else if (option == "--const" && split(value, inlet, rest))
            constant[inlet] = static_cast<double>(static_cast<float>(std::atof(rest.c_str())));
        else {
            std::fprintf(stderr, "pd-reference: bad option %s %s\n", option.c_str(), value.c_str());
            return 2;
        }
    }

    SF_INFO info{};
    SNDFILE* file = sf_open(argv[1], SFM_READ, &info);
    if (file == nullptr) {
        std::fprintf(stderr, "pd-reference: cannot read %s\n", argv[1]);
        return 1;
    }
    std::vector<float> frames(static_cast<std::size_t>(info.frames * info.channels));
    sf_readf_float(file, frames.data(), info.frames);
    sf_close(file);
    auto at = [&](int channel, long k) {
        return frames[static_cast<std::size_t>(k * info.channels + channel)];
    };

    Morvane osc;
    osc.sample_rate = info.samplerate;
    osc.Min_Sweep = min_sweep;
    double* fields[5] = {&osc.freq, nullptr, &osc.clip, &osc.skew, nullptr};
    for (int k : {0, 2, 3}) // the inlets' floats, applied at the first block
        *fields[k] = constant[k];

    std::vector<double> in[5], audio(static_cast<std::size_t>(block)),
        sync(static_cast<std::size_t>(block));
    for (auto& v : in)
        v.resize(static_cast<std::size_t>(block));
    const long blocks = static_cast<long>(info.frames) / block;
    double worst = 0.0;
    bool marker_was_on = false;
    for (long b = 0; b < blocks; ++b) {
        const long start = b * block;
        if (rate_channel >= 0 && at(rate_channel, start) == 1.0f)
            osc.sample_rate = new_rate; // DSP restarted just before this block
        if (marker_channel >= 0) {
            const bool on = at(marker_channel, start) >= 0.5f;
            if (on && !marker_was_on)
                osc.hardsync_now(0); // the bang came just before this block
            marker_was_on = on;
        }
        for (int k = 0; k < 5; ++k)
            for (long i = 0; i < block; ++i)
                in[k][static_cast<std::size_t>(i)] =
                    input_channel[k] >= 0 ? static_cast<double>(at(input_channel[k], start + i))
                                          : constant[k];
        const double* inputs[5] = {in[0].data(), in[1].data(), in[2].data(), in[3].data(),
                                   in[4].data()};
        inlet_signals::set_inputs(osc, inputs, block);
        osc.sync_out = sync.data();
        osc.generate(audio.data(), static_cast<int>(block));
        for (long i = 0; i < block; ++i) {
            const float expected = static_cast<float>(audio[static_cast<std::size_t>(i)]);
            const float got = at(audio_channel, start + i);
            const double difference = std::fabs(static_cast<double>(expected) - got);
            worst = difference > worst ? difference : worst;
            if (difference > 1e-6 || at(sync_channel, start + i) !=
                                         static_cast<float>(sync[static_cast<std::size_t>(i)])) {
                std::fprintf(stderr, "sample %ld: Pd gave %.9g / %g, the engine %.9g / %g\n",
                             start + i, got, at(sync_channel, start + i), expected,
                             sync[static_cast<std::size_t>(i)]);
                return 1;
            }
        }
    }
    std::printf("%ld samples match the engine (largest difference %.3g)\n", blocks * block, worst);
    return blocks > 0 ? 0 : 1;
}
