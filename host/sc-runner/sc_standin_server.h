// SPDX-License-Identifier: MIT
// A stand-in for SuperCollider's server, as far as a UGen plug-in file sees it: it loads the file
// (dlopen, or LoadLibrary on Windows), hands it an interface table (print, the random seed, the
// unit definitions, the real-time pool, clearing a unit's outputs), and lays out a unit as the
// server does: memory of the size the plug-in defined, at audio or control rate, the wires of
// each input at its rate, the input and output buffers of a block. The interface's table takes
// plain function pointers without user data, so there is one stand-in server per process
// (server()). Used by morvane-sc-scenarios (the same scenarios on Linux and, under Wine, on
// Windows) and by the plug-in's in-process tests.
#pragma once

#include <SC_InterfaceTable.h>
#include <SC_Rate.h>
#include <SC_Unit.h>
#include <SC_Wire.h>
#include <SC_World.h>

#if defined(_WIN32)
#include <windows.h>
#else
#include <dlfcn.h>
#endif

#include <cstdarg>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace sc_standin {

// --- The server's side of the interface ---
struct Server {
    std::string printed;                      // what the plug-in printed, in order
    std::map<void*, std::size_t> allocations; // the real-time pool's blocks in use
    long foreign_frees = 0;                   // frees of what the pool did not give
    bool refuse_allocations = false;          // the pool out of memory
    struct UnitDefinition {
        std::size_t size = 0;
        UnitCtorFunc ctor = nullptr;
        UnitDtorFunc dtor = nullptr;
        uint32 flags = 0;
    };
    std::map<std::string, UnitDefinition> units; // the units the plug-in defined, by name
    int api_version = -1, server_type = -1;      // what the file says of itself
    bool loaded = false;
    InterfaceTable table{};
};

inline Server& server() {
    static Server s;
    return s;
}

inline int print(const char* format, ...) {
    char text[1024];
    va_list args;
    va_start(args, format);
    const int n = std::vsnprintf(text, sizeof text, format, args);
    va_end(args);
    server().printed += text;
    return n;
}
inline int32 ran_seed() {
    return 1234567; // the same draw everywhere
}
inline bool define_unit(const char* name, size_t size, UnitCtorFunc ctor, UnitDtorFunc dtor,
                        uint32 flags) {
    server().units[name] = {size, ctor, dtor, flags};
    return true;
}
inline void* rt_alloc(World*, size_t size) {
    if (server().refuse_allocations)
        return nullptr;
    void* p = std::malloc(size);
    server().allocations[p] = size;
    return p;
}
inline void rt_free(World*, void* p) {
    if (server().allocations.erase(p) != 1)
        ++server().foreign_frees;
    std::free(p);
}
inline void clear_unit_outputs(Unit* unit, int n) {
    for (uint32 k = 0; k < unit->mNumOutputs; ++k)
        for (int i = 0; i < n; ++i)
            unit->mOutBuf[k][i] = 0.0f;
}

// Loads the plug-in file at path and calls its load() with the stand-in's table. Returns false
// (and loaded stays false) where the file cannot be loaded or lacks the server's entry points.
inline bool load(const char* path) {
    Server& s = server();
#if defined(_WIN32)
    HMODULE library = LoadLibraryA(path);
    auto symbol = [&](const char* name) {
        return library != nullptr ? reinterpret_cast<void*>(GetProcAddress(library, name))
                                  : nullptr;
    };
#else
    void* library = dlopen(path, RTLD_NOW | RTLD_LOCAL);
    auto symbol = [&](const char* name) {
        return library != nullptr ? dlsym(library, name) : nullptr;
    };
#endif
    auto api_version = reinterpret_cast<int (*)()>(symbol("api_version"));
    auto server_type = reinterpret_cast<int (*)()>(symbol("server_type"));
    auto load_plugin = reinterpret_cast<void (*)(InterfaceTable*)>(symbol("load"));
    if (api_version == nullptr || server_type == nullptr || load_plugin == nullptr)
        return false;
    s.api_version = api_version();
    s.server_type = server_type();
    s.table.fPrint = &print;
    s.table.fRanSeed = &ran_seed;
    s.table.fDefineUnit = &define_unit;
    s.table.fRTAlloc = &rt_alloc;
    s.table.fRTFree = &rt_free;
    s.table.fClearUnitOutputs = &clear_unit_outputs;
    load_plugin(&s.table);
    s.loaded = !s.units.empty();
    return s.loaded;
}

