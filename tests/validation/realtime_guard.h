// SPDX-License-Identifier: MIT
// A check of the project's own that perform allocates nothing, frees nothing, takes no lock and
// makes no blocking system call: this program replaces malloc, free, the mutex calls, the
// common blocking calls, standard I/O and the file calls, and counts the ones made on a thread
// between enter() and leave().
// Under AddressSanitizer, ThreadSanitizer or RealtimeSanitizer the sanitizer owns these calls,
// and the check is off (RealtimeSanitizer makes it itself).
#pragma once

#include <string>

namespace realtime_guard {

bool available();

void enter(); // this thread now runs real-time code
void leave();

struct Report {
    long calls = 0;    // forbidden calls made between enter() and leave()
    std::string first; // the name of the first one
};

Report take(); // the calls since the last take(), all threads

} // namespace realtime_guard
