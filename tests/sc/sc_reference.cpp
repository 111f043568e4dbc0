// SPDX-License-Identifier: MIT
// Renders, with the engine itself, what the SuperCollider UGen Morvane should render for given
// inputs under its documented rules (sc_rules_reference.h), with the minSweep messages on
// standard output. A control-rate unit is rendered with blocks of 1 at the control rate.
//
//   sc-reference --rate SR --block B --frames N --out FILE [--min-sweep V] [--random M]
//                [--audio K=FILE] [--control K=FILE] [--fixed K=VALUE]...
//   K: 0 freq, 1 fm, 2 clip, 3 skew, 4 sync. --audio FILE holds N 32-bit floats (native order),
//   --control FILE one per block. --random M is the minSweep that 0 draws. FILE (--out) gets N
//   frames of two interleaved 32-bit floats: the audio and the sync pulses.
#include "sc_rules_reference.h"

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

using sc_rules::Rate;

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

    const Input& sync = inputs[sc_rules::Sync];
    const float first_sync = sync.rate == Rate::fixed ? sync.value
                             : sync.samples.empty()   ? 0.0f
                                                      : sync.samples[0];
    sc_rules::ReferenceUnit unit(rate, block, min_sweep, random, first_sync);
    std::fputs(unit.printed().c_str(), stdout);

    std::vector<float> rendered(static_cast<std::size_t>(2 * blocks * block)),
        audio(static_cast<std::size_t>(block)), pulses(static_cast<std::size_t>(block));
    for (long b = 0; b < blocks; ++b) {
        Rate rates[5];
        const float* values[5];
        for (int k = 0; k < 5; ++k) {
            const Input& in = inputs[k];
            rates[k] = in.rate;
            values[k] = in.rate == Rate::audio     ? in.samples.data() + b * block
                        : in.rate == Rate::control ? in.samples.data() + b
                                                   : &in.value;
        }
        unit.render(rates, values, audio.data(), pulses.data());
        for (long i = 0; i < block; ++i) {
            rendered[static_cast<std::size_t>(2 * (b * block + i))] =
                audio[static_cast<std::size_t>(i)];
            rendered[static_cast<std::size_t>(2 * (b * block + i) + 1)] =
                pulses[static_cast<std::size_t>(i)];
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
