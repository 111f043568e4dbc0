// SPDX-License-Identifier: MIT
// probe~: a test-only plug-in built on the adaptor, which reports on the console everything the
// adaptor asks of its class: construction, destruction, dsp setup, floats, bangs, and perform.
// Creation arguments: signal inlets, signal outlets, and optionally a stray access that perform
// makes besides its work (1: writes output 0 at index n, 2: reads input 0 at index n, 3: writes
// output 0 at index -1), to show that the host stops such an access.
#include "maxcpp6.h"

#include <cstdarg>
#include <cstdio>

class Probe : public MspCpp6<Probe> {
public:
    Probe(symbol* /*name*/, long argc, atom* argv) {
        const unsigned ins = argc > 0 ? static_cast<unsigned>(argv[0].a_w.w_long) : 0;
        const unsigned outs = argc > 1 ? static_cast<unsigned>(argv[1].a_w.w_long) : 0;
        stray_access_ = argc > 2 ? static_cast<int>(argv[2].a_w.w_long) : 0;
        post("probe constructed %u %u", ins, outs);
        setupIO(ins, outs);
    }
    ~Probe() { post("probe destroyed"); }

    void dsp_setup(double samplerate, long maxvectorsize, const short* /*count*/) {
        post("probe dsp_setup %g %ld", samplerate, maxvectorsize);
    }
    void float_inlets(long inlet, double value) { post("probe float %ld %g", inlet, value); }
    void bang(long inlet) { post("probe bang %ld", inlet); }
    void assist(void* box, long kind, long index, char* text) {
        std::snprintf(text, 100, "probe %s %ld %ld", box == nullptr ? "null" : "box", kind, index);
    }

    // Output k holds input k (when there is one) plus 1000 * (k + 1): shows which memory the
    // host handed out, since every input is read before the output at the same index is written.
    void perform(double** ins, long numins, double** outs, long numouts, long n) {
        for (long k = 0; k < numouts; ++k)
            for (long i = 0; i < n; ++i)
                outs[k][i] = (k < numins ? ins[k][i] : 0.0) + 1000.0 * static_cast<double>(k + 1);
        volatile double* const out = outs[0];
        volatile const double* const in = ins[0];
        if (stray_access_ == 1)
            out[n] = 1.0;
        else if (stray_access_ == 2)
            stray_read_ = in[n];
        else if (stray_access_ == 3)
            out[-1] = 1.0;
    }

private:
    int stray_access_ = 0;
    double stray_read_ = 0.0;

    __attribute__((format(printf, 1, 2))) static void post(const char* format, ...) {
        char text[200];
        va_list args;
        va_start(args, format);
        std::vsnprintf(text, sizeof text, format, args);
        va_end(args);
        object_post(nullptr, "%s", text);
    }
};

__attribute__((visibility("default"))) int main(void) {
    MspCpp6<Probe>::makeMaxClass("probe~");
    class_addmethod(Probe::m_class,
                    reinterpret_cast<method>(&Probe::MaxMethodAssist<&Probe::assist>::call),
                    "assist", HOST_ARG_PRIVATE, HOST_ARG_END);
    class_addmethod(Probe::m_class,
                    reinterpret_cast<method>(&Probe::MaxMethodFloat<&Probe::float_inlets>::call),
                    "float", HOST_ARG_FLOAT, HOST_ARG_END);
    class_addmethod(Probe::m_class, reinterpret_cast<method>(&Probe::MaxMethod<&Probe::bang>::call),
                    "bang", HOST_ARG_END);
    return 0;
}
