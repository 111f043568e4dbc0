// SPDX-License-Identifier: MIT
// The stand-in host: the host calls of max_host_api.h, and the API of standin_host.h.
#include "standin_host.h"

#include "guarded_memory.h"
#include "max_host_api.h"

#include <algorithm>
#include <atomic>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <map>
#include <mutex>
#include <set>
#include <sstream>
#include <unordered_map>

#if defined(_WIN32)
#include <windows.h>
#else
#include <dlfcn.h>
#include <signal.h>
#include <unistd.h>
#endif

#if defined(__has_feature)
#if __has_feature(realtime_sanitizer)
// Marks a function as a real-time context for the sanitizer. In other builds it expands to
// nothing, so it can stand after a parameter list in either case.
#define STANDIN_REALTIME [[clang::nonblocking]]
#include <sanitizer/rtsan_interface.h>
#define STANDIN_RTSAN 1
#endif
#endif
#ifndef STANDIN_REALTIME
#define STANDIN_REALTIME
#endif

// A class as the host keeps it: its routines and the messages it understands.
struct maxclass {
    struct Method {
        std::string name;
        method routine;
        // Codes as passed to class_addmethod, without the closing HOST_ARG_END. They are for
        // listing by class_methods; the send functions pick their routine's signature by message
        // name instead.
        std::vector<int> arg_types;
    };
    std::string name;
    method create = nullptr;
    method destroy = nullptr;
    long instance_size = 0;
    std::vector<int> create_arg_types;
    bool signal_class = false;
    std::vector<Method> methods;

    // Searches in the order of adding, so of two methods with the same name the first wins. The
    // pointer leads into the methods vector, so adding another method may invalidate it. Null
    // means that the class does not understand the message, which callers take as nothing to do.
    const Method* find(const std::string& message) const {
        for (const Method& m : methods)
            if (m.name == message)
                return &m;
        return nullptr;
    }
};

namespace {

using CreateRoutine = void* (*)(symbol*, long, atom*);
using FreeRoutine = void (*)(object*);
using Dsp64Routine = void (*)(object*, object*, short*, double, long, long);
using PerformRoutine = void (*)(object*, object*, double**, long, double**, long, long, long,
                                void*);
using FloatRoutine = void (*)(object*, double);
using BangRoutine = void (*)(object*);
using AssistRoutine = void (*)(object*, void*, long, long, char*);

// What the host knows of a live object beyond its memory.
struct ObjectRecord {
    long signal_inlets = 0;
    int outlets = 0;
};

struct HostState {
    std::mutex mutex; // guards everything below; never taken on the audio path
    // Map nodes stay where they are when the table grows, so the address of a symbol remains its
    // identity for the life of the process.
    std::unordered_map<std::string, symbol> symbols;
    // Held by pointer so that the maxclass* given to a plug-in, and stored in the header of each
    // object, survives growth of the vector.
    std::vector<std::unique_ptr<maxclass>> classes;
    std::map<std::string, std::map<std::string, maxclass*>> name_spaces;
    std::map<void*, ObjectRecord> objects;
    // Addresses of the dsp64 objects that may still receive "dsp_add64". A chain leaves the set
    // when dsp() replaces it or the instance is freed.
    std::set<void*> chains;
    std::vector<std::string> console;
    std::vector<std::string> call_log;
    int failing_allocations = 0;
};

// Built on first use, so a host call finds the state ready whenever it comes.
HostState& state() {
    static HostState s;
    return s;
}

std::atomic<float> host_sample_rate{44100.0f};
std::atomic<void (*)()> perform_enter{nullptr};
std::atomic<void (*)()> perform_leave{nullptr};
thread_local long current_inlet = 0; // inlet of the message being delivered on this thread

// Takes the state mutex, which is not recursive: a caller that already holds it would deadlock,
// and must append to call_log directly, as object_alloc and outlet_new do.
void log_call(const std::string& entry) {
    std::lock_guard<std::mutex> lock(state().mutex);
    state().call_log.push_back(entry);
}

// The caller has already drawn the first code, because it may itself be the terminator: a list of
// just HOST_ARG_END gives an empty vector. Without a terminator the loop would read past the
// arguments. The codes are read as int, since smaller integers are promoted in a variadic call.
std::vector<int> read_arg_types(int first, va_list args) {
    std::vector<int> types;
    for (int type = first; type != HOST_ARG_END; type = va_arg(args, int))
        types.push_back(type);
    return types;
}

// Relies on the header field that object_alloc fills in, so x must be a live object from there.
maxclass* class_of(void* x) {
    return static_cast<maxclass*>(static_cast<object*>(x)->messages);
}

} // namespace

