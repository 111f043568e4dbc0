// SPDX-License-Identifier: MIT
// morvane-scenarios: plays a morvane~ plug-in file through the stand-in host in a fixed set of
// scenarios (floats, every inlet as a signal, a bang, sync triggers, creation arguments, help
// texts) and writes what it observed, one line per sample or text. Built for every platform,
// so that a render of one build can be compared with another's.
//
//   morvane-scenarios PLUGIN OUTPUT             writes the observations to OUTPUT
//   morvane-scenarios PLUGIN --compare OTHER    renders here and compares with OTHER: texts and
//                                               samples must match exactly, bit for bit (every
//                                               build renders the same bits)
#include "standin_host.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace {

using standin::Host;
using standin::Instance;

class Observations {
public:
    void text(const std::string& line) { lines_.push_back(line); }
    void samples(const std::vector<double>& audio, const std::vector<double>& sync) {
        char line[80];
        for (std::size_t k = 0; k < audio.size(); ++k) {
            std::snprintf(line, sizeof line, "%.17g %.17g", audio[k], sync[k]);
            lines_.push_back(line);
        }
    }
    const std::vector<std::string>& lines() const { return lines_; }

private:
    std::vector<std::string> lines_;
};

// A triangle from -1 to 1 with the given period in samples: inputs made without the maths
// library, so that every platform feeds the same bits.
double triangle(long k, long period) {
    const double phase = static_cast<double>(k % period) / static_cast<double>(period);
    return phase < 0.5 ? 4.0 * phase - 1.0 : 3.0 - 4.0 * phase;
}

void render(Instance& object, Observations& seen, long total, long vector_size,
            const std::vector<std::vector<double>>& signals) {
    for (int k = 0; k < 5; ++k)
        object.connect(k, !signals[static_cast<std::size_t>(k)].empty());
    for (long start = 0; start < total; start += vector_size) {
        const long n = total - start < vector_size ? total - start : vector_size;
        std::vector<const double*> inputs;
        for (const auto& s : signals)
            inputs.push_back(s.empty() ? nullptr : s.data() + start);
        std::vector<std::vector<double>> outs;
        if (!object.run(inputs, outs, n)) {
            seen.text("perform routine missing");
            return;
        }
        seen.samples(outs[0], outs[1]);
    }
}

std::vector<std::vector<double>> no_signals() {
    return std::vector<std::vector<double>>(5);
}

// The shortest sweep the object renders with, from its output: at clip 1 the rising sweep
// lasts Min_Sweep samples, all but its first (exactly -1) strictly inside -1..1, and at 44.1 Hz
// the high flat follows until sample 500.
int measured_min_sweep(Instance& object) {
    object.send_float(0, 44.1);
    object.send_float(2, 1.0);
    object.dsp(44100, 64);
    std::vector<std::vector<double>> outs;
    int inside = 0;
    for (long start = 0; start < 448; start += 64) {
        if (!object.run(std::vector<const double*>(5, nullptr), outs, 64))
            return -1;
        for (long k = 0; k < 64 && start + k < 400; ++k)
            inside += std::fabs(outs[0][static_cast<std::size_t>(k)]) < 0.999999;
    }
    return inside + 1;
}

