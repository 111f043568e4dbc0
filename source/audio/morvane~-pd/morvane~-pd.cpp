// SPDX-License-Identifier: MIT
// morvane~ for Pure Data: the same Morvane engine as the Max object, with the same creation
// argument, inlets, outlets and per-vector test of which inlets carry a signal.
//
// Where Pd's inlet model differs from Max's:
// - Every inlet is a signal inlet; a float sent to an unconnected one becomes a constant signal.
//   The binding reads those floats (the inlets' scalars) and applies the ones on the Frequency,
//   Clip and Skew inlets as the Max object applies a float message, so a float of 0 sets 0 as
//   in Max, rather than counting as "no signal".
// - Pd has no bang on a secondary signal inlet: a bang on the left inlet is the hard sync.
//   A float on the Sync inlet is a constant signal there, and 1 or more keeps re-syncing.
// - Pd has no integer atoms: the argument 12 and 12.0 are the same number, taken as 12.
// Pd signals are 32-bit: the inputs are widened to the engine's 64-bit samples in one buffer
// taken from Pd's allocator when the DSP chain is built, never in perform. Pd may hand an outlet
// the memory of an inlet, so every input is read before any output is written.
//
// The same source builds for Linux, Windows (importing from pd.dll) and macOS (Pd's functions
// looked up in the Pd process): it uses nothing of the C++ library that needs a runtime.
#include "InletSignals.h"
#include "Morvane.h"

#include <m_pd.h>
extern "C" {
#include <m_imp.h>
}

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <new>

#if defined(_WIN32)
#define MORVANE_PD_EXPORT __declspec(dllexport)
#else
#define MORVANE_PD_EXPORT __attribute__((visibility("default")))
#endif

