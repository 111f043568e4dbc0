// SPDX-License-Identifier: MIT
// The loop that drives the object: per vector, the messages due, the inlets' signals, the
// perform routine, and its audio (and sync) written to the output, with a progress bar.
#pragma once

#include "input_signals.h"
#include "output_file.h"
#include "timed_messages.h"

#include "standin_host.h"

#include <array>
#include <string>
#include <vector>

namespace morvane_render {

struct LoopSettings {
    long long total;         // samples to render
    long vector;             // samples per perform call, the last one shorter
    double rate;             // Hz
    int channels;            // 1, or 2 with the sync outlet
    bool progress;           // draw a progress bar on standard error
    std::string output_name; // for messages
};

// What the loop measured of the audio.
struct LoopTotals {
    double peak = 0.0;    // largest |sample|
    long long cycles = 0; // pulses of the sync outlet
};

// Runs `object` (its "dsp64" done, its constants sent) over the whole render. Messages due
// before a vector's end take effect at its start. False, with the reason printed, when an input
// file fails, the object has no perform routine or the output cannot be written.
bool drive_object(standin::Instance& object, std::array<Source, 5>& sources,
                  const std::vector<Event>& events, Output& output, const LoopSettings& settings,
                  LoopTotals& totals);

} // namespace morvane_render
