// Renders, with the engine itself, what the SuperCollider UGen Morvane should render for given
// inputs, block by block as the server calls it: 32-bit inputs, the minSweep rules with their
// messages (printed on stdout), a control-rate or fixed freq, clip or skew applied as a float
// message when it changes, a control-rate or fixed fm or sync as a constant signal over the
// block, and an audio-rate input through the test of which inputs carry a signal. Written from
// the UGen's documented rules, not from its source.
//
//   sc-reference --rate SR --block B --frames N --out FILE [--min-sweep V] [--random M]
//                [--audio K=FILE] [--control K=FILE] [--fixed K=VALUE]...
//   K: 0 freq, 1 fm, 2 clip, 3 skew, 4 sync. --audio FILE holds N 32-bit floats (native order),
//   --control FILE one per block. --random M is the minSweep that 0 draws. FILE (--out) gets N
//   frames of two interleaved 32-bit floats: the audio and the sync pulses.
#include "InletSignals.h"
#include "Morvane.h"

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

enum class Rate { fixed, control, audio };

struct Input {
    Rate rate = Rate::fixed;
    float value = 0.0f;         // fixed
    std::vector<float> samples; // control: one per block; audio: one per frame
};

bool read_floats(const std::string& path, std::vector<float>& out) {
    std::FILE* f = std::fopen(path.c_str(), "rb");
    if (f == nullptr)
        return false;
    float x;
    while (std::fread(&x, sizeof x, 1, f) == 1)
        out.push_back(x);
    std::fclose(f);
    return true;
}

bool parse_input(const std::string& text, int& k, std::string& rest) {
    const auto at = text.find('=');
    if (at == std::string::npos)
        return false;
    k = std::atoi(text.substr(0, at).c_str());
    rest = text.substr(at + 1);
    return k >= 0 && k < 5;
}

void apply_min_sweep(Morvane& osc, float value, int random) {
    const bool integral = std::floor(value) == value && std::fabs(static_cast<double>(value)) < 2e9;
    if (!integral) {
        std::printf("morv~ min sweep must be integer (4-100)\n");
        return;
    }
    int min_sweep = static_cast<int>(value);
    if (min_sweep == 0)
        min_sweep = random;
    if (min_sweep < 4 || min_sweep > 100) {
        std::printf("morv~ min sweep range: 4-100\n");
        return;
    }
    osc.Min_Sweep = min_sweep;
}

} // namespace

int main(int argc, char** argv) {
    double rate = 48000.0;
    long block = 64, frames = 0;
    float min_sweep = 10.0f;
    int random = 12;
    std::string out_path;
    Input inputs[5];
    for (int a = 1; a + 1 < argc; a += 2) {
        const std::string option = argv[a], value = argv[a + 1];
        int k;
        std::string rest;
        if (option == "--rate")
            rate = std::atof(value.c_str());
        else if (option == "--block")
            block = std::atol(value.c_str());
        else if (option == "--frames")
            frames = std::atol(value.c_str());
        else if (option == "--out")
            out_path = value;
        else if (option == "--min-sweep")
            min_sweep = static_cast<float>(std::atof(value.c_str()));
        else if (option == "--random")
            random = std::atoi(value.c_str());
        else if ((option == "--audio" || option == "--control") && parse_input(value, k, rest)) {
            inputs[k].rate = option == "--audio" ? Rate::audio : Rate::control;
            if (!read_floats(rest, inputs[k].samples)) {
                std::fprintf(stderr, "sc-reference: cannot read %s\n", rest.c_str());
                return 2;
            }
        } else if (option == "--fixed" && parse_input(value, k, rest)) {
            inputs[k].rate = Rate::fixed;
            inputs[k].value = static_cast<float>(std::strtod(rest.c_str(), nullptr));
        } else {
            std::fprintf(stderr, "sc-reference: bad option %s %s\n", option.c_str(), value.c_str());
            return 2;
        }
    }
    const long blocks = block > 0 ? (frames + block - 1) / block : 0;
    for (const Input& in : inputs)
        if ((in.rate == Rate::audio && static_cast<long>(in.samples.size()) < blocks * block) ||
            (in.rate == Rate::control && static_cast<long>(in.samples.size()) < blocks)) {
            std::fprintf(stderr, "sc-reference: an input is too short\n");
            return 2;
        }
    if (out_path.empty() || block < 1) {
        std::fprintf(stderr, "sc-reference: --out and a block of 1 or more are needed\n");
        return 2;
    }

    Morvane osc;
    osc.sample_rate = rate;
    apply_min_sweep(osc, min_sweep, random);

    double applied[5] = {NAN, NAN, NAN, NAN, NAN};
    double* fields[5] = {&osc.freq, nullptr, &osc.clip, &osc.skew, nullptr};
    std::vector<double> widened[5], audio(static_cast<std::size_t>(block)),
        sync(static_cast<std::size_t>(block));
    for (auto& w : widened)
        w.resize(static_cast<std::size_t>(block));
    std::vector<float> rendered;
    rendered.reserve(static_cast<std::size_t>(2 * blocks * block));
    for (long b = 0; b < blocks; ++b) {
        const double* signals[5] = {};
        for (int k = 0; k < 5; ++k) {
            const Input& in = inputs[k];
            double* w = widened[k].data();
            if (in.rate == Rate::audio) {
                const float* vector = in.samples.data() + b * block;
                if (!inlet_signals::carries_signal(vector,
                                                   inlet_signals::leading_samples(k, block)))
                    continue;
                for (long i = 0; i < block; ++i)
                    w[i] = vector[i];
                signals[k] = w;
                continue;
            }
            const double value = in.rate == Rate::control
                                     ? static_cast<double>(in.samples[static_cast<std::size_t>(b)])
                                     : static_cast<double>(in.value);
            if (fields[k] != nullptr) {
                if (!std::isnan(value) && !(value == applied[k])) {
                    applied[k] = value;
                    *fields[k] = value;
                }
            } else if (value != 0) {
                for (long i = 0; i < block; ++i)
                    w[i] = value;
                signals[k] = w;
            }
        }
        osc.freq_in = signals[0];
        osc.fm_in = signals[1];
        osc.clip_in = signals[2];
        osc.skew_in = signals[3];
        osc.sync_in = signals[4];
        osc.sync_out = sync.data();
        osc.generate(audio.data(), static_cast<int>(block));
        for (long i = 0; i < block; ++i) {
            rendered.push_back(static_cast<float>(audio[static_cast<std::size_t>(i)]));
            rendered.push_back(static_cast<float>(sync[static_cast<std::size_t>(i)]));
        }
    }
    rendered.resize(static_cast<std::size_t>(2 * frames));
    std::FILE* f = std::fopen(out_path.c_str(), "wb");
    if (f == nullptr ||
        std::fwrite(rendered.data(), sizeof(float), rendered.size(), f) != rendered.size()) {
        std::fprintf(stderr, "sc-reference: cannot write %s\n", out_path.c_str());
        return 2;
    }
    std::fclose(f);
    return 0;
}
