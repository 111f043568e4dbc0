// SPDX-License-Identifier: MIT
// morvane~: the Morvane oscillator as a host signal object, and the plug-in entry.
//
// Inlets (all signal; a float sets the scalar where noted):
//   0 "Frequency" (float sets freq), 1 "FM (+/-10)", 2 "Clip (0-1) - squareness" (float),
//   3 "Skew (+/-1) - symmetry offset" (float), 4 "Sync (0 or 1)" (bang: hard sync).
// Outlets: 0 "Audio", 1 "Sync out".
// An inlet carries a signal for one vector when its leading samples are not all zero; otherwise
// the scalar applies. Floats and bangs arrive on message threads and are handed to the audio
// thread through MorvaneMessages, delivered at the start of each vector.
#include "InletSignals.h"
#include "Morvane.h"
#include "MorvaneMessages.h"
#include "maxcpp6.h"

#include <cmath>
#include <cstdint>
#include <cstdlib>

#if defined(_WIN32)
#define MORVANE_EXPORT __declspec(dllexport)
#else
#define MORVANE_EXPORT __attribute__((visibility("default")))
#endif

namespace {

const char* const inlet_help[] = {"Frequency", "FM (+/-10)", "Clip (0-1) - squareness",
                                  "Skew (+/-1) - symmetry offset", "Sync (0 or 1)"};

bool is_usable_sample_rate(double rate) {
    return std::isfinite(rate) && rate > 0.0;
}

} // namespace

class MspMorvane : public MspCpp6<MspMorvane> {
public:
    Morvane osc;              // the oscillator engine
    MorvaneMessages messages; // floats, bangs and rate changes waiting for the next vector

    MspMorvane(symbol* /*name*/, long argc, atom* argv) {
        setupIO(5, 2);
        // The host's rate, widened from 32 bits; an unusable one keeps the engine's 44100.
        const double host_rate = static_cast<double>(sys_getsr());
        if (is_usable_sample_rate(host_rate))
            osc.sample_rate = host_rate;

        if (argc != 0) {
            if (argv[0].a_type == HOST_ARG_LONG) {
                // The low 32 bits of the host's integer.
                std::int32_t min_sweep =
                    static_cast<std::int32_t>(static_cast<std::uint32_t>(argv[0].a_w.w_long));
                if (min_sweep == 0)
                    min_sweep = std::rand() % 9 + 8; // a random 8..16
                if (min_sweep < 4 || min_sweep > 100)
                    object_post(nullptr, "morv~ min sweep range: 4-100");
                else
                    osc.Min_Sweep = min_sweep;
            } else {
                object_post(nullptr, "morv~ min sweep must be integer (4-100)");
            }
        }
    }

    ~MspMorvane() {}

    // The host's help-text buffer holds HOST_ASSIST_TEXT_SIZE bytes: an outlet text is copied
    // with that limit (not more, which could write past the buffer), an inlet text with 100.
    void assist(void* /*box*/, long kind, long index, char* text) {
        if (kind == HOST_ASSIST_OUTLET) {
            strncpy_zero(text, index == 0 ? "Audio" : "Sync out", HOST_ASSIST_TEXT_SIZE);
        } else if (kind == HOST_ASSIST_INLET) {
            if (index >= 0 && index <= 4)
                strncpy_zero(text, inlet_help[index], 100);
        }
    }

    // Message threads: nothing here touches the engine directly. A NaN changes nothing, so that
    // the last good value stays in force; infinities are bounded by the engine as any value.
    void float_inlets(long inlet, double value) {
        if (std::isnan(value))
            return;
        if (inlet == 0)
            messages.post_freq(value);
        else if (inlet == 2)
            messages.post_clip(value);
        else if (inlet == 3)
            messages.post_skew(value);
    }

    void bang(long inlet) {
        if (inlet == 4)
            messages.post_hardsync();
    }

    // Told of every "dsp64": the oscillator follows the host's current rate from the next
    // vector on; an unusable rate keeps the previous one.
    // The host's connection counts say which inlets are connected: an unconnected inlet gets
    // zeros from the host, so it need not be looked at in perform.
    void dsp_setup(double samplerate, long /*maxvectorsize*/, const short* count) {
        if (is_usable_sample_rate(samplerate))
            messages.post_sample_rate(samplerate);
        unsigned connected = inlet_signals::All_Inlets;
        if (count != nullptr) {
            connected = 0;
            for (int k = 0; k < 5; ++k)
                if (count[k] != 0)
                    connected |= 1u << k;
        }
        messages.post_connected_inlets(connected);
    }

    void perform(double** ins, long /*numins*/, double** outs, long /*numouts*/, long n) {
        messages.deliver(osc);
        inlet_signals::set_inputs(osc, ins, n, messages.connected_inlets());
        osc.sync_out = outs[1];
        osc.generate(outs[0], static_cast<int>(n));
    }
};

MORVANE_EXPORT int main(void) {
    MspCpp6<MspMorvane>::makeMaxClass("morvane~");
    maxclass* const c = MspMorvane::m_class;
    class_addmethod(
        c, reinterpret_cast<method>(&MspMorvane::MaxMethodAssist<&MspMorvane::assist>::call),
        "assist", HOST_ARG_PRIVATE, HOST_ARG_END);
    class_addmethod(
        c, reinterpret_cast<method>(&MspMorvane::MaxMethodFloat<&MspMorvane::float_inlets>::call),
        "float", HOST_ARG_FLOAT, HOST_ARG_END);
    class_addmethod(c, reinterpret_cast<method>(&MspMorvane::MaxMethod<&MspMorvane::bang>::call),
                    "bang", HOST_ARG_END);
    return 0;
}
