// SPDX-License-Identifier: MIT
#include "argument_values.h"

#include <cctype>
#include <cmath>
#include <cstdlib>

namespace morvane_render {

// Turns command-line text into numbers, sample counts, rates and lists, refusing malformed text by
// throwing UsageError from one place. The time, duration and rate readers strip their unit or
// split at the colon, then pass the bare digits to the same strict number parser. That parser only
// reports failure, so each caller words its own message. Times come back as fractional sample
// counts, not rounded.
void bad(const std::string& message) {
    throw UsageError{message};
}

bool parse_number(const std::string& text, double& value) {
    if (text.empty())
        return false;
    char* end = nullptr;
    value = std::strtod(text.c_str(), &end);
    // strtod stops at the first character it can't use, so text such as "12x" leaves end short of
    // the terminator and is refused. It also accepts "nan" and "inf", which isfinite turns away.
    return *end == '\0' && std::isfinite(value);
}

double number(const std::string& text, const std::string& what) {
    double value;
    if (!parse_number(text, value))
        bad("bad " + what + " \"" + text + "\": not a finite number");
    return value;
}

bool ends_with(const std::string& s, const std::string& suffix) {
    return s.size() >= suffix.size() &&
           s.compare(s.size() - suffix.size(), suffix.size(), suffix) == 0;
}

double parse_duration(const std::string& text, double rate) {
    const auto colon = text.find(':');
    if (colon == std::string::npos)
        return parse_time(text, rate, "duration");
    const std::string minutes = text.substr(0, colon), seconds = text.substr(colon + 1);
    double m, sec;
    // Exactly two digits, then the end or a point: "1:5" and "1:055" are refused.
    const bool two_digits = seconds.size() >= 2 &&
                            std::isdigit(static_cast<unsigned char>(seconds[0])) &&
                            std::isdigit(static_cast<unsigned char>(seconds[1])) &&
                            (seconds.size() == 2 || seconds[2] == '.');
    // strtod would accept a sign or an exponent, so minutes must be digits only. They have no
    // upper limit: 90:00 is valid.
    if (minutes.empty() || minutes.find_first_not_of("0123456789") != std::string::npos ||
        !two_digits || !parse_number(minutes, m) || !parse_number(seconds, sec) || sec >= 60)
        bad("bad duration \"" + text + "\": expected M:SS or M:SS.s, such as 1:30 or 0:02.5");
    return (m * 60 + sec) * rate;
}

double parse_time(const std::string& text, double rate, const std::string& what) {
    double value;
    std::string digits = text;
    double scale = rate;
    // "ms" must be tried before "s", which it also ends with; otherwise "250ms" would leave "250m"
    // and be refused. At 48000 Hz, 250ms gives 250 * 48 = 12000 samples.
    if (ends_with(text, "smp")) {
        digits = text.substr(0, text.size() - 3);
        scale = 1.0;
    } else if (ends_with(text, "ms")) {
        digits = text.substr(0, text.size() - 2);
        scale = rate / 1000.0;
    } else if (ends_with(text, "s")) {
        digits = text.substr(0, text.size() - 1);
    }
    if (!parse_number(digits, value) || value < 0)
        bad("bad " + what + " \"" + text +
            "\": expected seconds (2.5s), milliseconds (250ms) "
            "or samples (1000smp), not negative");
    return value * scale;
}

double parse_hz(const std::string& text, const std::string& what) {
    std::string digits = ends_with(text, "Hz") ? text.substr(0, text.size() - 2) : text;
    double value;
    if (!parse_number(digits, value) || value <= 0)
        bad("bad " + what + " \"" + text + "\": expected a positive rate such as 0.5Hz");
    return value;
}

std::vector<std::string> split(const std::string& text, char separator) {
    std::vector<std::string> parts;
    std::string::size_type start = 0;
    while (true) {
        const auto at = text.find(separator, start);
        parts.push_back(
            text.substr(start, at == std::string::npos ? std::string::npos : at - start));
        // The last part is pushed before this test, so empty text gives one empty part and "a,"
        // gives "a" and an empty one.
        if (at == std::string::npos)
            return parts;
        start = at + 1;
    }
}

} // namespace morvane_render
