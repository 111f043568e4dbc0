// SPDX-License-Identifier: MIT
// What drives each inlet: a constant, a line over the render, a sine or triangle LFO, pulses
// of a master oscillator, or a sound file; read from its option's text and sampled in order.
#pragma once

#include "file_input.h"

#include <memory>
#include <string>

namespace morvane_render {

struct Source {
    enum Kind { None, Constant, Line, SineLfo, TriangleLfo, Master, File } kind = None;
    double a = 0, b = 0; // constant / from, to / min, max
    double rate = 0;     // LFO or master rate, Hz
    std::string path;
    int channel = 0; // of a file, 1-based; 0: the default
    std::shared_ptr<FileInput> file;
    double master_phase = 1.0; // cycles; the first sample is a pulse

    bool is_signal() const { return kind != None && !(kind == Constant && scalar_inlet); }
    bool scalar_inlet = false; // freq, clip and skew take a constant as a float message
};

// SOURCE of --freq, --fm, --clip or --skew (`option`); `scalar_inlet`: a constant is sent as a
// float message rather than a signal.
Source parse_source(const std::string& text, const std::string& option, bool scalar_inlet);

// SYNC of --sync: a master frequency or a file.
Source parse_sync(const std::string& text);

// Opens the file of a file source (others need nothing).
bool open_source_file(Source& s, bool for_sync, double rate, std::string& error);

// The value of a signal source at sample k of a render of `total` samples; samples are asked
// for in order.
double sample(Source& s, long long k, long long total, double rate);

} // namespace morvane_render
