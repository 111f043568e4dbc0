// SPDX-License-Identifier: MIT
#include "input_signals.h"

#include "argument_values.h"

#include <unistd.h>

#include <cmath>
#include <cstdlib>
#include <vector>

namespace morvane_render {

namespace {

// Turns the text of an inlet option into a Source and computes its value sample by sample.
// parse_source() and parse_sync() choose the kind and fill in its numbers, open_source_file() must
// then succeed for a file, and sample() gives the values. Constants, lines and LFOs are worked out
// from the sample index alone. Master pulses and files keep a position in the Source, so they must
// be asked for each sample once and in order.
constexpr double kTwoPi = 6.283185307179586;

} // namespace

Source parse_source(const std::string& text, const std::string& option, bool scalar_inlet) {
    Source s;
    s.scalar_inlet = scalar_inlet;
    const std::string what = "value for " + option;
    // Frequencies may carry their unit: 220Hz, 70Hz:280Hz, lfo:0.5Hz:100Hz:200Hz.
    const bool in_hz = option == "--freq";
    // The unit is taken off for --freq alone; with other options a trailing Hz goes to number() as
    // part of the text.
    auto value_of = [in_hz](const std::string& value, const std::string& name) {
        return number(in_hz && ends_with(value, "Hz") ? value.substr(0, value.size() - 2) : value,
                      name);
    };
    if (text.rfind("file:", 0) == 0) {
        s.kind = Source::File;
        s.path = text.substr(5);
        // file:PATH:CH names a channel, unless PATH:CH is itself the name of a file.
        const auto colon = s.path.rfind(':');
        // With no file called "take.wav:2", file:take.wav:2 becomes path "take.wav" and channel 2.
        // If such a file exists, the whole text stays the path and the channel stays 0.
        if (colon != std::string::npos && colon + 1 < s.path.size() &&
            s.path.find_first_not_of("0123456789", colon + 1) == std::string::npos &&
            access(s.path.c_str(), F_OK) != 0) {
            const std::string digits = s.path.substr(colon + 1);
            s.path = s.path.substr(0, colon);
            // More than four digits become 0, which the next test refuses, so atoi() sees 9999 at
            // most.
            s.channel = digits.size() > 4 ? 0 : std::atoi(digits.c_str());
            if (s.channel < 1)
                bad("bad " + what + " \"" + text + "\": the channel must be 1 or more");
        }
        if (s.path.empty())
            bad("bad " + what + " \"" + text + "\": file: needs a path");
        return s;
    }
    // Tested before the general split, since these forms contain colons too.
    if (text.rfind("lfo:", 0) == 0 || text.rfind("tri:", 0) == 0) {
        const auto parts = split(text, ':');
        if (parts.size() != 4)
            bad("bad " + what + " \"" + text + "\": expected " + parts[0] + ":RATE:MIN:MAX");
        s.kind = parts[0] == "lfo" ? Source::SineLfo : Source::TriangleLfo;
        s.rate = parse_hz(parts[1], "LFO rate in " + option);
        s.a = value_of(parts[2], "LFO minimum in " + option);
        s.b = value_of(parts[3], "LFO maximum in " + option);
        return s;
    }
    const auto parts = split(text, ':');
    if (parts.size() == 2) {
        s.kind = Source::Line;
        s.a = value_of(parts[0], "line start in " + option);
        s.b = value_of(parts[1], "line end in " + option);
        return s;
    }
    if (parts.size() != 1)
        bad("bad " + what + " \"" + text +
            "\": expected VALUE, FROM:TO, lfo:RATE:MIN:MAX, "
            "tri:RATE:MIN:MAX or file:PATH");
    s.kind = Source::Constant;
    s.a = value_of(text, what);
    return s;
}

Source parse_sync(const std::string& text) {
    if (text.rfind("file:", 0) == 0)
        return parse_source(text, "--sync", false);
    Source s;
    s.kind = Source::Master;
    s.rate = parse_hz(text, "master frequency for --sync");
    return s;
}

bool open_source_file(Source& s, bool for_sync, double rate, std::string& error) {
    if (s.kind != Source::File)
        return true;
    s.file = std::make_shared<FileInput>();
    return s.file->open(s.path, s.channel, for_sync, rate, error);
}

double sample(Source& s, long long k, long long total, double rate) {
    const double t = static_cast<double>(k) / rate;
    switch (s.kind) {
    case Source::None:
        return 0.0;
    case Source::Constant:
        return s.a;
    case Source::Line:
        // Dividing by total - 1 puts the last sample exactly on the end value: 100:200 over 5
        // samples gives 100, 125, 150, 175, 200. A render of one sample would divide by 0, so it
        // gets the start value.
        return total <= 1
                   ? s.a
                   : s.a + (s.b - s.a) * static_cast<double>(k) / static_cast<double>(total - 1);
    case Source::SineLfo:
        // Starts halfway between the two limits and rises.
        return s.a + (s.b - s.a) * 0.5 * (1.0 + std::sin(kTwoPi * s.rate * t));
    case Source::TriangleLfo: {
        const double phase = s.rate * t - std::floor(s.rate * t);
        // Rises from 0 to 1 in the first half cycle and falls back in the second: phases 0.25 and
        // 0.75 both give 0.5.
        const double up = phase < 0.5 ? 2.0 * phase : 2.0 - 2.0 * phase;
        return s.a + (s.b - s.a) * up;
    }
    case Source::Master: {
        const bool pulse = s.master_phase >= 1.0;
        // Subtracting 1 instead of clearing keeps the remainder, so the average rate is right. At
        // 400 Hz and a sample rate of 1000 the pulses fall on samples 0, 3 and 5.
        if (pulse)
            s.master_phase -= 1.0;
        s.master_phase += s.rate / rate;
        return pulse ? 1.0 : 0.0;
    }
    case Source::File:
        return s.file->next();
    }
    return 0.0;
}

} // namespace morvane_render
