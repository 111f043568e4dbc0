#include "realtime_guard.h"

#include <atomic>
#include <cstddef>
#include <cstring>

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define GUARD_OFF 1
#endif
#if defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer) ||                         \
    __has_feature(realtime_sanitizer)
#define GUARD_OFF 1
#endif
#endif

namespace {

__thread bool active = false; // initial-exec TLS: reading it never allocates
std::atomic<long> forbidden_calls{0};
std::atomic<const char*> first_call{nullptr};

#ifndef GUARD_OFF
// Records a forbidden call made while this thread runs real-time code.
inline void note(const char* name) {
    if (!active)
        return;
    forbidden_calls.fetch_add(1);
    const char* expected = nullptr;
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
bool available() {
    return true;
}
#endif

void enter() {
    active = true;
}
void leave() {
    active = false;
}

Report take() {
    Report r;
    r.calls = forbidden_calls.exchange(0);
    const char* name = first_call.exchange(nullptr);
    r.first = name == nullptr ? "" : name;
    return r;
}

} // namespace realtime_guard

#ifndef GUARD_OFF
#include <dlfcn.h>
#include <pthread.h>
#include <time.h>
#include <unistd.h>

extern "C" {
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
    if (p != nullptr)
        note("free");
    __libc_free(p);
}
void* calloc(std::size_t count, std::size_t size) {
    note("calloc");
    return __libc_calloc(count, size);
}
void* realloc(void* p, std::size_t size) {
    note("realloc");
    return __libc_realloc(p, size);
}
void* memalign(std::size_t alignment, std::size_t size) {
    note("memalign");
    return __libc_memalign(alignment, size);
}
void* aligned_alloc(std::size_t alignment, std::size_t size) {
    note("aligned_alloc");
    return __libc_memalign(alignment, size);
}
int posix_memalign(void** out, std::size_t alignment, std::size_t size) {
    note("posix_memalign");
    *out = __libc_memalign(alignment, size);
    return *out == nullptr ? 12 /* ENOMEM */ : 0;
}
} // extern "C"

// The blocking calls, passed on to the next definition in the process.
// The next definition is looked up on first use, without a guarded static (whose lock would
// come back here); two threads racing store the same pointer.
#define FORWARD(result, name, params, args)                                                        \
    namespace {                                                                                    \
    std::atomic<result(*) params> next_##name{nullptr};                                            \
    }                                                                                              \
    extern "C" result name params {                                                                \
        note(#name);                                                                               \
        auto next = next_##name.load(std::memory_order_relaxed);                                   \
        if (next == nullptr) {                                                                     \
            next = reinterpret_cast<result(*) params>(dlsym(RTLD_NEXT, #name));                    \
            next_##name.store(next, std::memory_order_relaxed);                                    \
        }                                                                                          \
        return next args;                                                                          \
    }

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
#endif
