// Fuzz target: the whole object, through the stand-in host and the loaded plug-in file:
// creation atoms of every type and count, float and bang on every inlet (including those that
// ignore them and ones that do not exist), assist with any kind and index, "dsp64" at any rate
// and vector size, perform with any n and any connections and signals.
#include "fuzz_bytes.h"
#include "invariants.h"
#include "standin_host.h"

#include <memory>
#include <string>
#include <vector>

namespace {

std::unique_ptr<standin::Plugin>& plugin() {
    static std::unique_ptr<standin::Plugin> loaded;
    return loaded;
}

std::string creation_text(FuzzBytes& in) {
    std::string text = "morvane~";
    const long count = in.range(0, 4);
    for (long k = 0; k < count; ++k) {
        switch (in.range(0, 3)) {
        case 0:
            text += " " + std::to_string(in.range(-200, 200));
            break;
        case 1:
            text += " " + std::to_string(static_cast<long long>(in.bits(8)));
            break;
        case 2:
            text += " " + std::to_string(static_cast<double>(in.range(-300, 300)) / 3.0);
            break; // a float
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
    standin::Host::set_sample_rate(in.range(0, 3) == 0 ? in.value() : 44100.0);
    auto object = standin::Host::create(creation_text(in));
    require(object != nullptr, "the object is created");
    require(object->inlet_count() == 5 && object->outlet_count() == 2, "5 inlets, 2 outlets");
    for (int step = 0; step < 48 && !in.empty(); ++step) {
        switch (in.range(0, 6)) {
        case 0:
            object->send_float(in.range(-2, 7), in.value());
            break;
        case 1:
            object->send_bang(in.range(-2, 7));
            break;
        case 2: {
            std::string text;
            object->assist(in.range(-1, 4), in.range(-3, 9), text);
            require(text.size() < 512, "help texts fit their buffer");
            break;
        }
        case 3:
            object->dsp(in.value(), in.range(-1, 8192));
            break;
        default: {
            const long n = in.range(0, 1) == 0 ? in.range(0, 17) : in.range(0, 4096);
            const long connected = in.range(0, 31);
            std::vector<std::vector<double>> signals(
                5, std::vector<double>(static_cast<std::size_t>(n)));
            std::vector<const double*> inputs;
            for (int k = 0; k < 5; ++k) {
                object->connect(k, (connected >> k) & 1);
                const long change_every = in.range(1, 64);
                double held = in.value();
                for (long i = 0; i < n; ++i) {
                    if (i % change_every == 0)
                        held = in.value();
                    signals[static_cast<std::size_t>(k)][static_cast<std::size_t>(i)] = held;
                }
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