// --- The signal chain of one instance: the routine added by "dsp_add64" ---
struct standin::Instance::Chain {
    // Must stay the first member: dsp() hands out the address of this header, and add_to_chain
    // casts that address back to the whole Chain.
    object header{}; // the dsp64 object handed to the object's "dsp64" method
    // Stays null until the object answers "dsp64" with "dsp_add64"; until then run() and
    // perform_with() return false.
    PerformRoutine perform = nullptr;
    void* owner = nullptr;
    void* user_parameter = nullptr;
    long flags = 0;
    long inlets = 0, outlets = 0; // of the object, when "dsp64" was sent
    double sample_rate = 0.0;     // as "dsp64" announced them
    long max_vector_size = 0;
};

namespace {

// --- Guard pages around the signal vectors, and a fault handler that names them ---

#if !defined(_WIN32)
constexpr int kGuardSlots = 4096; // guard pages known to the fault handler at once
// Atomics rather than a locked table, because the fault handler reads them and must not wait for a
// mutex that the interrupted thread may hold. Each vector takes two slots, so 4096 slots cover
// 2048 vectors; beyond that a guard page still faults, but without the message.
std::atomic<std::uintptr_t> guard_begin[kGuardSlots];
std::atomic<std::uintptr_t> guard_end[kGuardSlots];
struct sigaction previous_segv_action, previous_bus_action;

// Says that a guard page was hit, then hands the fault to whoever handled it before (a
// sanitizer's handler, or the default action): the faulting access runs again and stops there.
void on_memory_fault(int signal_number, siginfo_t* info, void* /*context*/) {
    // This runs in a signal handler, so it keeps to atomics and system calls: no lock, allocation
    // or formatted printing. A free slot has an end of 0 and matches no address.
    const std::uintptr_t address = reinterpret_cast<std::uintptr_t>(info->si_addr);
    for (int k = 0; k < kGuardSlots; ++k) {
        if (address >= guard_begin[k].load(std::memory_order_relaxed) &&
            address < guard_end[k].load(std::memory_order_relaxed)) {
            static const char text[] = "stand-in host: the perform routine read or wrote outside "
                                       "its signal vector (a guard page was hit)\n";
#if defined(STANDIN_RTSAN)
            __rtsan_disable(); // the message is the host's, not a call of the perform routine
#endif
            const ssize_t written = write(2, text, sizeof text - 1);
            (void)written;
#if defined(STANDIN_RTSAN)
            __rtsan_enable();
#endif
            break;
        }
    }
    // Done for faults outside the known guards too, so those reach the earlier handler unchanged
    // and without the message.
    sigaction(signal_number,
              signal_number == SIGSEGV ? &previous_segv_action : &previous_bus_action, nullptr);
}

void install_fault_handler() {
    static std::once_flag once;
    // A second installation would save this very handler as the previous one, and a fault would
    // then repeat forever instead of reaching the earlier action.
    std::call_once(once, [] {
        struct sigaction action {};
        action.sa_sigaction = &on_memory_fault;
        action.sa_flags = SA_SIGINFO | SA_NODEFER;
        sigemptyset(&action.sa_mask);
        // Both signals are needed, since systems differ in which one they raise for an access to a
        // protected page.
        sigaction(SIGSEGV, &action, &previous_segv_action);
        sigaction(SIGBUS, &action, &previous_bus_action);
    });
}

// Adds a range in the first free slot, or clears the slot that starts at range.begin. The empty
// range of a vector whose pages were refused changes nothing: adding it writes zeros to a free
// slot, and removing it matches a slot that is already zero.
void register_guard(guarded_memory::GuardRange range, bool add) {
    std::lock_guard<std::mutex> lock(state().mutex);
    for (int k = 0; k < kGuardSlots; ++k) {
        if (add && guard_end[k].load() == 0) {
            // The end is stored last here and cleared first on removal, since a nonzero end is
            // what marks a slot as in use.
            guard_begin[k].store(range.begin);
            guard_end[k].store(range.end);
            return;
        }
        if (!add && guard_begin[k].load() == range.begin) {
            guard_end[k].store(0);
            guard_begin[k].store(0);
            return;
        }
    }
}
#endif

// One signal vector of the host, fenced by guard pages that the fault handler knows.
class HostVector {
public:
    // The pages are mapped by the member initializer before their guards are registered.
    // Registration takes the state mutex, so a HostVector must be neither made nor destroyed while
    // that is held.
    explicit HostVector(std::size_t length) : memory_(length) {
#if !defined(_WIN32)
        install_fault_handler();
        register_guard(memory_.leading_guard(), true);
        register_guard(memory_.trailing_guard(), true);
#endif
    }
    ~HostVector() {
#if !defined(_WIN32)
        // The guards are forgotten before memory_ unmaps the pages, which happens after this body.
        // Otherwise a later mapping at the same address could be reported as a guard page.
        register_guard(memory_.leading_guard(), false);
        register_guard(memory_.trailing_guard(), false);
#endif
    }
    HostVector(const HostVector&) = delete;
    HostVector& operator=(const HostVector&) = delete;

