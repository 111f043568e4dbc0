// SPDX-License-Identifier: MIT
// The host interface the plug-in is written against: every host type and call the binding uses.
//
// Written from the facts of the host's published SDK (its structure layouts per target, the
// return types of its calls, its constants), not from any of its headers. The layouts are held
// to those facts at compile time, for every target the project builds, by max_host_layout.h:
// a declaration that differs from the host's layout does not compile. The names the plug-in
// files take from each host library are held to the libraries' real export lists by the checks
// of tests/cross (data: host/facts/host-names.txt). The stand-in host (host/standin) implements
// these calls for tests and tools, from the same declarations.
#pragma once

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

// --- Argument-type codes (class_new, class_addmethod) and atom type codes ---
enum {
    HOST_ARG_END = 0,      // end of an argument-type list
    HOST_ARG_LONG = 1,     // an integer; also the atom type code of an integer
    HOST_ARG_FLOAT = 2,    // one 64-bit float; also the atom type code of a float
    HOST_ARG_SYMBOL = 3,   // atom type code of a symbol
    HOST_ARG_CREATION = 8, // creation arguments as symbol*, count and atom array
    HOST_ARG_PRIVATE = 9   // a method the host calls directly with its own arguments
};

// --- Assist kinds, and the size of the host's help-text buffer ---
enum { HOST_ASSIST_INLET = 1, HOST_ASSIST_OUTLET = 2 };
enum { HOST_ASSIST_TEXT_SIZE = 500 }; // bytes, the terminating zero included

// --- Signal-object flags ---
enum { HOST_SIGNAL_NO_INPLACE = 1 }; // outputs must not share memory with inputs

// Pointer-sized integer and the float type of an atom: 64-bit in 64-bit builds, 32-bit in 32-bit
// ones. host_err is the host's error code, returned by class_addmethod and class_register.
typedef intptr_t host_int;
typedef intptr_t host_err;
#if UINTPTR_MAX > 0xFFFFFFFFu
typedef double host_float;
#else
typedef float host_float;
#endif

// 32-bit Windows: the host compiles every one of its structures packed to 2 bytes, so an atom
// is 6 bytes there, its value 2 bytes in. Everywhere else the layout is the natural one.
#if defined(_WIN32) && !defined(_WIN64)
#define HOST_PACKED_STRUCTURES 1
#pragma pack(push, 2)
#endif

typedef struct object object;

// Object header: four pointer-sized words, the first thing in every host object.
struct object {
    void* messages; // the object's class
    host_int magic;
    void* inlets;
    void* outlets;
};

// An interned name.
typedef struct symbol {
    char* s_name;
    object* s_thing;
} symbol;

// A tagged value: a 16-bit type code, then the value.
typedef struct atom {
    int16_t a_type;
    union {
        host_int w_long;
        host_float w_float;
        symbol* w_sym;
        object* w_obj;
    } a_w;
} atom;

// Signal-object header: the object header, then the signal state, ending in the flags word.
// `long` is the host's: 32-bit on Windows, 64-bit on LP64 systems.
typedef struct signal_object {
    object header;
    long inlet_count;
    void* signal_inlets;
    long disabled;
    int16_t connection_count;
    int16_t flags; // HOST_SIGNAL_NO_INPLACE: give the outputs their own memory
} signal_object;

#if defined(HOST_PACKED_STRUCTURES)
#pragma pack(pop)
#endif

typedef struct maxclass maxclass; // a class registered with the host

// A routine handed to the host; the host calls it with the argument list its type codes name.
typedef void (*method)(void);

// --- Classes ---
maxclass* class_new(const char* name, method create, method destroy, long instance_size,
                    method menu, short arg_type, ...);
void class_dspinit(maxclass* c);
host_err class_addmethod(maxclass* c, method m, const char* name, ...);
host_err class_register(symbol* name_space, maxclass* c);
// The table of common symbols. The host exports common_symbols_init from macOS x86-64's
// MaxAudioAPI only; elsewhere an external keeps its own pointer to common_symbols_gettable().
void common_symbols_init(void);
void* common_symbols_gettable(void);

// --- Symbols, objects, messages ---
symbol* gensym(const char* name);
void* object_alloc(maxclass* c);
void object_post(object* x, const char* format, ...);
void* object_method_imp(void* x, void* selector, void* p1, void* p2, void* p3, void* p4, void* p5,
                        void* p6, void* p7, void* p8);
void* object_method(void* x, symbol* selector, ...);
void* outlet_new(void* x, const char* type);
long proxy_getinlet(object* x);
// Copies at most size - 1 characters and a terminating zero; returns destination.
char* strncpy_zero(char* destination, const char* source, long size);

// --- Signal processing ---
float sys_getsr(void);
void z_dsp_setup(signal_object* x, long signal_inlets);
void z_dsp_free(signal_object* x);

#ifdef __cplusplus
}
#endif

#include "max_host_layout.h"
