// morvane-render: plays the morvane~ plug-in file from the command line and writes a sound file.
//
// The plug-in is loaded and driven the way the host does it (main, creation with the argument,
// "dsp64", perform per vector, float and bang messages) through the stand-in host.
#include "standin_host.h"

#include <sndfile.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits.h>
#include <memory>
#include <string>
#include <vector>

namespace {

constexpr double kTwoPi = 6.283185307179586;

const char* const kUsage = R"(usage: morvane-render [options] -o OUTPUT.wav

Renders the morvane~ oscillator to a WAV file, through the plug-in file itself.

Output:
  -o, --output PATH       the WAV file to write (required unless --describe)
  -d, --duration TIME     length of the render (default 2s)
  -r, --rate HZ           sample rate (default 44100)
  -n, --vector N          signal vector size in samples (default 64)
  -f, --format FORMAT     float (32-bit float, default), pcm16 or pcm24 (clipped, never wrapped)
      --sync-out          write the sync outlet as a second channel
  -a, --arg N             the creation argument: shortest sweep in samples, 4..100, 0 random
                          (default: none, which means 10)

Inlets (each optional):
      --freq SOURCE       frequency in Hz (default 440)
      --fm SOURCE         FM in octaves (a signal)
      --clip SOURCE       clip 0..1 (default 0)
      --skew SOURCE       skew -1..1 (default 0)
      --sync SYNC         hard sync
  SOURCE is one of
      VALUE               a constant: a float message for freq, clip and skew, a signal for fm
      FROM:TO             a line from FROM to TO over the whole render (a signal)
      lfo:RATE:MIN:MAX    a sine LFO, e.g. lfo:0.5Hz:-1:1 (a signal)
      tri:RATE:MIN:MAX    a triangle LFO (a signal)
      file:PATH           the first channel of a sound file, sample by sample (a signal)
  SYNC is one of
      HZ                  pulses of a master oscillator at HZ, e.g. 110 or 110Hz
      file:PATH           a sound file; every sample >= 1 restarts the cycle

Messages at given times (repeatable):
      --at TIME:freq=HZ   --at TIME:clip=VALUE   --at TIME:skew=VALUE   --at TIME:bang

TIME is seconds (2.5 or 2.5s), milliseconds (250ms) or samples (1000smp).

Other:
      --plugin PATH       the plug-in file (default: externals/morvane~.so beside bin/)
      --describe          print the object's inlets, outlets and messages as JSON, and exit
  -q, --quiet             no progress bar and no summary
  -h, --help              this text

Exit status: 0 done, 1 failed (plug-in, input or output file), 2 bad arguments.
)";

struct UsageError {
    std::string message;
};

[[noreturn]] void bad(const std::string& message) {
    throw UsageError{message};
}

bool parse_number(const std::string& text, double& value) {
    if (text.empty())
        return false;
    char* end = nullptr;
    errno = 0;
    value = std::strtod(text.c_str(), &end);
    return *end == '\0' && errno == 0 && std::isfinite(value);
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

// TIME in samples.
double parse_time(const std::string& text, double rate, const std::string& what) {
    double value;
    std::string digits = text;
    double scale = rate;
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
        if (at == std::string::npos)
            return parts;
        start = at + 1;
    }
}

// What drives one inlet.
struct Source {
    enum Kind { None, Constant, Line, SineLfo, TriangleLfo, Master, File } kind = None;
    double a = 0, b = 0; // constant / from, to / min, max
    double rate = 0;     // LFO or master rate, Hz
    std::string path;
    std::vector<double> file_samples;
    double master_phase = 1.0; // cycles; the first sample is a pulse

    bool is_signal() const { return kind != None && !(kind == Constant && scalar_inlet); }
    bool scalar_inlet = false; // freq, clip and skew take a constant as a float message
};

