// SPDX-License-Identifier: MIT
// Values the object bounds, said before the render: a note on standard error for each value
// rendered as something else (a frequency below 0.0001 Hz or above half the sample rate, a
// clip outside 0..1, a skew outside -1..1), and a refusal (exit 2) for a frequency that is never
// above 0 Hz, which renders no oscillator at all: the output stands still. Values from files are
// not known ahead and not checked.
#pragma once

#include "input_signals.h"
#include "timed_messages.h"

#include <string>
#include <vector>

namespace morvane_render {

// The lowest frequency the object renders, in Hz; anything lower is rendered at it.
constexpr double kLowestFrequency = 0.0001;

// `option` and `text`: the inlet's option and its value as given (for --freq, --clip, --skew;
// other inlets are not bounded by the object).
void note_bounded_source(const Source& source, const std::string& option, const std::string& text,
                         double rate);

void note_bounded_messages(const std::vector<Event>& events, double rate);

} // namespace morvane_render
