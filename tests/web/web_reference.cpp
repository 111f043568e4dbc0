// SPDX-License-Identifier: MIT
// web-reference: renders a scenario of the browser tests with the native engine, as the node's
// documented rules say the browser must: quanta of the given size, each connected inlet's signal
// (32-bit floats, widened) on every sample whatever its values, floats and bangs delivered
// before the quantum at which they are given, outputs rounded to 32-bit floats.
//
//   web-reference SCRIPT
// SCRIPT, one directive per line:
//   rate HZ | frames N | quantum N
//   argument none | argument integer LOW32 RANDOM | argument not-integer
//   signal INLET FILE          the inlet's signal, FILE holding N 32-bit floats (little-endian),
//                              taken from the first quantum on
//   connect FRAME INLET 0|1    from the quantum starting at FRAME, the inlet takes its signal
//                              (1) or leaves its value in force (0)
//   float FRAME INLET VALUE    a float to the inlet before the quantum starting at FRAME
//   bang FRAME                 a hard sync before that quantum
//   output FILE                where the audio, then the sync pulses, are written (2 N floats)
// Prints the argument report (as the object's console would) and nothing else.
#include "Morvane.h"

#include <cstdint>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace {

struct Event {
    enum Kind { Float, Bang, Connect } kind;
    long frame;
    int inlet;
    double value; // the float, or for Connect 1 (the signal taken) or 0
};

bool read_floats(const std::string& path, std::vector<float>& samples, long count) {
    std::ifstream file(path, std::ios::binary);
    samples.assign(static_cast<std::size_t>(count), 0.0f);
    file.read(reinterpret_cast<char*>(samples.data()),
              static_cast<std::streamsize>(sizeof(float) * samples.size()));
    return static_cast<long>(file.gcount()) == count * static_cast<long>(sizeof(float));
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: web-reference SCRIPT\n");
        return 2;
    }
    std::ifstream script(argv[1]);
    double rate = 48000;
    long frames = 0;
    int quantum = 128;
    std::string argument = "none";
    std::int32_t low32 = 0, random = 0;
    std::vector<float> signals[5];
    bool connected[5] = {false, false, false, false, false};
    std::vector<Event> events;
    std::string output, line;
    while (std::getline(script, line)) {
        std::istringstream words(line);
        std::string word;
        if (!(words >> word))
            continue;
        if (word == "rate") {
            words >> rate;
        } else if (word == "frames") {
            words >> frames;
        } else if (word == "quantum") {
            words >> quantum;
        } else if (word == "argument") {
            words >> argument;
            if (argument == "integer")
                words >> low32 >> random;
        } else if (word == "signal") {
            int inlet = -1;
            std::string path;
            words >> inlet >> path;
            if (inlet < 0 || inlet > 4 || !read_floats(path, signals[inlet], frames)) {
                std::fprintf(stderr, "web-reference: bad signal line: %s\n", line.c_str());
                return 2;
            }
            connected[inlet] = true;
        } else if (word == "float") {
            Event e{Event::Float, 0, 0, 0};
            std::string value;
            words >> e.frame >> e.inlet >> value;
            e.value = std::stod(value); // "nan" and "inf" as well
            events.push_back(e);
        } else if (word == "bang") {
            Event e{Event::Bang, 0, 4, 0};
            words >> e.frame;
            events.push_back(e);
        } else if (word == "connect") {
            Event e{Event::Connect, 0, -1, 0};
            words >> e.frame >> e.inlet >> e.value;
            if (e.inlet < 0 || e.inlet > 4) {
                std::fprintf(stderr, "web-reference: bad connect line: %s\n", line.c_str());
                return 2;
            }
            events.push_back(e);
        } else if (word == "output") {
            words >> output;
        } else {
            std::fprintf(stderr, "web-reference: unknown directive: %s\n", line.c_str());
            return 2;
        }
    }
    if (frames <= 0 || quantum <= 0 || output.empty()) {
        std::fprintf(stderr, "web-reference: frames, quantum and output are needed\n");
        return 2;
    }

    Morvane osc;
    osc.sample_rate = rate;
    if (argument == "not-integer") {
        std::printf("morv~ min sweep must be integer (4-100)\n");
    } else if (argument == "integer") {
        const std::int32_t min_sweep = low32 == 0 ? random : low32;
        if (min_sweep < 4 || min_sweep > 100)
            std::printf("morv~ min sweep range: 4-100\n");
        else
            osc.Min_Sweep = min_sweep;
    }

    const std::size_t q = static_cast<std::size_t>(quantum);
    std::vector<double> wide[5], audio(q), sync(q);
    for (auto& w : wide)
        w.assign(q, 0.0);
    std::vector<float> result(2 * static_cast<std::size_t>(frames));
    for (long start = 0; start < frames; start += quantum) {
        const int n = static_cast<int>(frames - start < quantum ? frames - start : quantum);
        for (const Event& e : events) {
            if (e.frame != start)
                continue;
            if (e.kind == Event::Bang)
                osc.hardsync_now(0);
            else if (e.kind == Event::Connect)
                connected[e.inlet] = e.value != 0 && !signals[e.inlet].empty();
            else if (e.value == e.value && e.inlet == 0)
                osc.freq = e.value;
            else if (e.value == e.value && e.inlet == 2)
                osc.clip = e.value;
            else if (e.value == e.value && e.inlet == 3)
                osc.skew = e.value;
        }
        const double* inputs[5];
        for (int k = 0; k < 5; ++k) {
            for (int i = 0; i < n && connected[k]; ++i)
                wide[k][static_cast<std::size_t>(i)] =
                    static_cast<double>(signals[k][static_cast<std::size_t>(start + i)]);
            inputs[k] = connected[k] ? wide[k].data() : nullptr;
        }
        osc.freq_in = inputs[0];
        osc.fm_in = inputs[1];
        osc.clip_in = inputs[2];
        osc.skew_in = inputs[3];
        osc.sync_in = inputs[4];
        osc.sync_out = sync.data();
        osc.generate(audio.data(), n);
        for (int i = 0; i < n; ++i) {
            const std::size_t at = static_cast<std::size_t>(start + i);
            result[at] = static_cast<float>(audio[static_cast<std::size_t>(i)]);
            result[static_cast<std::size_t>(frames) + at] =
                static_cast<float>(sync[static_cast<std::size_t>(i)]);
        }
    }
    std::ofstream out(output, std::ios::binary);
    out.write(reinterpret_cast<const char*>(result.data()),
              static_cast<std::streamsize>(sizeof(float) * result.size()));
    return out ? 0 : 1;
}