namespace {

t_class* morvane_class = nullptr;

// The binding's own state, constructed in the memory Pd gives the object.
struct Binding {
    Morvane osc;
    // One block from Pd's allocator: the five inputs, widened, then the engine's audio and sync
    // outputs, each `vector_size` samples; null until the first DSP start (or when Pd had no
    // memory for it).
    double* buffers = nullptr;
    std::size_t vector_size = 0;
    double* in[5] = {};
    double* audio = nullptr;
    double* sync = nullptr;
    t_sample* in_vectors[5] = {}; // Pd's signal vectors, set by the dsp method
    t_sample* out_vectors[2] = {};
    t_float* scalars[5] = {}; // the floats of the inlets (constant signals in Pd)
    double applied[5] = {NAN, NAN, NAN, NAN, NAN};
};

struct t_morvane {
    t_object x_obj;
    t_float f; // the left inlet's float
    Binding* binding;
    alignas(Binding) unsigned char storage[sizeof(Binding)];
};

void* morvane_new(t_symbol* /*name*/, int argc, t_atom* argv) {
    auto* x = reinterpret_cast<t_morvane*>(pd_new(morvane_class));
    // Default-initialised: every member has its own initialiser (a value-initialisation would
    // first clear the whole record, through a C library call on some targets).
    x->binding = new (x->storage) Binding;
    Morvane& osc = x->binding->osc;
    osc.sample_rate = sys_getsr() > 0 ? sys_getsr() : 44100.0;
    for (int k = 1; k < 5; ++k)
        signalinlet_new(&x->x_obj, 0);
    outlet_new(&x->x_obj, &s_signal);
    outlet_new(&x->x_obj, &s_signal);

    if (argc != 0) {
        const t_float value = argv[0].a_type == A_FLOAT ? atom_getfloat(argv) : 0.5f;
        if (argv[0].a_type == A_FLOAT && std::floor(value) == value && std::fabs(value) < 2e9f) {
            std::int32_t min_sweep = static_cast<std::int32_t>(value);
            if (min_sweep == 0)
                min_sweep = std::rand() % 9 + 8; // a random 8..16
            // Posted as errors of this object, so that Pd's "Find last error" finds its box.
            if (min_sweep < 4 || min_sweep > 100)
                pd_error(x, "morv~ min sweep range: 4-100");
            else
                osc.Min_Sweep = min_sweep;
        } else {
            pd_error(x, "morv~ min sweep must be integer (4-100)");
        }
    }
    return x;
}

constexpr std::size_t buffers_per_vector = 7; // five inputs, audio and sync

void morvane_free(t_morvane* x) {
    Binding& b = *x->binding;
    if (b.buffers != nullptr)
        freebytes(b.buffers, b.vector_size * buffers_per_vector * sizeof(double));
    b.~Binding();
}

// A bang on the left inlet: the hard sync. Pd delivers it between two DSP ticks.
void morvane_bang(t_morvane* x) {
    x->binding->osc.hardsync_now(0);
}

t_int* morvane_perform(t_int* w) {
    auto* x = reinterpret_cast<t_morvane*>(w[1]);
    const int n = static_cast<int>(w[2]);
    Binding& b = *x->binding;
    Morvane& osc = b.osc;

    // Floats on the Frequency, Clip and Skew inlets, as the Max object's float messages: a NaN
    // changes nothing, so the last good value stays in force.
    double* fields[5] = {&osc.freq, nullptr, &osc.clip, &osc.skew, nullptr};
    static constexpr int float_inlets[] = {0, 2, 3};
    for (int k : float_inlets) {
        if (b.scalars[k] == nullptr)
            continue;
        const double value = *b.scalars[k];
        if (!std::isnan(value) && !(value == b.applied[k])) {
            b.applied[k] = value;
            *fields[k] = value;
        }
    }

    // Which inlets carry a signal is decided on Pd's own 32-bit samples (a float is 0 exactly
    // when its widened double is), and only those inlets are widened.
    const double* signals[5];
    for (int k = 0; k < 5; ++k) {
        signals[k] = nullptr;
        const t_sample* vector = b.in_vectors[k];
        if (!inlet_signals::carries_signal(vector, inlet_signals::leading_samples(k, n)))
            continue;
        double* widened = b.in[k];
        for (int i = 0; i < n; ++i)
            widened[i] = vector[i];
        signals[k] = widened;
    }
    osc.freq_in = signals[0];
    osc.fm_in = signals[1];
    osc.clip_in = signals[2];
    osc.skew_in = signals[3];
    osc.sync_in = signals[4];
    osc.sync_out = b.sync;
    osc.generate(b.audio, n);

    const double* audio = b.audio;
    const double* sync = b.sync;
    t_sample* audio_out = b.out_vectors[0];
    t_sample* sync_out = b.out_vectors[1];
    for (int i = 0; i < n; ++i)
        audio_out[i] = static_cast<t_sample>(audio[i]);
    for (int i = 0; i < n; ++i)
        sync_out[i] = static_cast<t_sample>(sync[i]);
    return w + 3;
}

void morvane_dsp(t_morvane* x, t_signal** sp) {
    Binding& b = *x->binding;
    const std::size_t n = static_cast<std::size_t>(sp[0]->s_n);
    if (sp[0]->s_sr > 0)
        b.osc.sample_rate = sp[0]->s_sr; // Pd's rate, followed at every DSP start
    for (int k = 0; k < 5; ++k) {
        b.in_vectors[k] = sp[k]->s_vec;
        b.scalars[k] = obj_findsignalscalar(&x->x_obj, k);
    }
    b.out_vectors[0] = sp[5]->s_vec;
    b.out_vectors[1] = sp[6]->s_vec;
    if (n != b.vector_size || b.buffers == nullptr) {
        if (b.buffers != nullptr)
            freebytes(b.buffers, b.vector_size * buffers_per_vector * sizeof(double));
        b.vector_size = n;
        b.buffers = static_cast<double*>(getbytes(n * buffers_per_vector * sizeof(double)));
    }
    if (b.buffers == nullptr) {
        b.vector_size = 0;
        pd_error(x, "morvane~: no memory for vector size %d", static_cast<int>(n));
        dsp_add_zero(sp[5]->s_vec, static_cast<int>(n));
        dsp_add_zero(sp[6]->s_vec, static_cast<int>(n));
        return;
    }
    for (int k = 0; k < 5; ++k)
        b.in[k] = b.buffers + static_cast<std::size_t>(k) * n;
    b.audio = b.buffers + 5 * n;
    b.sync = b.buffers + 6 * n;
    dsp_add(morvane_perform, 2, x, static_cast<t_int>(n));
}

} // namespace

extern "C" MORVANE_PD_EXPORT void morvane_tilde_setup(void) {
    morvane_class = class_new(
        gensym("morvane~"),
        reinterpret_cast<t_newmethod>(reinterpret_cast<void (*)(void)>(morvane_new)),
        reinterpret_cast<t_method>(morvane_free), sizeof(t_morvane), CLASS_DEFAULT, A_GIMME, 0);
    CLASS_MAINSIGNALIN(morvane_class, t_morvane, f);
    class_addmethod(morvane_class, reinterpret_cast<t_method>(morvane_dsp), gensym("dsp"), A_CANT,
                    0);
    class_addbang(morvane_class, reinterpret_cast<t_method>(morvane_bang));
    class_sethelpsymbol(morvane_class, gensym("morvane~"));
}
