// SPDX-License-Identifier: MIT
// --describe: the object's inlets, outlets and messages as JSON, read from the plug-in file.
#pragma once

#include <string>

namespace morvane_render {

// Exit status: 0, or 1 when the plug-in cannot be loaded or registers no morvane~.
int describe(const std::string& plugin_path);

} // namespace morvane_render