    // Null when the system refused the pages; run() checks this before playing.
    double* data() const {
        return memory_.data();
    }

private:
    guarded_memory::GuardedVector memory_;
};

} // namespace

// The vectors of one instance, made again only when the vector size or the number of inlets
// or outlets changes.
struct standin::Instance::Vectors {
    long n = -1;
    std::vector<std::unique_ptr<HostVector>> inputs, outputs;
};

namespace {

// Completes the chain that dsp() has prepared. The address is looked up before the cast, so a
// replaced chain or a pointer that is no chain is ignored. A second "dsp_add64" to the same chain
// overwrites the first.
void add_to_chain(void* dsp64, void* owner, void* perform, long flags, void* user) {
    {
        // The lock ends with this block because log_call below takes the same mutex.
        std::lock_guard<std::mutex> lock(state().mutex);
        if (state().chains.count(dsp64) == 0)
            return;
    }
    auto* chain = reinterpret_cast<standin::Instance::Chain*>(dsp64);
    chain->owner = owner;
    chain->perform = reinterpret_cast<PerformRoutine>(perform);
    chain->flags = flags;
    chain->user_parameter = user;
    log_call("dsp_add64 flags " + std::to_string(flags) + " user " +
             (user == nullptr ? "null" : "set"));
}

// Calls a perform routine as the audio thread does. Under RealtimeSanitizer this function is
// a real-time context: every allocation, lock or blocking call inside the routine is reported.
#if defined(__clang__)
#pragma clang diagnostic push
#pragma clang diagnostic ignored "-Wunknown-warning-option"
#pragma clang diagnostic ignored "-Wfunction-effects"
#endif
void call_perform(PerformRoutine perform, object* x, object* dsp64, double** ins, long numins,
                  double** outs, long numouts, long n, long flags, void* user) STANDIN_REALTIME {
    perform(x, dsp64, ins, numins, outs, numouts, n, flags, user);
}
#if defined(__clang__)
#pragma clang diagnostic pop
#endif

} // namespace

// ---------------------------------------------------------------------------------------------
// Host calls
// ---------------------------------------------------------------------------------------------

#if defined(_WIN32)
#define HOST_EXPORT __declspec(dllexport)
#else
// Keeps the host calls visible to the dynamic linker even in a build that hides symbols by
// default, so that a plug-in can bind to them.
#define HOST_EXPORT __attribute__((visibility("default")))
#endif

