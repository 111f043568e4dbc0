// The host interface the plug-in is written against: every host type and call the binding uses.
//
// This is the project's own reading of the Max 7 host: the layouts below (an object header of
// four pointer-sized words, the signal-object header ending in a 16-bit flags word, symbols and
// atoms) follow what the binding relies on, and cannot be checked against the real host on
// these machines. The stand-in host (host/standin) implements these calls for tests and tools.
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

// --- Assist kinds ---
enum { HOST_ASSIST_INLET = 1, HOST_ASSIST_OUTLET = 2 };

// --- Signal-object flags ---
enum { HOST_SIGNAL_NO_INPLACE = 1 }; // outputs must not share memory with inputs

// Pointer-sized integer and the float type of an atom: 64-bit in 64-bit builds, 32-bit in 32-bit
// ones.
typedef intptr_t host_int;
#if UINTPTR_MAX > 0xFFFFFFFFu
typedef double host_float;
#else
typedef float host_float;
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
typedef struct signal_object {
    object header;
    long inlet_count;
    void* signal_inlets;
    long disabled;
    int16_t connection_count;
    int16_t flags; // HOST_SIGNAL_NO_INPLACE: give the outputs their own memory
} signal_object;

typedef struct maxclass maxclass; // a class registered with the host

// A routine handed to the host; the host calls it with the argument list its type codes name.
typedef void (*method)(void);

// --- Classes ---
maxclass* class_new(const char* name, method create, method destroy, long instance_size,
                    method menu, short arg_type, ...);
long class_dspinit(maxclass* c);
long class_addmethod(maxclass* c, method m, const char* name, ...);
long class_register(symbol* name_space, maxclass* c);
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
void strncpy_zero(char* destination, const char* source, long size);

// --- Signal processing ---
float sys_getsr(void);
void z_dsp_setup(signal_object* x, long signal_inlets);
void z_dsp_free(signal_object* x);

#ifdef __cplusplus
}
#endif
