// SPDX-License-Identifier: MIT
#include "realtime_guard.h"

#include <atomic>
#include <cstddef>
#include <cstring>

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
// GCC announces its sanitizers through these macros. GUARD_OFF removes note() and the replacement
// functions further down, while enter(), leave() and take() still compile, so callers need no
// conditions of their own; take() then reports 0 calls and an empty name.
#define GUARD_OFF 1
#endif
#if defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer) ||                         \
    __has_feature(realtime_sanitizer)
// Clang answers through __has_feature instead. The test is nested because a preprocessor without
// __has_feature could not parse the inner condition. Defining the same macro twice with the same
// value is legal, so both tests may succeed in one build.
#define GUARD_OFF 1
#endif
#endif

namespace {

// One flag per thread, so a message thread may allocate freely while another thread is inside
// perform. Only its own thread reads or writes it, so it need not be atomic. malloc reads it
// through note(), and a read that allocated would recurse.
__thread bool active = false; // initial-exec TLS: reading it never allocates
// Shared by all threads and added up over any number of sections until take() clears it. Both
// atomics are constant-initialized, so they are ready even when malloc runs before the program's
// dynamic initializers.
std::atomic<long> forbidden_calls{0};
// Points to a string literal passed to note(), so it stays valid without a copy; copying the name
// here would itself allocate. Null means that no forbidden call was noted since the last take().
std::atomic<const char*> first_call{nullptr};

#ifndef GUARD_OFF
// Records a forbidden call made while this thread runs real-time code.
inline void note(const char* name) {
    // The replacements serve the whole process, including start-up and the test framework, so
    // calls outside a section must leave no trace.
    if (!active)
        return;
    // This may run inside malloc or a mutex call, so nothing from here on may allocate or lock.
    forbidden_calls.fetch_add(1);
    const char* expected = nullptr;
    // The exchange succeeds only while the slot is null, so later names are dropped. A section
    // that calls calloc and then free ends with a count of 2 and the name "calloc". A failed
    // exchange overwrites `expected`, which is why it is a fresh local on each call.
    first_call.compare_exchange_strong(expected, name);
}
#endif

} // namespace

namespace realtime_guard {

#ifdef GUARD_OFF
bool available() {
    return false;
}
#else
// The guard's own test asks this first and skips itself on false, since without the replacements
// it would see no calls.
bool available() {
    return true;
}
#endif

// Sets a flag, not a depth: sections do not nest, and the first leave() ends the section however
// many enter() calls came before. The counters are left alone, so a caller that wants only its own
// calls runs take() first.
void enter() {
    active = true;
}
// Must run on the thread that called enter(), since it clears only the calling thread's flag.
void leave() {
    active = false;
}

// Call it once the sections to be reported have ended. The count and the name are taken in two
// separate steps, and filling the string may allocate, which would itself be noted if this thread
// were still inside a section.
Report take() {
    Report r;
    // Reading and zeroing in one step loses no increment that another thread makes at the same
    // moment.
    r.calls = forbidden_calls.exchange(0);
    const char* name = first_call.exchange(nullptr);
    // A std::string must not be built from a null pointer, so no call becomes the empty string.
    r.first = name == nullptr ? "" : name;
    return r;
}

} // namespace realtime_guard

#ifndef GUARD_OFF
#include <cstdarg>
#include <cstdio>
#include <dlfcn.h>
#include <fcntl.h>
#include <pthread.h>
#include <time.h>
#include <unistd.h>

extern "C" {
// glibc's own entry points to its allocator. Calling them directly avoids dlsym, which can
// allocate and would come back into these replacements. All the functions below draw from this one
// heap, so free() can hand any of their blocks to __libc_free.
void* __libc_malloc(std::size_t);
void __libc_free(void*);
void* __libc_calloc(std::size_t, std::size_t);
void* __libc_realloc(void*, std::size_t);
void* __libc_memalign(std::size_t, std::size_t);

void* malloc(std::size_t size) {
    note("malloc");
    return __libc_malloc(size);
}
void free(void* p) {
    // Freeing null does nothing, so it is not counted as a forbidden call.
    if (p != nullptr)
        note("free");
    __libc_free(p);
}
void* calloc(std::size_t count, std::size_t size) {
    note("calloc");
    // Both factors are passed on unmultiplied, so glibc keeps its overflow check on the product.
    return __libc_calloc(count, size);
}
void* realloc(void* p, std::size_t size) {
    // Noted whatever the arguments, even when the block could be resized in place.
    note("realloc");
    return __libc_realloc(p, size);
}
void* memalign(std::size_t alignment, std::size_t size) {
    note("memalign");
    return __libc_memalign(alignment, size);
}
void* aligned_alloc(std::size_t alignment, std::size_t size) {
    note("aligned_alloc");
    // Goes straight to glibc rather than through memalign() above, so the call is counted once and
    // under its own name.
    return __libc_memalign(alignment, size);
}
int posix_memalign(void** out, std::size_t alignment, std::size_t size) {
    note("posix_memalign");
    *out = __libc_memalign(alignment, size);
    // posix_memalign reports failure by its return value, so a null block has to be turned into an
    // error code.
    return *out == nullptr ? 12 /* ENOMEM */ : 0;
}
} // extern "C"

