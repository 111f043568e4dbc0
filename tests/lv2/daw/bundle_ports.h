// SPDX-License-Identifier: MIT
// What a host needs to know of one plug-in of an LV2 bundle to run it: its binary and its ports,
// read from the bundle's Turtle files with a small reader of our own (no lilv), so that a test
// can load the built plug-in binary directly.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace lv2_daw {

enum class PortKind { control, audio, cv, atom, other };

struct PortInfo {
    uint32_t index = 0;
    std::string symbol;
    bool input = true;
    PortKind kind = PortKind::other;
    bool midi = false;          // an atom port that supports midi:MidiEvent
    float default_value = 0.0f; // lv2:default, else lv2:minimum, else 0
};

struct PluginInfo {
    std::string binary_path;     // absolute file path of the shared object
    std::vector<PortInfo> ports; // sorted by index
};

// Reads every .ttl file of the bundle folder and returns the plug-in URI's binary and ports.
// Throws std::runtime_error naming the file and the place for a syntax error, and when the
// plug-in, its binary or a port's index is missing.
PluginInfo read_bundle(const std::string& bundle_dir, const std::string& uri);

} // namespace lv2_daw
