// SPDX-License-Identifier: MIT
// maxcpp6: turns a plain class T into a host signal class.
//
// T derives from MspCpp6<T>. The adaptor registers the class, creates and frees instances in
// host memory, answers "dsp64" by adding the perform routine, and forwards the host's plain
// callbacks to members of T through static trampolines bound at compile time. There are no
// virtual functions, so the host's signal-object header is the first thing in every instance.
//
// T provides: T(symbol*, long argc, atom* argv); ~T(); perform(double** ins, long numins,
// double** outs, long numouts, long sampleframes); dsp_setup(double samplerate, long
// maxvectorsize, const short* count), told of every "dsp64" (count: the host's number of
// connections of each inlet, then of each outlet); and the members its trampolines name.
#pragma once

#include "max_host_api.h"

#include <cstddef>
#include <new>
#include <type_traits>

template <typename T> class MaxCppBase {
public:
    static maxclass* m_class; // the registered class; null until makeMaxClass

    // The trampolines take the instance as the host passes it, an object pointer (the same
    // address as the T, whose first member is the host header), so that the host calls each one
    // through exactly its own type.

    // A message without arguments ("bang"): calls (x->*F)(inlet of the message).
    template <void (T::*F)(long)> struct MaxMethod {
        static void call(object* x) { (instance(x)->*F)(proxy_getinlet(x)); }
    };

    // "float": calls (x->*F)(inlet of the message, value).
    template <void (T::*F)(long, double)> struct MaxMethodFloat {
        static void call(object* x, double value) { (instance(x)->*F)(proxy_getinlet(x), value); }
    };

    // "assist": calls (x->*F)(box, kind, index, text), all unchanged.
    template <void (T::*F)(void*, long, long, char*)> struct MaxMethodAssist {
        static void call(object* x, void* box, long kind, long index, char* text) {
            (instance(x)->*F)(box, kind, index, text);
        }
    };

protected:
    static T* instance(object* x) { return reinterpret_cast<T*>(x); }
};

template <typename T> maxclass* MaxCppBase<T>::m_class = nullptr;

namespace maxcpp {

// The host's table of common symbols. Only macOS x86-64's MaxAudioAPI exports
// common_symbols_init; on Windows and on macOS arm64 (and with the stand-in host on Linux) the
// external keeps its own pointer to the host's table, as every external of the host does there.
#if defined(__APPLE__) && defined(__x86_64__)
inline void init_common_symbols() {
    common_symbols_init();
}
#else
inline void* common_symbols_table = nullptr; // from common_symbols_gettable
inline void init_common_symbols() {
    common_symbols_table = common_symbols_gettable();
}
#endif

} // namespace maxcpp

template <typename T> class MspCpp6 : public MaxCppBase<T> {
public:
    signal_object m_ob; // the host's signal-object header; must stay the only data member

    // The perform routine given to the host: drops the dsp64 object, flags and user parameter.
    template <void (T::*F)(double**, long, double**, long, long)> struct MaxMethodPerform64 {
        static void call(object* x, object* /*dsp64*/, double** ins, long numins, double** outs,
                         long numouts, long sampleframes, long /*flags*/, void* /*userparam*/) {
            (MaxCppBase<T>::instance(x)->*F)(ins, numins, outs, numouts, sampleframes);
        }
    };

    // Creates, prepares and registers the class; call once, before any instance exists.
    static maxclass* makeMaxClass(const char* name) {
        maxcpp::init_common_symbols();
        maxclass* c =
            class_new(name, reinterpret_cast<method>(&maxcpp_create),
                      reinterpret_cast<method>(&maxcpp_destroy), static_cast<long>(sizeof(T)),
                      nullptr, HOST_ARG_CREATION, HOST_ARG_END);
        class_dspinit(c);
        class_addmethod(c, reinterpret_cast<method>(&maxcpp_dsp64), "dsp64", HOST_ARG_PRIVATE,
                        HOST_ARG_END);
        class_register(gensym("box"), c);
        MaxCppBase<T>::m_class = c;
        return c;
    }

    // From T's constructor: signal inlets, then outputs in memory of their own, then outlets.
    void setupIO(unsigned signal_inlets, unsigned signal_outlets) {
        z_dsp_setup(&m_ob, static_cast<long>(signal_inlets));
        m_ob.flags = HOST_SIGNAL_NO_INPLACE;
        for (unsigned i = 0; i < signal_outlets; i++)
            outlet_new(this, "signal");
    }

    static void* maxcpp_create(symbol* sym, long argc, atom* argv) {
        static_assert(!std::is_polymorphic<T>::value,
                      "no virtual functions: the host header must come first");
        static_assert(std::is_standard_layout<MspCpp6<T>>::value && offsetof(MspCpp6<T>, m_ob) == 0,
                      "the signal-object header must be the first thing in the instance");
        void* x = object_alloc(MaxCppBase<T>::m_class);
        if (x != nullptr)
            new (x) T(sym, argc, argv);
        return x;
    }

    static void maxcpp_destroy(object* x) {
        z_dsp_free(reinterpret_cast<signal_object*>(x));
        MaxCppBase<T>::instance(x)->~T();
    }

    static void maxcpp_dsp64(object* x, object* dsp64, short* count, double samplerate,
                             long maxvectorsize, long flags) {
        MaxCppBase<T>::instance(x)->dsp(dsp64, count, samplerate, maxvectorsize, flags);
    }

    // Adds the perform routine to the signal chain, whichever inlets are connected, with flags 0
    // and no user parameter, and tells T the announced sample rate and vector size.
    void dsp(object* dsp64, short* count, double samplerate, long maxvectorsize, long /*flags*/) {
        static_cast<T*>(this)->dsp_setup(samplerate, maxvectorsize, count);
        symbol* selector = gensym("dsp_add64");
        void* perform = reinterpret_cast<void*>(&MaxMethodPerform64<&T::perform>::call);
#if defined(_WIN32) && !defined(_WIN64)
        object_method(dsp64, selector, this, perform, 0L, static_cast<void*>(nullptr));
#else
        object_method_imp(dsp64, selector, this, perform, nullptr, nullptr, nullptr, nullptr,
                          nullptr, nullptr);
#endif
    }
};
