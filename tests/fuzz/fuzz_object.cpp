// SPDX-License-Identifier: MIT
// Fuzz target: the whole object, through the stand-in host and the loaded plug-in file (whose
// vectors end at protected pages):
// creation atoms of every type and count, float and bang on every inlet (including those that
// ignore them and ones that do not exist), assist with any kind and index, "dsp64" at any rate
// and vector size, perform with any n and any connections and signals.
#include "fuzz_bytes.h"
#include "invariants.h"
#include "standin_host.h"

#include <cmath>
#include <memory>
#include <string>
#include <vector>

namespace {

std::unique_ptr<standin::Plugin>& plugin() {
    static std::unique_ptr<standin::Plugin> loaded;
    return loaded;
}

// The box text. A mode and a Min_Sweep from 4 to 100 are always read, in that order, so that
// changing one byte of any input reaches every Min_Sweep: no argument, that Min_Sweep (twice as
// likely), or other arguments (any integer, a float, a symbol, a huge number) and sometimes more
// after them. Sets `min_sweep` to the one the object will use when it is valid (10 otherwise;
// 0 gives a random one).
std::string creation_text(FuzzBytes& in, int& min_sweep) {
    const long mode = in.range(0, 3);
    const long valid = in.range(4, 100);
    min_sweep = 10;
    if (mode == 0)
        return "morvane~";
    if (mode < 3) {
        min_sweep = static_cast<int>(valid);
        return "morvane~ " + std::to_string(valid);
    }
    std::string text = "morvane~";
    const long count = in.range(1, 3);
    for (long k = 0; k < count; ++k) {
        switch (in.range(0, 3)) {
        case 0:
            text += " " + std::to_string(in.range(-200, 200));
            break;
        case 1:
            text += " " + std::to_string(static_cast<double>(in.range(-300, 300)) / 3.0);
            break; // a float
        case 2:
            text += " " + std::to_string(static_cast<long long>(in.bits(8)));
            break;
        default:
            text += " sym" + std::to_string(in.range(0, 9));
            break;
        }
    }
    return text;
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    std::string error;
    plugin() = standin::Plugin::load(MORVANE_PLUGIN_PATH, error);
    require(plugin() != nullptr, "the plug-in file loads");
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    FuzzBytes in(data, size);
    standin::Host::clear_console();
    standin::Host::clear_call_log();
    const double host_rate = in.range(0, 3) == 0 ? in.value() : in.rate();
    standin::Host::set_sample_rate(host_rate);
    int min_sweep;
    auto object = standin::Host::create(creation_text(in, min_sweep));
    require(object != nullptr, "the object is created");
    require(object->inlet_count() == 5 && object->outlet_count() == 2, "5 inlets, 2 outlets");
    in.set_context(host_rate, min_sweep);
    for (int step = 0; step < 48 && !in.empty(); ++step) {
        switch (in.range(0, 7)) {
        case 7: {
            double freq, clip, skew;
            in.preset(freq, clip, skew);
            object->send_float(0, freq);
            object->send_float(2, clip);
            object->send_float(3, skew);
            break;
        }
        case 0: {
            const long inlet = in.range(-2, 7);
            object->send_float(inlet, inlet == 0   ? in.frequency()
                                      : inlet == 2 ? in.shape()
                                      : inlet == 3 ? in.shape()
                                                   : in.value());
            break;
        }
        case 1:
            object->send_bang(in.range(-2, 7));
            break;
        case 2: {
            std::string text;
            object->assist(in.range(-1, 4), in.range(-3, 9), text);
            require(text.size() < 512, "help texts fit their buffer");
            break;
        }
        case 3: {
            const double rate = in.range(0, 3) == 0 ? in.value() : in.rate();
            object->dsp(rate, in.length());
            if (std::isfinite(rate) && rate > 0)
                in.set_context(rate, min_sweep);
            break;
        }
        default: {
            const long n = in.length();
            const long connected = in.range(0, 31);
            std::vector<std::vector<double>> signals(
                5, std::vector<double>(static_cast<std::size_t>(n)));
            std::vector<const double*> inputs;
            for (int k = 0; k < 5; ++k) {
                object->connect(k, (connected >> k) & 1);
                in.signal(k, signals[static_cast<std::size_t>(k)].data(), n);
                inputs.push_back(signals[static_cast<std::size_t>(k)].data());
            }
            std::vector<std::vector<double>> outs;
            if (!object->run(inputs, outs, n))
                break; // no "dsp64" yet
            check_outputs(outs[0].data(), outs[1].data(), n);
        }
        }
    }
    object->free();
    return 0;
}