extern "C" {

HOST_EXPORT maxclass* class_new(const char* name, method create, method destroy, long instance_size,
                                method /*menu*/, short arg_type, ...) {
    // The class is known to the host from here on, but Host::create finds it only after
    // class_register has put it in the "box" name space.
    auto c = std::make_unique<maxclass>();
    c->name = name;
    c->create = create;
    c->destroy = destroy;
    c->instance_size = instance_size;
    // Only the first code is kept: the creation routine takes one kind of argument list, and
    // the terminator that follows it is not read (a short cannot start a va_list).
    c->create_arg_types = {arg_type};
    std::lock_guard<std::mutex> lock(state().mutex);
    state().classes.push_back(std::move(c));
    return state().classes.back().get();
}

HOST_EXPORT void class_dspinit(maxclass* c) {
    c->signal_class = true;
}

HOST_EXPORT host_err class_addmethod(maxclass* c, method m, const char* name, ...) {
    va_list args;
    va_start(args, name);
    const int first = va_arg(args, int);
    std::vector<int> types = read_arg_types(first, args);
    va_end(args);
    c->methods.push_back({name, m, types});
    return 0;
}

HOST_EXPORT host_err class_register(symbol* name_space, maxclass* c) {
    std::lock_guard<std::mutex> lock(state().mutex);
    // Registering the same name again replaces the class for later creations. Objects already made
    // keep their own, since their header points to it directly.
    state().name_spaces[name_space->s_name][c->name] = c;
    return 0;
}

// As in the host, the Windows libraries export no common_symbols_init: a plug-in that imports
// it does not load.
#if !defined(_WIN32)
HOST_EXPORT void common_symbols_init(void) {
    log_call("common_symbols_init");
}
#endif

HOST_EXPORT void* common_symbols_gettable(void) {
    // Static, so that the address handed out stays valid after the call.
    static symbol* table[1] = {nullptr};
    log_call("common_symbols_gettable");
    return table;
}

// The same text gives the same pointer, which is what lets object_method compare selectors by
// address.
HOST_EXPORT symbol* gensym(const char* name) {
    std::lock_guard<std::mutex> lock(state().mutex);
    auto found = state().symbols.find(name);
    if (found == state().symbols.end()) {
        // Inserted first and named afterwards, because s_name must point to the characters of the
        // key stored in the map, not to the caller's string, which may not last.
        found = state().symbols.emplace(name, symbol{nullptr, nullptr}).first;
        found->second.s_name = const_cast<char*>(found->first.c_str());
    }
    return &found->second;
}

HOST_EXPORT void* object_alloc(maxclass* c) {
    std::lock_guard<std::mutex> lock(state().mutex);
    // A countdown set by Host::fail_allocations: after a count of 2, the next two calls return
    // null and the third allocates again.
    if (state().failing_allocations > 0) {
        --state().failing_allocations;
        state().call_log.push_back("object_alloc failed");
        return nullptr;
    }
    // Zeroed memory, so the fields of a new object start as zero bytes. It comes from calloc
    // because Instance::free hands it back with std::free.
    void* memory = std::calloc(1, static_cast<std::size_t>(c->instance_size));
    if (memory == nullptr)
        return nullptr;
    static_cast<object*>(memory)->messages = c;
    state().objects[memory] = ObjectRecord{};
    return memory;
}

HOST_EXPORT void object_post(object* /*x*/, const char* format, ...) {
    // Text longer than 1023 characters is cut off. It goes to the console and also to the call
    // log, where its order among the other host calls can be seen.
    char text[1024];
    va_list args;
    va_start(args, format);
    std::vsnprintf(text, sizeof text, format, args);
    va_end(args);
    std::lock_guard<std::mutex> lock(state().mutex);
    state().console.push_back(text);
    state().call_log.push_back(std::string("post ") + text);
}

HOST_EXPORT void* object_method_imp(void* x, void* selector, void* p1, void* p2, void* p3, void* p4,
                                    void* /*p5*/, void* /*p6*/, void* /*p7*/, void* /*p8*/) {
    // The same message as in object_method, but with each argument passed as a pointer. That is
    // why the flags are turned back from a pointer into a number.
    if (selector == gensym("dsp_add64"))
        add_to_chain(x, p1, p2, static_cast<long>(reinterpret_cast<intptr_t>(p3)), p4);
    return nullptr;
}

HOST_EXPORT void* object_method(void* x, symbol* selector, ...) {
    if (selector == gensym("dsp_add64")) {
        // The types and their order must match what the plug-in passes: pointer, pointer, long,
        // pointer. For other selectors the arguments are left unread, as their types are not known
        // here.
        va_list args;
        va_start(args, selector);
        void* owner = va_arg(args, void*);
        void* perform = va_arg(args, void*);
        const long flags = va_arg(args, long);
        void* user = va_arg(args, void*);
        va_end(args);
        add_to_chain(x, owner, perform, flags, user);
    }
    return nullptr;
}

HOST_EXPORT void* outlet_new(void* x, const char* type) {
    // The flags word is read now so that the log shows its state when the outlet was made; run()
    // reads it afresh for each vector.
    const int flags = static_cast<signal_object*>(x)->flags;
    std::lock_guard<std::mutex> lock(state().mutex);
    auto found = state().objects.find(x);
    if (found == state().objects.end())
        return nullptr;
    found->second.outlets++;
    state().call_log.push_back("flags " + std::to_string(flags) + " at outlet_new");
    state().call_log.push_back(std::string("outlet_new ") + type);
    // Serves as a non-null handle. It is the record of the object, so all outlets of one object
    // get the same address.
    return &found->second;
}

HOST_EXPORT long proxy_getinlet(object* /*x*/) {
    // Meaningful during a "float" or "bang" sent by Instance; outside of one it is 0.
    return current_inlet;
}

HOST_EXPORT char* strncpy_zero(char* destination, const char* source, long size) {
    log_call("strncpy_zero " + std::to_string(size));
    if (size <= 0)
        return destination;
    // At most size - 1 characters are copied, then the terminator: with size 4, "abcdef" becomes
    // "abc". A size of 1 writes the terminator alone, and the rest of the buffer is not padded.
    long i = 0;
    for (; i < size - 1 && source[i] != '\0'; ++i)
        destination[i] = source[i];
    destination[i] = '\0';
    return destination;
}

HOST_EXPORT float sys_getsr(void) {
    return host_sample_rate.load();
}

HOST_EXPORT void z_dsp_setup(signal_object* x, long signal_inlets) {
    x->inlet_count = signal_inlets;
    std::lock_guard<std::mutex> lock(state().mutex);
    // The count is kept in the host's own record as well, and inlet_count() reads that one, not
    // the field in the object.
    auto found = state().objects.find(x);
    if (found != state().objects.end())
        found->second.signal_inlets = signal_inlets;
    state().call_log.push_back("z_dsp_setup " + std::to_string(signal_inlets));
}

HOST_EXPORT void z_dsp_free(signal_object* /*x*/) {
    log_call("z_dsp_free");
}

} // extern "C"

