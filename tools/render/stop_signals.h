// SPDX-License-Identifier: MIT
// SIGINT, SIGTERM and SIGHUP during a render: the unfinished output file goes, then the process
// dies of the signal, so that the exit status says why.
#pragma once

#include <climits>
#include <cstddef>

namespace morvane_render {

// The longest name the handler can remove: a directory, a slash and a short temporary name.
constexpr std::size_t kUnfinishedPathSize = PATH_MAX + 32;

// Installs the handler for the three signals.
void install_stop_handlers();

// The file the handler removes (null or "" for none). Returns false, and keeps none, when the
// name does not fit kUnfinishedPathSize.
bool set_unfinished_file(const char* path);

} // namespace morvane_render
