// SPDX-License-Identifier: MIT
#include "render_loop.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace morvane_render {

namespace {

constexpr int kBarWidth = 40; // characters of the progress bar

void draw_progress(int percent) {
    // percent must lie in 0..100, or the count of spaces would go negative and turn into a huge
    // size. 50 fills 20 of the 40 places; the carriage return redraws over the same line.
    const int filled = percent * kBarWidth / 100;
    std::fprintf(stderr, "\r[%s%s] %3d%%",
                 std::string(static_cast<std::size_t>(filled), '#').c_str(),
                 std::string(static_cast<std::size_t>(kBarWidth - filled), ' ').c_str(), percent);
}

} // namespace

bool drive_object(standin::Instance& object, std::array<Source, 5>& sources,
                  const std::vector<Event>& events, Output& output, const LoopSettings& settings,
                  LoopTotals& totals) {
    const long long total = settings.total;
    const int channels = settings.channels;
    std::vector<std::vector<double>> inputs(
        5, std::vector<double>(static_cast<std::size_t>(settings.vector)));
    std::vector<double> interleaved(static_cast<std::size_t>(settings.vector * channels));
    std::vector<const double*> pointers(5, nullptr);
    std::vector<std::vector<double>> outs;
    std::size_t next_event = 0;
    int shown = -1;
    bool ok = true;
    // The last block may be short: 100 samples with a vector of 64 run as 64 and then 36.
    for (long long start = 0; start < total && ok; start += settings.vector) {
        const long n = static_cast<long>(std::min<long long>(settings.vector, total - start));
        // Messages take effect at block boundaries: with a vector of 64, one timed at sample 100
        // is sent before the block 64..127. events must be in ascending order, since the scan
        // stops at the first one that is too late.
        while (next_event < events.size() &&
               events[next_event].at < static_cast<double>(start + n)) {
            const Event& e = events[next_event++];
            if (e.bang)
                object.send_bang(e.inlet);
            else
                object.send_float(e.inlet, e.value);
        }
        for (std::size_t k = 0; k < 5; ++k) {
            // A null pointer stands for an inlet without a signal.
            pointers[k] = nullptr;
            Source& source = sources[k];
            if (!source.is_signal())
                continue;
            for (long i = 0; i < n; ++i)
                inputs[k][static_cast<std::size_t>(i)] =
                    sample(source, start + i, total, settings.rate);
            pointers[k] = inputs[k].data();
            if (source.file == nullptr)
                continue;
            // A read failure shows only after sampling. The remaining sources are still visited,
            // then the break below leaves before the block is run or written.
            if (source.file->failed()) {
                std::fprintf(stderr, "morvane-render: %s\n", source.file->error().c_str());
                ok = false;
            }
            const std::string ended = source.file->take_end_note();
            if (!ended.empty())
                std::fprintf(stderr, "morvane-render: note: %s\n", ended.c_str());
        }
        if (!ok)
            break;
        if (!object.run(pointers, outs, n)) {
            std::fprintf(stderr, "morvane-render: the object added no perform routine\n");
            ok = false;
            break;
        }
        for (long i = 0; i < n; ++i) {
            const auto at = static_cast<std::size_t>(i);
            const double a = outs[0][at];
            totals.peak = std::max(totals.peak, std::fabs(a));
            // A cycle is counted at each sample where the sync outlet is exactly 1.0, whether or
            // not that outlet is written.
            totals.cycles += outs[1][at] == 1.0;
            // With two channels, frame 3 goes to places 6 and 7, sound first.
            interleaved[at * static_cast<std::size_t>(channels)] = a;
            if (channels == 2)
                interleaved[at * 2 + 1] = outs[1][at];
        }
        std::string error;
        if (!output.write(interleaved.data(), n, error)) {
            std::fprintf(stderr, "morvane-render: cannot write %s: %s\n",
                         settings.output_name.c_str(), error.c_str());
            ok = false;
        }
        if (settings.progress) {
            // Multiplied before dividing, in long long, so nothing is lost to integer division.
            // shown starts at -1, so 0% is drawn too, and the bar is redrawn only when the number
            // changes.
            const int percent = static_cast<int>(100 * (start + n) / total);
            if (percent != shown)
                draw_progress(shown = percent);
        }
    }
    // Ends the bar's line, after a failure as well, so that later messages start on a fresh one.
    if (settings.progress)
        std::fprintf(stderr, "\n");
    return ok;
}

} // namespace morvane_render