Source parse_source(const std::string& text, const std::string& option, bool scalar_inlet) {
    Source s;
    s.scalar_inlet = scalar_inlet;
    const std::string what = "value for " + option;
    if (text.rfind("file:", 0) == 0) {
        s.kind = Source::File;
        s.path = text.substr(5);
        if (s.path.empty())
            bad("bad " + what + " \"" + text + "\": file: needs a path");
        return s;
    }
    if (text.rfind("lfo:", 0) == 0 || text.rfind("tri:", 0) == 0) {
        const auto parts = split(text, ':');
        if (parts.size() != 4)
            bad("bad " + what + " \"" + text + "\": expected " + parts[0] + ":RATE:MIN:MAX");
        s.kind = parts[0] == "lfo" ? Source::SineLfo : Source::TriangleLfo;
        s.rate = parse_hz(parts[1], "LFO rate in " + option);
        s.a = number(parts[2], "LFO minimum in " + option);
        s.b = number(parts[3], "LFO maximum in " + option);
        return s;
    }
    const auto parts = split(text, ':');
    if (parts.size() == 2) {
        s.kind = Source::Line;
        s.a = number(parts[0], "line start in " + option);
        s.b = number(parts[1], "line end in " + option);
        return s;
    }
    if (parts.size() != 1)
        bad("bad " + what + " \"" + text +
            "\": expected VALUE, FROM:TO, lfo:RATE:MIN:MAX, "
            "tri:RATE:MIN:MAX or file:PATH");
    s.kind = Source::Constant;
    s.a = number(text, what);
    return s;
}

Source parse_sync(const std::string& text) {
    if (text.rfind("file:", 0) == 0)
        return parse_source(text, "--sync", false);
    Source s;
    s.kind = Source::Master;
    s.rate = parse_hz(text, "master frequency for --sync");
    return s;
}

bool load_file(Source& s, double rate, std::string& error) {
    if (s.kind != Source::File)
        return true;
    SF_INFO info{};
    SNDFILE* file = sf_open(s.path.c_str(), SFM_READ, &info);
    if (file == nullptr) {
        error = "cannot read " + s.path + ": " + sf_strerror(nullptr);
        return false;
    }
    std::vector<double> frames(static_cast<std::size_t>(info.frames * info.channels));
    sf_readf_double(file, frames.data(), info.frames);
    sf_close(file);
    for (sf_count_t k = 0; k < info.frames; ++k)
        s.file_samples.push_back(frames[static_cast<std::size_t>(k * info.channels)]);
    if (static_cast<double>(info.samplerate) != rate)
        std::fprintf(stderr,
                     "morvane-render: note: %s is at %d Hz, read sample by sample at %g Hz\n",
                     s.path.c_str(), info.samplerate, rate);
    return true;
}

// The value of a signal source at sample k of a render of `total` samples.
double sample(Source& s, long long k, long long total, double rate) {
    const double t = static_cast<double>(k) / rate;
    switch (s.kind) {
    case Source::None:
        return 0.0;
    case Source::Constant:
        return s.a;
    case Source::Line:
        return total <= 1
                   ? s.a
                   : s.a + (s.b - s.a) * static_cast<double>(k) / static_cast<double>(total - 1);
    case Source::SineLfo:
        return s.a + (s.b - s.a) * 0.5 * (1.0 + std::sin(kTwoPi * s.rate * t));
    case Source::TriangleLfo: {
        const double phase = s.rate * t - std::floor(s.rate * t);
        const double up = phase < 0.5 ? 2.0 * phase : 2.0 - 2.0 * phase;
        return s.a + (s.b - s.a) * up;
    }
    case Source::Master: {
        const bool pulse = s.master_phase >= 1.0;
        if (pulse)
            s.master_phase -= 1.0;
        s.master_phase += s.rate / rate;
        return pulse ? 1.0 : 0.0;
    }
    case Source::File:
        return static_cast<std::size_t>(k) < s.file_samples.size()
                   ? s.file_samples[static_cast<std::size_t>(k)]
                   : 0.0;
    }
    return 0.0;
}

struct Event {
    double at; // samples
    long inlet;
    bool bang;
    double value;
};

Event parse_event(const std::string& text, double rate) {
    const auto colon = text.find(':');
    if (colon == std::string::npos)
        bad("bad --at \"" + text +
            "\": expected TIME:freq=HZ, TIME:clip=VALUE, TIME:skew=VALUE "
            "or TIME:bang");
    Event e{parse_time(text.substr(0, colon), rate, "time in --at"), 0, false, 0.0};
    const std::string what = text.substr(colon + 1);
    if (what == "bang") {
        e.bang = true;
        e.inlet = 4;
        return e;
    }
    const auto equals = what.find('=');
    const std::string key = what.substr(0, equals);
    if (equals == std::string::npos || (key != "freq" && key != "clip" && key != "skew"))
        bad("bad --at \"" + text +
            "\": the message must be freq=HZ, clip=VALUE, skew=VALUE or bang");
    e.inlet = key == "freq" ? 0 : key == "clip" ? 2 : 3;
    e.value = number(what.substr(equals + 1), "value in --at \"" + text + "\"");
    return e;
}

