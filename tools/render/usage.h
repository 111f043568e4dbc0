// SPDX-License-Identifier: MIT
// What --help and --version print. The manual page is made from the same text at build time.
#pragma once

namespace morvane_render {

extern const char* const kUsage;

// The version line, then the copyright and licence lines.
void print_version();

} // namespace morvane_render
