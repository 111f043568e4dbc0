// SPDX-License-Identifier: MIT
// One render from the options to the finished file: the values read and checked, the input
// files opened, the plug-in loaded and the object made, the output opened, the loop run, the
// file put in place (or copied to standard output) and the summary printed.
#pragma once

#include "options.h"

namespace morvane_render {

// Exit status: 0 done, 1 failed; a UsageError (exit 2) for bad values.
int render(const Options& o);

} // namespace morvane_render