std::string json_string(const std::string& s) {
    std::string out = "\"";
    for (char c : s) {
        if (c == '"' || c == '\\')
            out += '\\';
        out += c;
    }
    return out + "\"";
}

std::string default_plugin_path() {
    char buffer[PATH_MAX];
    const ssize_t length = readlink("/proc/self/exe", buffer, sizeof buffer - 1);
    if (length <= 0)
        return "morvane~.so";
    buffer[length] = '\0';
    std::string exe(buffer);
    std::string dir = exe.substr(0, exe.rfind('/'));
    std::string parent = dir.substr(0, dir.rfind('/'));
    return parent + "/externals/morvane~.so";
}

struct Options {
    std::string output, plugin = default_plugin_path(), format = "float";
    std::string duration = "2s";
    double rate = 44100.0;
    long vector = 64;
    bool sync_out = false, quiet = false, describe = false, help = false;
    bool has_arg = false;
    long long arg = 0;
    std::string freq = "440", fm, clip, skew, sync;
    std::vector<std::string> events;
};

Options parse_options(int argc, char** argv) {
    Options o;
    auto value = [&](int& i, const std::string& name) -> std::string {
        if (i + 1 >= argc)
            bad("option " + name + " needs a value");
        return argv[++i];
    };
    for (int i = 1; i < argc; ++i) {
        std::string arg = argv[i];
        std::string inline_value;
        bool has_inline = false;
        if (arg.rfind("--", 0) == 0 && arg.find('=') != std::string::npos) {
            inline_value = arg.substr(arg.find('=') + 1);
            arg = arg.substr(0, arg.find('='));
            has_inline = true;
        }
        auto take = [&](const std::string& name) {
            return has_inline ? inline_value : value(i, name);
        };
        if (arg == "-o" || arg == "--output")
            o.output = take(arg);
        else if (arg == "-d" || arg == "--duration")
            o.duration = take(arg);
        else if (arg == "-r" || arg == "--rate") {
            const std::string text = take(arg);
            o.rate = number(text, "sample rate");
            if (o.rate < 1000 || o.rate > 768000)
                bad("bad sample rate \"" + text + "\": expected 1000 to 768000");
        } else if (arg == "-n" || arg == "--vector") {
            const std::string text = take(arg);
            const double n = number(text, "vector size");
            if (n != std::floor(n) || n < 1 || n > 65536)
                bad("bad vector size \"" + text + "\": expected a whole number from 1 to 65536");
            o.vector = static_cast<long>(n);
        } else if (arg == "-f" || arg == "--format") {
            o.format = take(arg);
            if (o.format != "float" && o.format != "pcm16" && o.format != "pcm24")
                bad("bad format \"" + o.format + "\": expected float, pcm16 or pcm24");
        } else if (arg == "-a" || arg == "--arg") {
            const std::string text = take(arg);
            char* end = nullptr;
            errno = 0;
            o.arg = std::strtoll(text.c_str(), &end, 10);
            if (text.empty() || *end != '\0' || errno != 0)
                bad("bad creation argument \"" + text +
                    "\": expected a whole number (4 to 100, or 0)");
            o.has_arg = true;
        } else if (arg == "--freq")
            o.freq = take(arg);
        else if (arg == "--fm")
            o.fm = take(arg);
        else if (arg == "--clip")
            o.clip = take(arg);
        else if (arg == "--skew")
            o.skew = take(arg);
        else if (arg == "--sync")
            o.sync = take(arg);
        else if (arg == "--at")
            o.events.push_back(take(arg));
        else if (arg == "--plugin")
            o.plugin = take(arg);
        else if (arg == "--sync-out" && !has_inline)
            o.sync_out = true;
        else if ((arg == "-q" || arg == "--quiet") && !has_inline)
            o.quiet = true;
        else if (arg == "--describe" && !has_inline)
            o.describe = true;
        else if ((arg == "-h" || arg == "--help") && !has_inline)
            o.help = true;
        else
            bad("unknown option \"" + std::string(argv[i]) + "\" (see --help)");
    }
    if (!o.help && !o.describe && o.output.empty())
        bad("no output file: give -o OUTPUT.wav");
    return o;
}