bool run_scenarios(const std::string& plugin_path, Observations& seen) {
    std::string error;
    auto plugin = standin::Plugin::load(plugin_path, error);
    if (plugin == nullptr) {
        std::fprintf(stderr, "morvane-scenarios: %s\n", error.c_str());
        return false;
    }
    seen.text("main " + std::to_string(plugin->main_result()));
    Host::set_sample_rate(44100.0);

    // Creation arguments, their console texts and the shortest sweep each object renders with:
    // the argument reaches the object through the host's atom layout of this platform.
    for (const char* text : {"morvane~", "morvane~ 12", "morvane~ 4", "morvane~ 100", "morvane~ 3",
                             "morvane~ 101", "morvane~ -5", "morvane~ 12.0", "morvane~ sweep",
                             "morvane~ 12 50", "morvane~ 4294967308"}) {
        Host::clear_console();
        auto object = Host::create(text);
        seen.text(std::string("create ") + text + (object == nullptr ? " failed" : ""));
        for (const std::string& line : Host::console())
            seen.text("console " + line);
        if (object != nullptr)
            seen.text("min sweep " + std::to_string(measured_min_sweep(*object)));
    }

    // Help texts.
    {
        auto object = Host::create("morvane~");
        for (long kind = 0; kind <= 3; ++kind) {
            for (long index = -1; index <= 5; ++index) {
                std::string help;
                if (object->assist(kind, index, help))
                    seen.text("assist " + std::to_string(kind) + " " + std::to_string(index) + " " +
                              help);
            }
        }
    }

    // Floats on the frequency, clip and skew inlets, between vectors.
    {
        seen.text("scenario floats");
        auto object = Host::create("morvane~");
        object->dsp(44100, 64);
        object->send_float(0, 330.0);
        object->send_float(2, 0.4);
        object->send_float(3, -0.2);
        render(*object, seen, 3000, 64, no_signals());
        object->send_float(0, 1000.0);
        object->send_float(2, 1.0);
        object->send_float(1, 5.0); // ignored
        render(*object, seen, 3000, 64, no_signals());
    }

    // Every inlet as a signal, Min_Sweep 12, an odd vector size.
    {
        seen.text("scenario signals");
        auto object = Host::create("morvane~ 12");
        object->dsp(48000, 37); // created at 44100: the object follows the announced rate
        const long total = 9000;
        std::vector<std::vector<double>> signals(5, std::vector<double>(total));
        for (long k = 0; k < total; ++k) {
            const std::size_t i = static_cast<std::size_t>(k);
            signals[0][i] = 400.0 + 150.0 * triangle(k, 4001);
            signals[1][i] = 0.25 + 0.5 * triangle(k, 1301);
            signals[2][i] = 0.55 + 0.4 * triangle(k, 2999);
            signals[3][i] = 0.1 + 0.8 * triangle(k, 3571);
            signals[4][i] = k % 701 == 350 ? 1.0 : 0.0;
        }
        render(*object, seen, total, 37, signals);
    }

    // A bang on the sync inlet during a slow cosine, and one ignored on another inlet.
    {
        seen.text("scenario bang");
        auto object = Host::create("morvane~");
        object->dsp(44100, 64);
        object->send_float(0, 100.0);
        render(*object, seen, 1000, 64, no_signals());
        object->send_bang(4);
        object->send_bang(2);
        render(*object, seen, 2000, 64, no_signals());
    }

    // Hard sync from a master pulse at 147 Hz, clip 0.7, with a sync-input signal only.
    {
        seen.text("scenario sync");
        auto object = Host::create("morvane~ 8");
        object->dsp(44100, 128);
        object->send_float(0, 61.0);
        object->send_float(2, 0.7);
        const long total = 6000;
        std::vector<std::vector<double>> signals = no_signals();
        signals[4].assign(static_cast<std::size_t>(total), 0.0);
        for (long k = 0; k < total; k += 300)
            signals[4][static_cast<std::size_t>(k)] = 1.0;
        render(*object, seen, total, 128, signals);
    }
    return true;
}

bool parse_samples(const std::string& line, double& a, double& b) {
    std::istringstream in(line);
    return static_cast<bool>(in >> a >> b) && in.eof();
}

int compare(const Observations& here, const std::string& other_path) {
    std::ifstream other(other_path);
    if (!other) {
        std::fprintf(stderr, "morvane-scenarios: cannot read %s\n", other_path.c_str());
        return 1;
    }
    std::vector<std::string> theirs;
    for (std::string line; std::getline(other, line);) {
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        theirs.push_back(line);
    }
    const auto& ours = here.lines();
    if (theirs.size() != ours.size()) {
        std::fprintf(stderr, "line counts differ: %zu here, %zu in %s\n", ours.size(),
                     theirs.size(), other_path.c_str());
        return 1;
    }
    std::size_t samples = 0;
    for (std::size_t k = 0; k < ours.size(); ++k) {
        double a1, s1, a2, s2;
        if (parse_samples(ours[k], a1, s1) && parse_samples(theirs[k], a2, s2)) {
            // "%.17g" gives each double back exactly, so equal values are equal bits.
            ++samples;
            if (std::memcmp(&a1, &a2, sizeof a1) != 0 || std::memcmp(&s1, &s2, sizeof s1) != 0) {
                std::fprintf(stderr, "line %zu: %s here, %s there\n", k + 1, ours[k].c_str(),
                             theirs[k].c_str());
                return 1;
            }
        } else if (ours[k] != theirs[k]) {
            std::fprintf(stderr, "line %zu: \"%s\" here, \"%s\" there\n", k + 1, ours[k].c_str(),
                         theirs[k].c_str());
            return 1;
        }
    }
    std::printf("%zu lines match, %zu sample lines bit for bit\n", ours.size(), samples);
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 3 && !(argc == 4 && std::string(argv[2]) == "--compare")) {
        std::fprintf(stderr, "usage: morvane-scenarios PLUGIN OUTPUT\n"
                             "       morvane-scenarios PLUGIN --compare OTHER\n");
        return 2;
    }
    Observations seen;
    if (!run_scenarios(argv[1], seen))
        return 1;
    if (argc == 4)
        return compare(seen, argv[3]);
    std::ofstream out(argv[2], std::ios::binary);
    for (const std::string& line : seen.lines())
        out << line << '\n';
    if (!out) {
        std::fprintf(stderr, "morvane-scenarios: cannot write %s\n", argv[2]);
        return 1;
    }
    return 0;
}
