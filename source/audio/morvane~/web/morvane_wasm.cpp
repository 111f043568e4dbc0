// SPDX-License-Identifier: MIT
// The morvane~ object for the browser: one WebAssembly instance per AudioWorkletGlobalScope
// (one per audio context), serving every node of that context from a pool of engines. The
// AudioWorkletProcessor in morvane-processor.js takes an engine when its node is made, gives it
// back when the node is disposed, and calls these functions between (and within) render quanta.
// Everything is single-threaded there: the scope's nodes are rendered one after another, and
// messages from the page arrive on a node's port between two process() calls, so a float or a
// bang is stored straight into that node's engine and acts from the next quantum on.
//
// Samples cross the boundary as 32-bit floats, the browser's format: the processor copies each
// connected input into the vector that morvane_input_vector() names, renders, and reads both
// outputs back from morvane_output_vector(). These vectors and the 64-bit ones behind them are
// shared by all the engines: only one node renders at a time, and a render leaves nothing in
// them that the next one needs. They are widened to 64 bits here, rendered, and narrowed
// (rounded to nearest), as the Pd binding does.
#include "Morvane.h"

#include <cstdint>
#include <cstdlib>
#include <new>

#define MORVANE_WASM_EXPORT(name) extern "C" __attribute__((export_name(name)))

namespace {

// The longest vector rendered in one call; the processor renders longer quanta in parts.
constexpr int Max_Vector = 1024;

// What creating the object reported about its argument (the texts live in the processor).
enum ArgumentReport : std::int32_t {
    Argument_Ok = 0,
    Argument_Out_Of_Range = 1,
    Argument_Not_Integer = 2
};

// The vectors every engine renders through, one render at a time.
float input_vectors[5][Max_Vector];  // frequency, FM, clip, skew, sync, as the browser gives them
float output_vectors[2][Max_Vector]; // audio, sync pulses, as the browser takes them
double wide_inputs[5][Max_Vector];
double wide_audio[Max_Vector];
double wide_sync[Max_Vector];

// The engines handed out and not yet given back (for the pool's diagnostics).
std::int32_t live_engines = 0;

bool is_nan(double x) {
    return x != x;
}

} // namespace

// A new engine from the pool (the module's memory grows for it when needed), set up as the
// object is before its creation argument is read; null when the memory cannot grow. Called
// when a node is made, never while one renders.
MORVANE_WASM_EXPORT("morvane_engine_new") Morvane* morvane_engine_new() {
    void* place = std::malloc(sizeof(Morvane));
    if (place == nullptr)
        return nullptr;
    ++live_engines;
    return new (place) Morvane();
}

// Gives an engine back to the pool (null: nothing). The engine must not be used after.
MORVANE_WASM_EXPORT("morvane_engine_free") void morvane_engine_free(Morvane* osc) {
    if (osc == nullptr)
        return;
    osc->~Morvane();
    std::free(osc);
    --live_engines;
}

MORVANE_WASM_EXPORT("morvane_live_engines") std::int32_t morvane_live_engines() {
    return live_engines;
}

// Sets an engine up afresh at sample_rate (positive and finite: the browser's rate).
// The creation argument: has_argument 0 means none; is_integer says whether it is an integer
// (low_32_bits holds its low 32 bits, as the host reads an integer argument); random_8_to_16 is
// the value 0 stands for. Returns an ArgumentReport; a rejected argument leaves the shortest
// sweep at 10.
MORVANE_WASM_EXPORT("morvane_create")
std::int32_t morvane_create(Morvane* osc, double sample_rate, std::int32_t has_argument,
                            std::int32_t is_integer, std::int32_t low_32_bits,
                            std::int32_t random_8_to_16) {
    *osc = Morvane();
    if (sample_rate > 0.0 && sample_rate < 1e300)
        osc->sample_rate = sample_rate;
    if (has_argument == 0)
        return Argument_Ok;
    if (is_integer == 0)
        return Argument_Not_Integer;
    const std::int32_t min_sweep = low_32_bits == 0 ? random_8_to_16 : low_32_bits;
    if (min_sweep < 4 || min_sweep > 100)
        return Argument_Out_Of_Range;
    osc->Min_Sweep = min_sweep;
    return Argument_Ok;
}

MORVANE_WASM_EXPORT("morvane_max_vector") std::int32_t morvane_max_vector() {
    return Max_Vector;
}

// Inlet k's vector (0 frequency, 1 FM, 2 clip, 3 skew, 4 sync), or output j's (0 audio, 1 sync
// pulses): byte addresses in the module's memory, the same for every engine.
MORVANE_WASM_EXPORT("morvane_input_vector") float* morvane_input_vector(std::int32_t k) {
    return input_vectors[k < 0 || k > 4 ? 0 : k];
}
MORVANE_WASM_EXPORT("morvane_output_vector") float* morvane_output_vector(std::int32_t j) {
    return output_vectors[j == 1 ? 1 : 0];
}

// A float to an inlet: frequency (0), clip (2) and skew (3) take it; a NaN changes nothing, so
// that the last good value stays in force.
MORVANE_WASM_EXPORT("morvane_float")
void morvane_float(Morvane* osc, std::int32_t inlet, double value) {
    if (is_nan(value))
        return;
    if (inlet == 0)
        osc->freq = value;
    else if (inlet == 2)
        osc->clip = value;
    else if (inlet == 3)
        osc->skew = value;
}

// A bang to the sync inlet: a hard sync from the next rendered sample on.
MORVANE_WASM_EXPORT("morvane_bang") void morvane_bang(Morvane* osc) {
    osc->hardsync_now(0);
}

// Renders n samples (1..Max_Vector; others render nothing) from the input vectors into the
// output vectors. An inlet whose bit in connected is set (bit k: inlet k) is that inlet's
// signal on every sample, whatever its values, as Web Audio's connected inputs are; the others
// leave the inlet's value (or no FM, no sync) in force.
MORVANE_WASM_EXPORT("morvane_render")
void morvane_render(Morvane* osc, std::int32_t n, std::uint32_t connected) {
    if (n < 1 || n > Max_Vector)
        return;
    const double* signals[5];
    for (int k = 0; k < 5; ++k) {
        signals[k] = nullptr;
        if ((connected >> k & 1u) == 0)
            continue;
        for (int i = 0; i < n; ++i)
            wide_inputs[k][i] = static_cast<double>(input_vectors[k][i]);
        signals[k] = wide_inputs[k];
    }
    osc->freq_in = signals[0];
    osc->fm_in = signals[1];
    osc->clip_in = signals[2];
    osc->skew_in = signals[3];
    osc->sync_in = signals[4];
    osc->sync_out = wide_sync;
    osc->generate(wide_audio, n);
    for (int i = 0; i < n; ++i) {
        output_vectors[0][i] = static_cast<float>(wide_audio[i]);
        output_vectors[1][i] = static_cast<float>(wide_sync[i]);
    }
}
