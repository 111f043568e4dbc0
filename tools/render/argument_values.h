// SPDX-License-Identifier: MIT
// The values the command line gives: numbers, times, durations and rates, read strictly (the
// whole text, finite), with the refusal every bad one gets.
#pragma once

#include <string>
#include <vector>

namespace morvane_render {

// A bad argument: the program prints the message and exits with 2.
struct UsageError {
    std::string message;
};

[[noreturn]] void bad(const std::string& message);

// A finite number, the whole text. A value too small for a normal double (1e-308) is taken as
// strtod rounds it; one too large for any double is refused.
bool parse_number(const std::string& text, double& value);

// parse_number, or a UsageError naming `what`.
double number(const std::string& text, const std::string& what);

// TIME in samples at `rate`: seconds (2.5 or 2.5s), milliseconds (250ms) or samples (1000smp),
// not negative.
double parse_time(const std::string& text, double rate, const std::string& what);

// A duration in samples: TIME, or minutes and seconds as M:SS or M:SS.s.
double parse_duration(const std::string& text, double rate);

// A positive rate in Hz, with or without its unit (0.5 or 0.5Hz).
double parse_hz(const std::string& text, const std::string& what);

bool ends_with(const std::string& s, const std::string& suffix);

// The parts between each `separator`, empty ones included.
std::vector<std::string> split(const std::string& text, char separator);

} // namespace morvane_render