namespace {

// The next definition of `name` in the process, looked up on first use, without a guarded
// static (whose lock would come back here); two threads racing store the same pointer.
template <typename Function>
Function next_definition(std::atomic<Function>& slot, const char* name) {
    // Relaxed order is enough: the pointer leads to code that is already loaded, and no other data
    // is published through the slot.
    Function next = slot.load(std::memory_order_relaxed);
    if (next == nullptr) {
        // RTLD_NEXT searches the objects after this one. A default lookup could find the wrapper
        // itself, which would then call itself without end.
        next = reinterpret_cast<Function>(dlsym(RTLD_NEXT, name));
        slot.store(next, std::memory_order_relaxed);
    }
    return next;
}

} // namespace

// The blocking calls, passed on to the next definition in the process.
#define FORWARD(result, name, params, args)                                                        \
    namespace {                                                                                    \
    std::atomic<result(*) params> next_##name{nullptr};                                            \
    }                                                                                              \
    extern "C" result name params {                                                                \
        note(#name);                                                                               \
        return next_definition(next_##name, #name) args;                                           \
    }

// Each line makes a slot, here next_pthread_mutex_lock, and a C function that notes its name
// before forwarding. That order matters: fopen may call malloc inside, and the report must still
// say "fopen". std::mutex::lock ends up here too. The vprintf-style lines must stay above the
// FORWARD_PRINTF ones, which reuse their slots: printf uses next_vprintf.
FORWARD(int, pthread_mutex_lock, (pthread_mutex_t * m), (m))
FORWARD(int, pthread_mutex_trylock, (pthread_mutex_t * m), (m))
FORWARD(int, pthread_mutex_unlock, (pthread_mutex_t * m), (m))
FORWARD(int, pthread_rwlock_rdlock, (pthread_rwlock_t * l), (l))
FORWARD(int, pthread_rwlock_wrlock, (pthread_rwlock_t * l), (l))
FORWARD(int, pthread_cond_wait, (pthread_cond_t * c, pthread_mutex_t* m), (c, m))
FORWARD(int, pthread_spin_lock, (pthread_spinlock_t * l), (l))
FORWARD(ssize_t, write, (int fd, const void* data, std::size_t size), (fd, data, size))
FORWARD(ssize_t, read, (int fd, void* data, std::size_t size), (fd, data, size))
FORWARD(int, nanosleep, (const struct timespec* t, struct timespec* left), (t, left))
FORWARD(int, usleep, (useconds_t t), (t))
FORWARD(unsigned, sleep, (unsigned t), (t))
FORWARD(int, sched_yield, (void), ())
FORWARD(int, pthread_cond_timedwait,
        (pthread_cond_t * c, pthread_mutex_t* m, const struct timespec* t), (c, m, t))
FORWARD(int, pthread_join, (pthread_t thread, void** result), (thread, result))
FORWARD(int, clock_nanosleep, (clockid_t clock, int flags, const timespec* t, timespec* left),
        (clock, flags, t, left))

// Standard I/O: every call may take the stream's lock and write or read the file, and the
// calls glibc makes inside them (its own write) cannot be seen from outside, so the entry
// points themselves are watched. The compiler turns some printf calls into puts, fputc or
// fwrite, which are watched too.
FORWARD(int, vprintf, (const char* format, va_list args), (format, args))
FORWARD(int, vfprintf, (FILE * stream, const char* format, va_list args), (stream, format, args))
FORWARD(int, vdprintf, (int fd, const char* format, va_list args), (fd, format, args))
FORWARD(int, __vfprintf_chk, (FILE * stream, int flag, const char* format, va_list args),
        (stream, flag, format, args))
FORWARD(int, __vprintf_chk, (int flag, const char* format, va_list args), (flag, format, args))
FORWARD(int, puts, (const char* text), (text))
FORWARD(int, fputs, (const char* text, FILE* stream), (text, stream))
FORWARD(int, fputc, (int c, FILE* stream), (c, stream))
FORWARD(int, putc, (int c, FILE* stream), (c, stream))
FORWARD(int, _IO_putc, (int c, FILE* stream), (c, stream))
FORWARD(int, putchar, (int c), (c))
FORWARD(std::size_t, fwrite, (const void* data, std::size_t size, std::size_t count, FILE* stream),
        (data, size, count, stream))
FORWARD(int, fputs_unlocked, (const char* text, FILE* stream), (text, stream))
FORWARD(std::size_t, fwrite_unlocked,
        (const void* data, std::size_t size, std::size_t count, FILE* stream),
        (data, size, count, stream))
FORWARD(int, fflush, (FILE * stream), (stream))
FORWARD(void, perror, (const char* text), (text))
FORWARD(std::size_t, fread, (void* data, std::size_t size, std::size_t count, FILE* stream),
        (data, size, count, stream))
FORWARD(char*, fgets, (char* text, int size, FILE* stream), (text, size, stream))
FORWARD(int, fgetc, (FILE * stream), (stream))
FORWARD(int, getc, (FILE * stream), (stream))

// The printf family's variadic entry points, passed on to the va_list forms of the next
// definition (so that each call is counted once).
#define FORWARD_PRINTF(name, next_name, params, fixed)                                             \
    extern "C" int name params {                                                                   \
        note(#name);                                                                               \
        const auto next = next_definition(next_##next_name, #next_name);                           \
        va_list args;                                                                              \
        va_start(args, format);                                                                    \
        const int result = next fixed;                                                             \
        va_end(args);                                                                              \
        return result;                                                                             \
    }
FORWARD_PRINTF(printf, vprintf, (const char* format, ...), (format, args))
FORWARD_PRINTF(fprintf, vfprintf, (FILE * stream, const char* format, ...), (stream, format, args))
FORWARD_PRINTF(dprintf, vdprintf, (int fd, const char* format, ...), (fd, format, args))
FORWARD_PRINTF(__printf_chk, __vprintf_chk, (int flag, const char* format, ...),
               (flag, format, args))
FORWARD_PRINTF(__fprintf_chk, __vfprintf_chk, (FILE * stream, int flag, const char* format, ...),
               (stream, flag, format, args))

// Files: opening, closing and the calls around them.
FORWARD(FILE*, fopen, (const char* path, const char* mode), (path, mode))
FORWARD(FILE*, fopen64, (const char* path, const char* mode), (path, mode))
FORWARD(FILE*, freopen, (const char* path, const char* mode, FILE* stream), (path, mode, stream))
FORWARD(FILE*, fdopen, (int fd, const char* mode), (fd, mode))
FORWARD(int, fclose, (FILE * stream), (stream))
FORWARD(int, close, (int fd), (fd))
FORWARD(int, creat, (const char* path, mode_t mode), (path, mode))
FORWARD(int, fsync, (int fd), (fd))
FORWARD(int, fdatasync, (int fd), (fd))
FORWARD(off_t, lseek, (int fd, off_t offset, int whence), (fd, offset, whence))
FORWARD(ssize_t, pread, (int fd, void* data, std::size_t size, off_t at), (fd, data, size, at))
FORWARD(ssize_t, pwrite, (int fd, const void* data, std::size_t size, off_t at),
        (fd, data, size, at))

// open and openat take a mode only when they may create the file.
#define FORWARD_OPEN(name, params, before_mode)                                                    \
    namespace {                                                                                    \
    std::atomic<int(*) params> next_##name{nullptr};                                               \
    }                                                                                              \
    extern "C" int name params {                                                                   \
        note(#name);                                                                               \
        const auto next = next_definition(next_##name, #name);                                     \
        mode_t mode = 0;                                                                           \
        if ((flags & O_CREAT) != 0 || (flags & O_TMPFILE) == O_TMPFILE) {                          \
            va_list args;                                                                          \
            va_start(args, flags);                                                                 \
            mode = static_cast<mode_t>(va_arg(args, unsigned));                                    \
            va_end(args);                                                                          \
        }                                                                                          \
        return next before_mode;                                                                   \
    }
FORWARD_OPEN(open, (const char* path, int flags, ...), (path, flags, mode))
FORWARD_OPEN(open64, (const char* path, int flags, ...), (path, flags, mode))
FORWARD_OPEN(openat, (int directory, const char* path, int flags, ...),
             (directory, path, flags, mode))
FORWARD_OPEN(openat64, (int directory, const char* path, int flags, ...),
             (directory, path, flags, mode))
#endif
