// SPDX-License-Identifier: MIT
// The messages of --at: a float to freq, clip or skew, or a bang, at a time in the render.
#pragma once

#include <string>
#include <vector>

namespace morvane_render {

struct Event {
    double at; // samples
    long inlet;
    bool bang;
    double value;
    std::string text; // as given, for notes and errors
};

// TIME:freq=HZ, TIME:clip=VALUE, TIME:skew=VALUE or TIME:bang.
Event parse_event(const std::string& text, double rate);

// Every --at, by time and, at the same time, in the order given. Each must come before the end
// of a render of `total` samples (`duration` as given), or it would never be sent.
std::vector<Event> timed_messages(const std::vector<std::string>& texts, double rate,
                                  long long total, const std::string& duration);

} // namespace morvane_render
