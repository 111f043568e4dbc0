// SPDX-License-Identifier: MIT
#include "timed_messages.h"

#include "argument_values.h"

#include <algorithm>

namespace morvane_render {

// Turns the --at texts into events in the order they are to be sent. Each text is split at its
// first colon into a time, converted with the sample rate, and a message, which becomes either a
// bang or an inlet number with a value. Each event is checked against the render's length as soon
// as it is parsed, and the list is then sorted through an array of indices.
Event parse_event(const std::string& text, double rate) {
    const auto colon = text.find(':');
    if (colon == std::string::npos)
        bad("bad --at \"" + text +
            "\": expected TIME:freq=HZ, TIME:clip=VALUE, TIME:skew=VALUE "
            "or TIME:bang");
    Event e{parse_time(text.substr(0, colon), rate, "time in --at"), 0, false, 0.0, text};
    const std::string what = text.substr(colon + 1);
    if (what == "bang") {
        e.bang = true;
        e.inlet = 4;
        return e;
    }
    const auto equals = what.find('=');
    // Without an equals sign this takes the whole message, which the next test refuses.
    const std::string key = what.substr(0, equals);
    if (equals == std::string::npos || (key != "freq" && key != "clip" && key != "skew"))
        bad("bad --at \"" + text +
            "\": the message must be freq=HZ, clip=VALUE, skew=VALUE or bang");
    // The check above leaves three keys, so the last branch means skew; a new key needs its own
    // branch here.
    e.inlet = key == "freq" ? 0 : key == "clip" ? 2 : 3;
    std::string value = what.substr(equals + 1);
    if (key == "freq" && ends_with(value, "Hz")) // a frequency may carry its unit
        value = value.substr(0, value.size() - 2);
    e.value = number(value, "value in --at \"" + text + "\"");
    return e;
}

std::vector<Event> timed_messages(const std::vector<std::string>& texts, double rate,
                                  long long total, const std::string& duration) {
    std::vector<Event> events;
    for (const std::string& text : texts) {
        events.push_back(parse_event(text, rate));
        // With a total of 88200 samples the last index is 88199, so a time of exactly 88200 is
        // refused too.
        if (events.back().at >= static_cast<double>(total))
            bad("the message --at \"" + text + "\" comes at or after the end of the render (" +
                duration + "): it would never be sent");
    }
    // By time, and by the order given among messages at the same time. (std::sort on the
    // indices: libstdc++ 12's stable_sort uses a buffer function clang reports as deprecated.)
    std::vector<std::size_t> order(events.size());
    for (std::size_t k = 0; k < order.size(); ++k)
        order[k] = k;
    // Times 500, 0, 500 give the order 1, 0, 2: the index breaks the tie.
    std::sort(order.begin(), order.end(), [&](std::size_t x, std::size_t y) {
        return events[x].at < events[y].at || (events[x].at == events[y].at && x < y);
    });
    std::vector<Event> in_order;
    in_order.reserve(events.size());
    for (std::size_t k : order)
        in_order.push_back(events[k]);
    events.swap(in_order);
    return events;
}

} // namespace morvane_render