int describe(const Options& o) {
    std::string error;
    auto plugin = standin::Plugin::load(o.plugin, error);
    if (plugin == nullptr) {
        std::fprintf(stderr, "morvane-render: cannot load the plug-in: %s\n", error.c_str());
        return 1;
    }
    auto object = standin::Host::create("morvane~");
    std::printf("{\n  \"class\": \"morvane~\",\n  \"inlets\": [");
    for (int k = 0; k < object->inlet_count(); ++k) {
        std::string text;
        object->assist(1, k, text);
        std::printf("%s%s", k ? ", " : "", json_string(text).c_str());
    }
    std::printf("],\n  \"outlets\": [");
    for (int k = 0; k < object->outlet_count(); ++k) {
        std::string text;
        object->assist(2, k, text);
        std::printf("%s%s", k ? ", " : "", json_string(text).c_str());
    }
    std::printf("],\n  \"messages\": [");
    bool first = true;
    for (const std::string& entry : standin::Host::class_methods("morvane~")) {
        std::printf("%s%s", first ? "" : ", ",
                    json_string(entry.substr(0, entry.find(' '))).c_str());
        first = false;
    }
    std::printf("]\n}\n");
    return 0;
}

int render(const Options& o) {
    const double total_samples = parse_time(o.duration, o.rate, "duration");
    if (total_samples < 1 || total_samples > o.rate * 3600 * 24)
        bad("bad duration \"" + o.duration + "\": expected at least one sample and at most a day");
    const long long total = static_cast<long long>(std::llround(total_samples));

    Source sources[5] = {parse_source(o.freq, "--freq", true),
                         o.fm.empty() ? Source{} : parse_source(o.fm, "--fm", false),
                         o.clip.empty() ? Source{} : parse_source(o.clip, "--clip", true),
                         o.skew.empty() ? Source{} : parse_source(o.skew, "--skew", true),
                         o.sync.empty() ? Source{} : parse_sync(o.sync)};
    std::vector<Event> events;
    for (const std::string& text : o.events)
        events.push_back(parse_event(text, o.rate));

    std::string error;
    for (Source& s : sources)
        if (!load_file(s, o.rate, error)) {
            std::fprintf(stderr, "morvane-render: %s\n", error.c_str());
            return 1;
        }

    auto plugin = standin::Plugin::load(o.plugin, error);
    if (plugin == nullptr) {
        std::fprintf(stderr, "morvane-render: cannot load the plug-in %s: %s\n", o.plugin.c_str(),
                     error.c_str());
        return 1;
    }
    standin::Host::set_sample_rate(o.rate);
    auto object =
        standin::Host::create(o.has_arg ? "morvane~ " + std::to_string(o.arg) : "morvane~");
    if (object == nullptr) {
        std::fprintf(stderr, "morvane-render: the plug-in did not create a morvane~ object\n");
        return 1;
    }
    for (const std::string& line : standin::Host::console())
        std::fprintf(stderr, "morvane~: %s\n", line.c_str());

    // The output goes to a temporary file beside the final one, renamed when complete.
    const int channels = o.sync_out ? 2 : 1;
    SF_INFO info{};
    info.samplerate = static_cast<int>(std::lround(o.rate));
    info.channels = channels;
    info.format = SF_FORMAT_WAV | (o.format == "pcm16"   ? SF_FORMAT_PCM_16
                                   : o.format == "pcm24" ? SF_FORMAT_PCM_24
                                                         : SF_FORMAT_FLOAT);
    const std::string partial = o.output + ".partial-" + std::to_string(getpid());
    SNDFILE* file = sf_open(partial.c_str(), SFM_WRITE, &info);
    if (file == nullptr) {
        std::fprintf(stderr, "morvane-render: cannot write %s: %s\n", o.output.c_str(),
                     sf_strerror(nullptr));
        return 1;
    }
    sf_command(file, SFC_SET_CLIPPING, nullptr, SF_TRUE);

    for (int k = 0; k < 5; ++k)
        object->connect(k, sources[k].is_signal());
    object->dsp(o.rate, o.vector);
    for (int k : {0, 2, 3})
        if (sources[k].kind == Source::Constant)
            object->send_float(k, sources[k].a);

    const bool progress =
        !o.quiet && isatty(STDERR_FILENO) && total > static_cast<long long>(o.rate);
    std::vector<std::vector<double>> inputs(
        5, std::vector<double>(static_cast<std::size_t>(o.vector)));
    std::vector<double> interleaved(static_cast<std::size_t>(o.vector * channels));
    double peak = 0.0;
    long long cycles = 0;
    std::size_t next_event = 0;
    std::sort(events.begin(), events.end(),
              [](const Event& x, const Event& y) { return x.at < y.at; });
    int shown = -1;
    bool ok = true;
    for (long long start = 0; start < total && ok; start += o.vector) {
        const long n = static_cast<long>(std::min<long long>(o.vector, total - start));
        // Messages due before this vector's end take effect at its start.
        while (next_event < events.size() &&
               events[next_event].at < static_cast<double>(start + n)) {
            const Event& e = events[next_event++];
            if (e.bang)
                object->send_bang(e.inlet);
            else
                object->send_float(e.inlet, e.value);
        }
        std::vector<const double*> pointers(5, nullptr);
        for (int k = 0; k < 5; ++k) {
            if (!sources[k].is_signal())
                continue;
            for (long i = 0; i < n; ++i)
                inputs[static_cast<std::size_t>(k)][static_cast<std::size_t>(i)] =
                    sample(sources[k], start + i, total, o.rate);
            pointers[static_cast<std::size_t>(k)] = inputs[static_cast<std::size_t>(k)].data();
        }
        std::vector<std::vector<double>> outs;
        if (!object->run(pointers, outs, n)) {
            std::fprintf(stderr, "morvane-render: the object added no perform routine\n");
            ok = false;
            break;
        }
        for (long i = 0; i < n; ++i) {
            const double a = outs[0][static_cast<std::size_t>(i)];
            peak = std::max(peak, std::fabs(a));
            cycles += outs[1][static_cast<std::size_t>(i)] == 1.0;
            interleaved[static_cast<std::size_t>(i * channels)] = a;
            if (channels == 2)
                interleaved[static_cast<std::size_t>(i * channels + 1)] =
                    outs[1][static_cast<std::size_t>(i)];
        }
        if (sf_writef_double(file, interleaved.data(), n) != n) {
            std::fprintf(stderr, "morvane-render: cannot write %s: %s\n", o.output.c_str(),
                         sf_strerror(file));
            ok = false;
        }
        if (progress) {
            const int percent = static_cast<int>(100 * (start + n) / total);
            if (percent != shown) {
                shown = percent;
                const int filled = percent * 40 / 100;
                std::fprintf(stderr, "\r[%s%s] %3d%%",
                             std::string(static_cast<std::size_t>(filled), '#').c_str(),
                             std::string(static_cast<std::size_t>(40 - filled), ' ').c_str(),
                             percent);
            }
        }
    }
    if (progress)
        std::fprintf(stderr, "\n");
    if (sf_close(file) != 0)
        ok = false;
    if (!ok || std::rename(partial.c_str(), o.output.c_str()) != 0) {
        if (ok)
            std::fprintf(stderr, "morvane-render: cannot write %s: %s\n", o.output.c_str(),
                         std::strerror(errno));
        std::remove(partial.c_str());
        return 1;
    }
    if (!o.quiet) {
        const double db = peak > 0 ? 20.0 * std::log10(peak) : -INFINITY;
        std::printf("%s: %.3f s at %g Hz, peak %.3f (%.1f dBFS), %lld cycles\n", o.output.c_str(),
                    static_cast<double>(total) / o.rate, o.rate, peak, db, cycles);
    }
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    try {
        const Options o = parse_options(argc, argv);
        if (o.help) {
            std::fputs(kUsage, stdout);
            return 0;
        }
        if (o.describe)
            return describe(o);
        return render(o);
    } catch (const UsageError& e) {
        std::fprintf(stderr, "morvane-render: %s\n", e.message.c_str());
        return 2;
    }
}
