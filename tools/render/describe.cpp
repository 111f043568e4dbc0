// SPDX-License-Identifier: MIT
#include "describe.h"

#include "standin_host.h"

#include <cstdio>

namespace morvane_render {

namespace {

// Prints a JSON description of the plug-in's class to standard output: its inlet and outlet texts
// and its message names. The plug-in is loaded first, then an object is created to be asked for
// its texts. Both steps can fail, and they come before any printing, so a failure leaves standard
// output empty and returns 1. Printed texts go through one helper that quotes them and escapes
// quotes and backslashes.
std::string json_string(const std::string& s) {
    std::string out = "\"";
    for (char c : s) {
        if (c == '"' || c == '\\')
            out += '\\';
        out += c;
    }
    return out + "\"";
}

} // namespace

int describe(const std::string& plugin_path) {
    std::string error;
    auto plugin = standin::Plugin::load(plugin_path, error);
    if (plugin == nullptr) {
        std::fprintf(stderr, "morvane-render: cannot load the plug-in: %s\n", error.c_str());
        return 1;
    }
    auto object = standin::Host::create("morvane~");
    if (object == nullptr) {
        std::fprintf(stderr, "morvane-render: %s registers no morvane~ class\n",
                     plugin_path.c_str());
        return 1;
    }
    std::printf("{\n  \"class\": \"morvane~\",\n  \"inlets\": [");
    for (int k = 0; k < object->inlet_count(); ++k) {
        std::string text;
        // The first argument picks the side: 1 for inlets, 2 for outlets.
        object->assist(1, k, text);
        std::printf("%s%s", k ? ", " : "", json_string(text).c_str());
    }
    std::printf("],\n  \"outlets\": [");
    for (int k = 0; k < object->outlet_count(); ++k) {
        std::string text;
        object->assist(2, k, text);
        std::printf("%s%s", k ? ", " : "", json_string(text).c_str());
    }
    std::printf("],\n  \"messages\": [");
    bool first = true;
    for (const std::string& entry : standin::Host::class_methods("morvane~")) {
        // Keeps the entry up to its first space; without one, find gives npos and substr keeps it
        // whole.
        std::printf("%s%s", first ? "" : ", ",
                    json_string(entry.substr(0, entry.find(' '))).c_str());
        first = false;
    }
    std::printf("]\n}\n");
    return 0;
}

} // namespace morvane_render
