// SPDX-License-Identifier: MIT
#include "stop_signals.h"

#include <signal.h>
#include <unistd.h>

#include <csignal>
#include <cstring>
#include <initializer_list>

#if defined(__has_feature)
#if __has_feature(realtime_sanitizer)
#include <sanitizer/rtsan_interface.h>
#define RENDER_RTSAN 1
#endif
#endif

namespace morvane_render {

namespace {

// The unfinished output file; empty when there is none. Plain storage, read by the handler.
char unfinished_path[kUnfinishedPathSize] = "";

// The signal may arrive inside the perform routine; what the handler calls is the program's,
// not the routine's, so RealtimeSanitizer is told so.
void on_stop_signal(int signal_number) {
#if defined(RENDER_RTSAN)
    __rtsan_disable();
#endif
    if (unfinished_path[0] != '\0')
        unlink(unfinished_path);
    std::signal(signal_number, SIG_DFL);
    raise(signal_number);
#if defined(RENDER_RTSAN)
    __rtsan_enable();
#endif
}

} // namespace

void install_stop_handlers() {
    struct sigaction stop {};
    stop.sa_handler = &on_stop_signal;
    sigemptyset(&stop.sa_mask);
    for (int signal_number : {SIGINT, SIGTERM, SIGHUP})
        sigaction(signal_number, &stop, nullptr);
}

bool set_unfinished_file(const char* path) {
    if (path == nullptr || path[0] == '\0') {
        unfinished_path[0] = '\0';
        return true;
    }
    if (std::strlen(path) >= sizeof unfinished_path) {
        unfinished_path[0] = '\0';
        return false;
    }
    std::strcpy(unfinished_path, path);
    return true;
}

} // namespace morvane_render