enum class InputRate { fixed = calc_ScalarRate, control = calc_BufRate, audio = calc_FullRate };

// The unit to lay out: its name, its number of outputs, and whether it runs at control rate
// (one sample per block, the control rate as its sample rate).
struct UnitShape {
    const char* name = "MorvaneSync";
    int outputs = 2;
    bool control_rate = false;
};

// One unit of a defined kind with five signal inputs, a sixth fixed one and shape.outputs
// outputs, for blocks of `block` samples at sample_rate. inputs[k] holds a block (audio rate)
// or one value; in_buffers[k] is what the unit reads, and may be pointed elsewhere (an output's
// buffer, as the server may share them). n is the samples per call: the block, or 1 for a
// control-rate unit.
struct UnitLayout {
    int n;
    Server::UnitDefinition definition;
    Rate rate{};
    std::vector<Wire> wires;
    std::vector<Wire*> wire_pointers;
    std::vector<std::vector<float>> inputs;
    std::vector<float*> in_buffers;
    std::vector<std::vector<float>> outputs;
    std::vector<float*> out_buffers;
    std::unique_ptr<unsigned char[]> memory;
    Unit* unit = nullptr;
    // The world's rates, as the server fills them in; the rest stays empty (the plug-in only
    // passes the world back to the pool).
    World world{};

    UnitLayout(int block, const InputRate (&rates)[5], float sixth_input, double sample_rate,
               UnitShape shape = {})
        : n(shape.control_rate ? 1 : block), definition(server().units[shape.name]), wires(6),
          wire_pointers(6), inputs(6), in_buffers(6),
          outputs(static_cast<std::size_t>(shape.outputs)),
          out_buffers(static_cast<std::size_t>(shape.outputs)) {
        world.mSampleRate = sample_rate;
        world.mBufLength = block;
        world.mFullRate.mSampleRate = sample_rate;
        world.mFullRate.mBufLength = block;
        world.mBufRate.mSampleRate = sample_rate / block;
        world.mBufRate.mBufLength = 1;
        rate = shape.control_rate ? world.mBufRate : world.mFullRate;
        for (std::size_t k = 0; k < 6; ++k) {
            const InputRate r = k < 5 ? rates[k] : InputRate::fixed;
            wires[k].mCalcRate = static_cast<int32>(r);
            inputs[k].assign(r == InputRate::audio ? static_cast<std::size_t>(block) : 1u, 0.0f);
            in_buffers[k] = inputs[k].data();
            wire_pointers[k] = &wires[k];
        }
        inputs[5][0] = sixth_input;
        for (std::size_t k = 0; k < outputs.size(); ++k) {
            outputs[k].assign(static_cast<std::size_t>(n), -7.0f);
            out_buffers[k] = outputs[k].data();
        }
        memory.reset(new unsigned char[definition.size]());
        unit = reinterpret_cast<Unit*>(memory.get());
        unit->mWorld = &world;
        unit->mNumInputs = 6;
        unit->mNumOutputs = static_cast<uint32>(shape.outputs);
        unit->mCalcRate = shape.control_rate ? calc_BufRate : calc_FullRate;
        unit->mInput = wire_pointers.data();
        unit->mRate = &rate;
        unit->mInBuf = in_buffers.data();
        unit->mOutBuf = out_buffers.data();
        unit->mBufLength = n;
    }
    void construct() { definition.ctor(unit); }
    void destroy() { definition.dtor(unit); }
};

} // namespace sc_standin