// ---------------------------------------------------------------------------------------------
// Test and tool API
// ---------------------------------------------------------------------------------------------

namespace standin {

std::unique_ptr<Plugin> Plugin::load(const std::string& path, std::string& error) {
    std::unique_ptr<Plugin> plugin(new Plugin());
    void* entry = nullptr;
#if defined(_WIN32)
    HMODULE module = LoadLibraryA(path.c_str());
    if (module == nullptr) {
        error = "cannot load " + path + " (error " + std::to_string(GetLastError()) + ")";
        return nullptr;
    }
    plugin->handle_ = module;
    entry = reinterpret_cast<void*>(GetProcAddress(module, "main"));
#else
    // RTLD_NOW makes a host call that cannot be resolved fail here, with a message, instead of at
    // its first use.
    plugin->handle_ = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (plugin->handle_ == nullptr) {
        error = dlerror();
        return nullptr;
    }
    entry = dlsym(plugin->handle_, "main");
#endif
    if (entry == nullptr) {
        error = path + " exports no main";
        return nullptr;
    }
    // Runs the plug-in's entry routine. Its result is stored without being judged, so a Plugin is
    // returned whatever the value.
    plugin->main_result_ = reinterpret_cast<int (*)(void)>(entry)();
    return plugin;
}

// A loaded plug-in stays in the process: its classes stay registered, as in the host.
Plugin::~Plugin() {}

Instance::~Instance() {
    // Does nothing if free() was called before, since that leaves object_ null.
    free();
}

int Instance::inlet_count() const {
    std::lock_guard<std::mutex> lock(state().mutex);
    auto found = state().objects.find(object_);
    // Also answers 0 after free(), as the null address has no record.
    return found == state().objects.end() ? 0 : static_cast<int>(found->second.signal_inlets);
}

int Instance::outlet_count() const {
    std::lock_guard<std::mutex> lock(state().mutex);
    auto found = state().objects.find(object_);
    return found == state().objects.end() ? 0 : found->second.outlets;
}

short Instance::flags() const {
    return static_cast<signal_object*>(object_)->flags;
}

void Instance::connect(int inlet, bool connected) {
    if (inlet < 0)
        return;
    // An inlet that stays as it is is not written: dsp() may read the connections meanwhile.
    const std::size_t index = static_cast<std::size_t>(inlet);
    // An inlet past the end counts as unconnected, so disconnecting it returns without growing the
    // list. Connecting inlet 2 on an empty list grows it to three entries, of which the last is
    // true.
    const bool was_connected = index < connected_.size() && connected_[index];
    if (was_connected == connected)
        return;
    if (connected_.size() <= index)
        connected_.resize(index + 1, false);
    connected_[index] = connected;
    // A patch cord made or removed while the audio runs rebuilds the signal chain: the object
    // is sent "dsp64" again, with the new connection counts.
    const Chain* running = chain_.load(std::memory_order_acquire);
    // Before the first dsp() there is no chain, and the connection is just remembered for it.
    if (running != nullptr)
        dsp(running->sample_rate, running->max_vector_size);
}

void Instance::dsp(double sample_rate, long max_vector_size) {
    if (object_ == nullptr)
        return;
    const maxclass::Method* dsp64 = class_of(object_)->find("dsp64");
    if (dsp64 == nullptr)
        return;
    auto chain = std::make_shared<Chain>();
    {
        std::lock_guard<std::mutex> lock(state().mutex);
        // The running chain leaves the set, so a late "dsp_add64" to it has no effect, and the new
        // one enters before "dsp64" is sent, as add_to_chain would ignore it otherwise.
        Chain* running = chain_.load(std::memory_order_relaxed);
        if (running != nullptr)
            state().chains.erase(running);
        state().chains.insert(chain.get());
    }
    // Both counts take the state mutex, so they are read after the block above has released it.
    const int ins = inlet_count(), outs = outlet_count();
    chain->inlets = ins;
    chain->outlets = outs;
    chain->sample_rate = sample_rate;
    chain->max_vector_size = max_vector_size;
    // One entry per signal inlet, then one per outlet; outlets count as connected. With two
    // inlets, of which the first is connected, and one outlet, the object receives 1, 0, 1.
    std::vector<short> count(static_cast<std::size_t>(ins + outs), 1);
    for (int k = 0; k < ins; ++k)
        count[static_cast<std::size_t>(k)] = static_cast<std::size_t>(k) < connected_.size() &&
                                                     connected_[static_cast<std::size_t>(k)]
                                                 ? 1
                                                 : 0;
    reinterpret_cast<Dsp64Routine>(dsp64->routine)(static_cast<object*>(object_), &chain->header,
                                                   count.data(), sample_rate, max_vector_size, 0);
    // Handed over whole: the vector after this one runs the new chain. The old one stays alive
    // (a vector may be running it), until the object is freed.
    chains_.push_back(chain);
    // Pairs with the acquire loads in run() and perform_with(): whoever sees the new pointer also
    // sees the fields filled in above. If the object added no routine, the new chain replaces the
    // old one all the same and run() returns false.
    chain_.store(chain.get(), std::memory_order_release);
}

bool Instance::run(const std::vector<const double*>& inputs,
                   std::vector<std::vector<double>>& outputs, long n) {
    // Loaded once, so the whole vector runs on one chain even if dsp() swaps it meanwhile. A
    // return of false leaves outputs untouched.
    Chain* chain = chain_.load(std::memory_order_acquire);
    if (object_ == nullptr || chain == nullptr || chain->perform == nullptr || n < 0)
        return false;
    const int ins = inlet_count(), outs = outlet_count();
    const std::size_t length = static_cast<std::size_t>(n);
    // The length must fit exactly, because the guard page follows the last sample: a longer vector
    // kept for a smaller n would let an overrun pass unnoticed. With n of 0 the vectors point
    // straight at a guard page.
    if (vectors_ == nullptr || vectors_->n != n ||
        vectors_->inputs.size() != static_cast<std::size_t>(ins) ||
        vectors_->outputs.size() != static_cast<std::size_t>(outs)) {
        vectors_ = std::make_shared<Vectors>();
        vectors_->n = n;
        for (int k = 0; k < ins; ++k)
            vectors_->inputs.push_back(std::make_unique<HostVector>(length));
        for (int k = 0; k < outs; ++k)
            vectors_->outputs.push_back(std::make_unique<HostVector>(length));
    }
    for (const auto* group : {&vectors_->inputs, &vectors_->outputs})
        for (const auto& v : *group)
            if (v->data() == nullptr) {
                vectors_.reset(); // the system refused the pages: no vector to play
                return false;
            }
    for (int k = 0; k < ins; ++k) {
        const std::size_t inlet = static_cast<std::size_t>(k);
        // A signal needs both the patch cord from connect() and a non-null pointer to at least n
        // samples; without either, the inlet plays zeros.
        const bool connected = inlet < connected_.size() && connected_[inlet] &&
                               inlet < inputs.size() && inputs[inlet] != nullptr;
        double* memory = vectors_->inputs[inlet]->data();
        if (connected)
            std::copy(inputs[inlet], inputs[inlet] + length, memory);
        else
            std::fill(memory, memory + length, 0.0);
    }
    // Outputs of their own only when the flags word asks for it. They start as garbage.
    const bool own_memory = (flags() & HOST_SIGNAL_NO_INPLACE) != 0;
    std::vector<double*> in_pointers, out_pointers;
    for (const auto& v : vectors_->inputs)
        in_pointers.push_back(v->data());
    // Without the flag, outlet k shares the memory of inlet k where there is one. With two inlets
    // and three outlets, the first two outlets are in place and the third has its own vector.
    for (int k = 0; k < outs; ++k) {
        const std::size_t outlet = static_cast<std::size_t>(k);
        double* memory = !own_memory && k < ins ? vectors_->inputs[outlet]->data()
                                                : vectors_->outputs[outlet]->data();
        // Samples the routine fails to write then show up as NaN in the result. Shared memory is
        // left alone, since filling it would destroy the input.
        if (own_memory || k >= ins)
            std::fill(memory, memory + length, std::numeric_limits<double>::quiet_NaN());
        out_pointers.push_back(memory);
    }
    // The hooks enclose the perform call alone, so the copying and allocation that run() does
    // itself fall outside them.
    void (*enter)() = perform_enter.load();
    void (*leave)() = perform_leave.load();
    if (enter != nullptr)
        enter();
    call_perform(chain->perform, static_cast<object*>(chain->owner), &chain->header,
                 in_pointers.data(), ins, out_pointers.data(), outs, n, chain->flags,
                 chain->user_parameter);
    if (leave != nullptr)
        leave();
    // Copied out because the host vectors are reused by the next run.
    outputs.resize(static_cast<std::size_t>(outs));
    for (int k = 0; k < outs; ++k)
        outputs[static_cast<std::size_t>(k)].assign(out_pointers[static_cast<std::size_t>(k)],
                                                    out_pointers[static_cast<std::size_t>(k)] +
                                                        length);
    return true;
}

bool Instance::perform_with(double** ins, double** outs, long n) {
    // Plays directly on the caller's memory, without the copies, guard pages, connections or hooks
    // of run(). The counts come from the chain, so no mutex is taken. ins and outs must hold at
    // least chain->inlets and chain->outlets pointers.
    Chain* chain = chain_.load(std::memory_order_acquire);
    if (object_ == nullptr || chain == nullptr || chain->perform == nullptr || n < 0)
        return false;
    call_perform(chain->perform, static_cast<object*>(chain->owner), &chain->header, ins,
                 chain->inlets, outs, chain->outlets, n, chain->flags, chain->user_parameter);
    return true;
}

void Instance::send_float(long inlet, double value) {
    if (object_ == nullptr)
        return;
    const maxclass::Method* m = class_of(object_)->find("float");
    if (m == nullptr)
        return;
    // Set for the length of the call, so that the routine can ask proxy_getinlet where the message
    // arrived.
    current_inlet = inlet;
    reinterpret_cast<FloatRoutine>(m->routine)(static_cast<object*>(object_), value);
    current_inlet = 0;
}

void Instance::send_bang(long inlet) {
    if (object_ == nullptr)
        return;
    const maxclass::Method* m = class_of(object_)->find("bang");
    if (m == nullptr)
        return;
    current_inlet = inlet;
    reinterpret_cast<BangRoutine>(m->routine)(static_cast<object*>(object_));
    current_inlet = 0;
}

bool Instance::assist(long kind, long index, std::string& text) {
    if (object_ == nullptr)
        return false;
    const maxclass::Method* m = class_of(object_)->find("assist");
    if (m == nullptr)
        return false;
    // The host's text buffer, of the host's size; bytes the object does not write keep the fill.
    const char fill = '\x7f';
    std::vector<char> buffer(HOST_ASSIST_TEXT_SIZE, fill);
    reinterpret_cast<AssistRoutine>(m->routine)(static_cast<object*>(object_), nullptr, kind, index,
                                                buffer.data());
    // An untouched first byte means that the object gave no text. An empty text is different: it
    // writes a terminator there, and the result is true with text empty.
    if (buffer[0] == fill)
        return false;
    // The length is bounded by the buffer, in case the object wrote no terminator.
    text.assign(buffer.data(), strnlen(buffer.data(), buffer.size()));
    return true;
}

void Instance::free() {
    if (object_ == nullptr)
        return;
    {
        std::lock_guard<std::mutex> lock(state().mutex);
        // Withdrawn first, so that a "dsp_add64" from the destroy routine finds no chain to
        // change.
        Chain* running = chain_.load(std::memory_order_relaxed);
        if (running != nullptr)
            state().chains.erase(running);
    }
    // Called without the mutex, because the routine may make host calls that take it, such as
    // z_dsp_free. The record and the memory are still there for it, and go afterwards.
    reinterpret_cast<FreeRoutine>(class_of(object_)->destroy)(static_cast<object*>(object_));
    {
        std::lock_guard<std::mutex> lock(state().mutex);
        state().objects.erase(object_);
        state().call_log.push_back("object freed");
    }
    std::free(object_);
    object_ = nullptr;
    // No vector may be running on another thread by now: the chains and vectors it would use are
    // released here.
    chain_.store(nullptr, std::memory_order_relaxed);
    chains_.clear();
    vectors_.reset();
}

void Host::set_perform_hooks(void (*enter)(), void (*leave)()) {
    // Two separate stores, so set the hooks while no vector is running. Null removes a hook.
    perform_enter.store(enter);
    perform_leave.store(leave);
}

void Host::set_sample_rate(double rate) {
    // Changes what sys_getsr returns, as a float. Running objects are not told: their rate is the
    // one given to dsp().
    host_sample_rate.store(static_cast<float>(rate));
}

std::unique_ptr<Instance> Host::create(const std::string& text) {
    std::istringstream words(text);
    std::string class_name, word;
    words >> class_name;
    maxclass* c = nullptr;
    {
        std::lock_guard<std::mutex> lock(state().mutex);
        auto& box = state().name_spaces["box"];
        auto found = box.find(class_name);
        if (found != box.end())
            c = found->second;
    }
    if (c == nullptr)
        return nullptr;

    std::vector<atom> atoms;
    while (words >> word) {
        atom a{};
        char* end = nullptr;
        // A word has a type only if the parse consumes all of it, tried as integer, then float,
        // then symbol: "10" is a long, "10.5" stops the integer parse at the point and becomes a
        // float, "abc" a symbol. Words that strtod knows, such as "1e3", "inf" or "nan", are
        // floats too.
        const long long integer = std::strtoll(word.c_str(), &end, 10);
        if (*end == '\0') {
            a.a_type = HOST_ARG_LONG;
            a.a_w.w_long = static_cast<host_int>(integer);
        } else {
            const double number = std::strtod(word.c_str(), &end);
            if (*end == '\0') {
                a.a_type = HOST_ARG_FLOAT;
                a.a_w.w_float = static_cast<host_float>(number);
            } else {
                a.a_type = HOST_ARG_SYMBOL;
                a.a_w.w_sym = gensym(word.c_str());
            }
        }
        atoms.push_back(a);
    }
    // Runs without the mutex, since the creation routine calls back into object_alloc, outlet_new
    // and others that take it. A null result, as after a refused allocation, makes no Instance.
    void* x = reinterpret_cast<CreateRoutine>(c->create)(
        gensym(class_name.c_str()), static_cast<long>(atoms.size()), atoms.data());
    if (x == nullptr)
        return nullptr;
    return std::unique_ptr<Instance>(new Instance(x));
}

void Host::fail_allocations(int count) {
    std::lock_guard<std::mutex> lock(state().mutex);
    // Replaces the remaining count instead of adding to it, so 0 ends the failures.
    state().failing_allocations = count;
}

std::vector<std::string> Host::console() {
    std::lock_guard<std::mutex> lock(state().mutex);
    // A copy made under the lock, which later posts do not change.
    return state().console;
}

void Host::clear_console() {
    std::lock_guard<std::mutex> lock(state().mutex);
    state().console.clear();
}

std::vector<std::string> Host::call_log() {
    std::lock_guard<std::mutex> lock(state().mutex);
    return state().call_log;
}

void Host::clear_call_log() {
    std::lock_guard<std::mutex> lock(state().mutex);
    state().call_log.clear();
}

std::vector<std::string> Host::class_methods(const std::string& class_name) {
    std::lock_guard<std::mutex> lock(state().mutex);
    std::vector<std::string> names;
    // Goes through the classes made by class_new, registered or not, so two of the same name both
    // contribute. A method "name" with codes 5 and 7 is listed as "name 5 7"; an unknown class
    // gives an empty list.
    for (const auto& c : state().classes) {
        if (c->name != class_name)
            continue;
        for (const auto& m : c->methods) {
            std::string entry = m.name;
            for (int type : m.arg_types)
                entry += " " + std::to_string(type);
            names.push_back(entry);
        }
    }
    return names;
}

} // namespace standin
