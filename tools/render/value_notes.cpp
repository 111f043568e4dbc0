// SPDX-License-Identifier: MIT
#include "value_notes.h"

#include "argument_values.h"

#include <algorithm>
#include <cstdio>

namespace morvane_render {

namespace {

// Compares the values given for freq, clip and skew with the range the object renders, and prints
// a note for each limit that is passed. Sources and timed messages have separate entry points, but
// both get their limits from bounds_of, refuse a frequency that is never above zero, and hand a
// low and a high value to note_range. The limits and their printed names are set side by side and
// must be changed together.
struct Bounds {
    double low, high;
    std::string name; // as the notes say it: "0.0001 Hz", "0"
    std::string high_name;
};

std::string hz(double value) {
    char text[64];
    // %g drops trailing zeros, so 22050.0 reads "22050 Hz", and it still writes 0.0001 without an
    // exponent.
    std::snprintf(text, sizeof text, "%g Hz", value);
    return text;
}

void note(const std::string& text) {
    std::fprintf(stderr, "morvane-render: note: %s\n", text.c_str());
}

// Notes for one value or range [low, high] of what `what` names ("--clip 2", "--at 1s:clip=2").
// `constant`: a single value ("is"), else a range ("goes").
void note_range(double low, double high, bool constant, const std::string& what,
                const std::string& quantity, const Bounds& b) {
    const std::string verb = constant ? " is" : " goes";
    // Both tests are strict and independent: a value on a limit gives no note, a skew line from -2
    // to 2 gives two.
    if (low < b.low)
        note(what + verb + " below " + b.name + ", the lowest " + quantity +
             " the object renders: rendered as " + b.name + (constant ? "" : " there"));
    if (high > b.high)
        note(what + verb + " above " + b.high_name + ", the highest " + quantity +
             " the object renders: rendered as " + b.high_name + (constant ? "" : " there"));
}

// The bounds of the inlet an option or message key names; false for an unbounded one.
bool bounds_of(const std::string& key, double rate, Bounds& b, std::string& quantity) {
    if (key == "freq") {
        b = {kLowestFrequency, rate / 2, hz(kLowestFrequency), hz(rate / 2) + " (half the rate)"};
        quantity = "frequency";
        return true;
    }
    if (key == "clip") {
        b = {0.0, 1.0, "0", "1"};
        quantity = "clip";
        return true;
    }
    if (key == "skew") {
        b = {-1.0, 1.0, "-1", "1"};
        quantity = "skew";
        return true;
    }
    return false;
}

void refuse_still_frequency(const std::string& what, const std::string& text) {
    bad("bad " + what + " \"" + text +
        "\": a frequency must be above 0 Hz; the object would render " + hz(kLowestFrequency) +
        ", a cycle of hours: the output would stand still");
}

} // namespace

void note_bounded_source(const Source& source, const std::string& option, const std::string& text,
                         double rate) {
    Bounds b;
    std::string quantity;
    // Dropping the two dashes turns "--clip" into the key "clip"; an option without limits ends
    // here.
    if (!bounds_of(option.substr(2), rate, b, quantity))
        return;
    bool constant = false;
    switch (source.kind) {
    case Source::Constant:
        constant = true;
        break;
    case Source::Line:
    case Source::SineLfo:
    case Source::TriangleLfo:
        break;
    default:
        return; // files and no source: nothing known ahead
    }
    // The ends may come in either order: 880 and 220 give a range from 220 to 880.
    const double low = std::min(source.a, source.b), high = std::max(source.a, source.b);
    const double lowest = constant ? source.a : low, highest = constant ? source.a : high;
    // Only the top of the range counts: a line from 0 to 440 passes and gets a note, a constant 0
    // is refused. The negated test also catches NaN.
    if (quantity == "frequency" && !(highest > 0))
        refuse_still_frequency("value for " + option, text);
    note_range(lowest, highest, constant, option + " " + text, quantity, b);
}

void note_bounded_messages(const std::vector<Event>& events, double rate) {
    for (const Event& e : events) {
        if (e.bang)
            continue;
        // Reverses the inlet numbers parse_event assigns (0, 2 and 3), so the two must agree.
        const std::string key = e.inlet == 0 ? "freq" : e.inlet == 2 ? "clip" : "skew";
        Bounds b;
        std::string quantity;
        if (!bounds_of(key, rate, b, quantity))
            continue;
        if (quantity == "frequency" && !(e.value > 0))
            refuse_still_frequency("--at", e.text);
        note_range(e.value, e.value, true, "--at " + e.text, quantity, b);
    }
}

} // namespace morvane_render
