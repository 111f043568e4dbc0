// SPDX-License-Identifier: MIT
// The stand-in host: a small host of the project's own that implements the host calls of
// max_host_api.h the way the plug-in relies on them, and lets tests and tools play a plug-in
// file as the host does: load the file and call its main, create objects from a text such as
// "morvane~ 12", connect inlets, send "dsp64", run vectors, send float and bang from any thread,
// ask assist texts, free.
//
// It holds nothing of the oscillator: it knows classes, objects, inlets, outlets and the signal
// chain only.
#pragma once

#include <atomic>
#include <memory>
#include <string>
#include <vector>

#if defined(_WIN32)
#if defined(MORVANE_STANDIN_BUILD)
#define STANDIN_API __declspec(dllexport)
#else
#define STANDIN_API __declspec(dllimport)
#endif
#else
#define STANDIN_API __attribute__((visibility("default")))
#endif

namespace standin {

// A plug-in file loaded into this process with the system loader.
class STANDIN_API Plugin {
public:
    // Loads the file and calls its exported "main". Returns null and sets `error` on failure.
    static std::unique_ptr<Plugin> load(const std::string& path, std::string& error);
    ~Plugin();
    int main_result() const { return main_result_; }

private:
    Plugin() = default;
    void* handle_ = nullptr;
    int main_result_ = -1;
};

// One object created by the host, with its signal inlets and outlets.
class STANDIN_API Instance {
public:
    ~Instance(); // frees the object if it is still alive

    int inlet_count() const;
    int outlet_count() const;

    // Connects or disconnects a signal to an inlet; a disconnected inlet receives zeros. As in
    // the host, a change after "dsp64" rebuilds the chain: "dsp64" is sent again.
    void connect(int inlet, bool connected);

    // Sends "dsp64": the object adds its perform routine to a new signal chain, which replaces
    // the running one from the next vector on. As in the host, it may be sent from any thread
    // while another one runs vectors (the chain is made on the sending thread and handed over
    // whole); connect() must not be called meanwhile.
    void dsp(double sample_rate, long max_vector_size);

    // Runs one vector of n samples through the perform routine added by the last "dsp64".
    // `inputs[k]` holds at least n samples for inlet k (it is used only while the inlet is
    // connected; missing entries count as disconnected). Outputs start as garbage (NaN), as in
    // the host. When the object's flags do not ask for memory of their own, outlet k receives
    // the memory of inlet k. Every vector the routine is given ends at a protected page, so
    // that a read or write past n stops the process at once with a message naming the guard
    // page. Returns false when no perform routine has been added (or no memory was left for
    // the vectors).
    bool run(const std::vector<const double*>& inputs, std::vector<std::vector<double>>& outputs,
             long n);

    // Calls the perform routine with the caller's own vectors (ins: one per inlet, outs: one
    // per outlet, n samples each), as the host's audio thread does, without the copies, the
    // garbage fill and the guard pages of run(): for measuring what the routine itself costs.
    // Returns false when no perform routine has been added.
    bool perform_with(double** ins, double** outs, long n);
    // Messages, from any thread: the inlet number is what the object's proxy_getinlet reports.
    void send_float(long inlet, double value);
    void send_bang(long inlet);

    // Asks for a help text. Returns false when the object wrote nothing.
    bool assist(long kind, long index, std::string& text);

    // Frees the object through its class's free routine, then its memory.
    void free();

    void* object_pointer() const { return object_; }
    short flags() const; // the signal-object header's flags word

    struct Chain;   // the signal chain of this instance (host side)
    struct Vectors; // the signal vectors the perform routine is given, kept between runs

private:
    friend class Host;
    explicit Instance(void* object) : object_(object) {}
    void* object_;
    std::vector<bool> connected_;
    std::atomic<Chain*> chain_{nullptr};         // the running chain, read by run()
    std::vector<std::shared_ptr<Chain>> chains_; // every chain made, kept until free()
    std::shared_ptr<Vectors> vectors_;
};

class STANDIN_API Host {
public:
    // The rate sys_getsr reports (32-bit, as in the host). Default 44100.
    static void set_sample_rate(double rate);

    // Creates an object from a box text: the class name, then integer, float and symbol
    // arguments. Returns null for an unknown class or a failed allocation.
    static std::unique_ptr<Instance> create(const std::string& text);

    // The next `count` object allocations fail.
    static void fail_allocations(int count);

    // Every text posted to the console since the last clear.
    static std::vector<std::string> console();
    static void clear_console();

    // A record of host calls that tests look at ("z_dsp_setup 5", "flags 1 at outlet_new",
    // "outlet_new signal", "z_dsp_free", "dsp_add64 flags 0 user null", "object freed",
    // "object_alloc failed", "common_symbols_gettable", "common_symbols_init", "strncpy_zero
    // <size limit>", and "post <text>" for every console post).
    static std::vector<std::string> call_log();
    static void clear_call_log();

    // The names of the messages the class registered, in order ("dsp64", "assist", ...), each
    // followed by its argument-type codes, as in "float 2".
    static std::vector<std::string> class_methods(const std::string& class_name);

    // Functions called just before and just after every call of a perform routine, on the
    // thread that calls it: checks of what the routine does (allocation, locks, system calls)
    // switch themselves on and off there. Null for none. When the stand-in is built with
    // RealtimeSanitizer, the routine also runs in a real-time context.
    static void set_perform_hooks(void (*enter)(), void (*leave)());
};

} // namespace standin
