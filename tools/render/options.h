// SPDX-License-Identifier: MIT
// The command line, read into the settings of one run. Values are checked as far as they can be
// without the sample rate and the duration; the rest is checked where they are known.
#pragma once

#include <string>
#include <vector>

namespace morvane_render {

struct Options {
    // Output
    std::string output;           // a path, or "-" for standard output
    bool no_clobber = false;      // never replace a file
    std::string format = "float"; // float, pcm16 or pcm24
    bool format_given = false;    // -f was given (FLAC, Ogg and MP3 refuse some or all)
    bool sync_out = false;        // the sync outlet as a second channel
    // The render
    std::string duration = "2s"; // as given: read at the rate
    double rate = 44100.0;       // Hz, a whole number, 1000..768000
    long vector = 64;            // samples, 1..65536
    bool has_arg = false;        // a creation argument was given
    long long arg = 0;           // 0 or 4..100
    // The inlets' sources and the timed messages, as given
    std::string freq = "440", fm, clip, skew, sync;
    std::vector<std::string> events;
    // The program
    std::string plugin; // the plug-in file
    bool quiet = false, describe = false, help = false, version = false;
};

// A UsageError (exit 2) for an unknown option, a missing or bad value, or no output.
Options parse_options(int argc, char** argv);

} // namespace morvane_render
