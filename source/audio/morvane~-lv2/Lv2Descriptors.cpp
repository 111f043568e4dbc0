// SPDX-License-Identifier: MIT
// The bundle's plug-in library: lv2_descriptor, its only export, names the oscillator (index 0)
// and the instrument (index 1), each a set of static trampolines into its class bound at
// compile time, with the LV2 state interface for the random Min_Sweep.
#include "InstrumentPlugin.h"
#include "OscillatorPlugin.h"
#include "Realtime.h"

#include <lv2/core/lv2.h>
#include <lv2/state/state.h>

namespace {

// Gives one plug-in class the C function pointers of an LV2 descriptor. The handle the host
// carries is the Plugin pointer that create returned, so self must cast back to that same type.
// Plugin has to offer Uri, create, connect, activate, run and min_sweep.
template <class Plugin> struct Trampolines {
    static Plugin* self(LV2_Handle handle) { return static_cast<Plugin*>(handle); }

    static LV2_Handle instantiate(const LV2_Descriptor*, double sample_rate, const char*,
                                  const LV2_Feature* const* features) {
        // Put as a negated range so that NaN, for which the comparisons fail, is refused too,
        // along with 0, negative rates and infinity.
        if (!(sample_rate > 0.0 && sample_rate < 1e9)) // the engine needs a positive rate
            return nullptr;
        return Plugin::create(sample_rate, features);
    }
    static void connect_port(LV2_Handle handle, std::uint32_t port, void* data) {
        self(handle)->connect(port, data);
    }
    static void activate(LV2_Handle handle) { self(handle)->activate(); }
    static void run(LV2_Handle handle, std::uint32_t n) MORVANE_NONBLOCKING {
        self(handle)->run(n);
    }
    // Nothing to do here: the instance stays allocated until cleanup, and activate prepares it
    // again.
    static void deactivate(LV2_Handle) {}
    // Ends the ownership that instantiate handed to the host; the handle must not be used
    // afterwards.
    static void cleanup(LV2_Handle handle) { delete self(handle); }

    static LV2_State_Status save(LV2_Handle handle, LV2_State_Store_Function store,
                                 LV2_State_Handle state, std::uint32_t, const LV2_Feature* const*) {
        return self(handle)->min_sweep().save(store, state);
    }
    static LV2_State_Status restore(LV2_Handle handle, LV2_State_Retrieve_Function retrieve,
                                    LV2_State_Handle state, std::uint32_t,
                                    const LV2_Feature* const*) {
        return self(handle)->min_sweep().restore(retrieve, state);
    }
    // Static, because the host uses the pointer it gets from extension_data after that call has
    // returned.
    static constexpr LV2_State_Interface state_interface = {&save, &restore};

    static const void* extension_data(const char* uri) {
        return __builtin_strcmp(uri, LV2_STATE__interface) == 0 ? &state_interface : nullptr;
    }

    static constexpr LV2_Descriptor descriptor = {Plugin::Uri, &instantiate,   &connect_port,
                                                  &activate,   &run,           &deactivate,
                                                  &cleanup,    &extension_data};
};

} // namespace

// Hosts ask for index 0, 1, 2 and so on until they get null, so the cases must stay without a gap.
LV2_SYMBOL_EXPORT const LV2_Descriptor* lv2_descriptor(std::uint32_t index) {
    switch (index) {
    case 0:
        return &Trampolines<OscillatorPlugin>::descriptor;
    case 1:
        return &Trampolines<InstrumentPlugin>::descriptor;
    default:
        return nullptr;
    }
}
