// SPDX-License-Identifier: MIT
#include "render.h"

#include "argument_values.h"
#include "input_signals.h"
#include "output_file.h"
#include "output_format.h"
#include "render_loop.h"
#include "standin_host.h"
#include "stop_signals.h"
#include "timed_messages.h"
#include "value_notes.h"

#include <unistd.h>

#include <array>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <initializer_list>

namespace morvane_render {

namespace {

void say(const std::string& error) {
    std::fprintf(stderr, "morvane-render: %s\n", error.c_str());
}

} // namespace

int render(const Options& o) {
    const double total_samples = parse_duration(o.duration, o.rate);
    // The upper bound is 86400 seconds of samples: 3,810,240,000 at 44100 Hz, more than 32 bits
    // hold, hence long long for sample counts.
    if (total_samples < 1 || total_samples > o.rate * 3600 * 24)
        bad("bad duration \"" + o.duration + "\": expected at least one sample and at most a day");
    const long long total = static_cast<long long>(std::llround(total_samples));

    // The position in the array is the inlet number used by the loops below: 0 freq, 1 fm, 2 clip,
    // 3 skew, 4 sync. An option not given leaves a default Source.
    std::array<Source, 5> sources = {
        parse_source(o.freq, "--freq", true),
        o.fm.empty() ? Source{} : parse_source(o.fm, "--fm", false),
        o.clip.empty() ? Source{} : parse_source(o.clip, "--clip", true),
        o.skew.empty() ? Source{} : parse_source(o.skew, "--skew", true),
        o.sync.empty() ? Source{} : parse_sync(o.sync)};
    const std::vector<Event> events = timed_messages(o.events, o.rate, total, o.duration);
    const int channels = o.sync_out ? 2 : 1;
    // The format is settled before any input, plug-in or output is opened, so a bad extension
    // costs nothing and leaves no file.
    const SF_INFO planned = output_info(o, total, channels);
    // An early refusal that spares the user a long render. It cannot rule out a file made later,
    // so commit() checks again at the rename.
    if (o.no_clobber) {
        const std::string existing = file_replaced_by(o.output);
        if (!existing.empty())
            bad("not replacing " + o.output +
                (existing != o.output ? " (" + existing + ")" : std::string()) +
                ": it exists, and --no-clobber keeps it");
    }
    note_bounded_source(sources[0], "--freq", o.freq, o.rate);
    note_bounded_source(sources[2], "--clip", o.clip, o.rate);
    note_bounded_source(sources[3], "--skew", o.skew, o.rate);
    note_bounded_messages(events, o.rate);

    std::string error;
    // k == 4 marks the sync inlet's source.
    for (std::size_t k = 0; k < sources.size(); ++k)
        if (!open_source_file(sources[k], k == 4, o.rate, error)) {
            say(error);
            return 1;
        }

    auto plugin = standin::Plugin::load(o.plugin, error);
    if (plugin == nullptr) {
        say("cannot load the plug-in " + o.plugin + ": " + error);
        return 1;
    }
    standin::Host::set_sample_rate(o.rate);
    auto object =
        standin::Host::create(o.has_arg ? "morvane~ " + std::to_string(o.arg) : "morvane~");
    if (object == nullptr) {
        say(o.plugin + " registers no morvane~ class");
        return 1;
    }
    for (const std::string& line : standin::Host::console())
        std::fprintf(stderr, "morvane~: %s\n", line.c_str());

    // Installed before the output is opened, so the handlers are in place by the time a temporary
    // name exists.
    install_stop_handlers();
    // "-": rendered into a file of its own (a WAV header is written last and needs a file it
    // can seek in), without a name in TMPDIR (or /tmp), then copied to standard output.
    const bool to_stdout = o.output == "-";
    // A copy, because opening takes the SF_INFO by non-const reference and libsndfile may write to
    // it.
    SF_INFO info = planned;
    Output output;
    const char* tmp = std::getenv("TMPDIR");
    const OutputTags tags{"morvane-render", o.sync_out ? FileInput::kSyncComment : ""};
    const bool opened =
        to_stdout
            ? output.open_unnamed(tmp != nullptr && *tmp != '\0' ? tmp : "/tmp", info, tags, error)
            : output.open(o.output, info, tags, o.no_clobber, error);
    if (!opened) {
        say(error);
        return 1;
    }

    // All five inlets are declared, connected or not, before dsp() is called.
    for (std::size_t k = 0; k < sources.size(); ++k)
        object->connect(static_cast<int>(k), sources[k].is_signal());
    object->dsp(o.rate, o.vector);
    // Constants for these inlets go as float messages, ahead of the loop, so a timed message at
    // sample 0 comes after them and overrides the value.
    for (std::size_t k : {std::size_t{0}, std::size_t{2}, std::size_t{3}})
        if (sources[k].kind == Source::Constant)
            object->send_float(static_cast<long>(k), sources[k].a);

    // The progress bar needs a terminal on stderr and a render longer than one second; a log file
    // gets no carriage returns.
    LoopSettings settings{total,
                          o.vector,
                          o.rate,
                          channels,
                          !o.quiet && isatty(STDERR_FILENO) &&
                              total > static_cast<long long>(o.rate),
                          o.output};
    LoopTotals totals;
    // drive_object has already printed the reason for a failure, so nothing is said here.
    if (!drive_object(*object, sources, events, output, settings, totals)) {
        output.abandon();
        return 1;
    }
    bool kept = false;
    if (!output.commit(error, kept)) {
        say(error);
        // A kept file gives 2, the same status as the early --no-clobber refusal.
        return kept ? 2 : 1;
    }
    // This waits for commit(), which completes the header. output must still be alive, as its
    // destructor closes the descriptor read here.
    if (to_stdout && !copy_to_stdout(output.read_back(), error)) {
        say(error);
        return 1;
    }
    if (!o.quiet) {
        // Silence has no logarithm and is shown as -inf; a peak of 0.5 gives -6.0 dBFS.
        const double db = totals.peak > 0 ? 20.0 * std::log10(totals.peak) : -INFINITY;
        // With the sound on stdout, the summary goes to stderr so that it does not end up in the
        // audio data.
        std::fprintf(to_stdout ? stderr : stdout,
                     "%s: %.3f s at %g Hz, peak %.3f (%.1f dBFS), %lld cycles%s\n",
                     to_stdout ? "standard output" : o.output.c_str(),
                     static_cast<double>(total) / o.rate, o.rate, totals.peak, db, totals.cycles,
                     is_rf64(info.format) ? " (RF64)" : "");
    }
    return 0;
}

} // namespace morvane_render
