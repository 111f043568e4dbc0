// SPDX-License-Identifier: MIT
// morvane-render: plays the morvane~ plug-in file from the command line and writes a sound file.
//
// The plug-in is loaded and driven the way the host does it (main, creation with the argument,
// "dsp64", perform per vector, float and bang messages) through the stand-in host.
#include "standin_host.h"

#include <fcntl.h>
#include <morvane/MorvaneVersion.h>
#include <signal.h>
#include <sndfile.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits.h>
#include <memory>
#include <string>
#include <vector>

#if defined(__has_feature)
#if __has_feature(realtime_sanitizer)
#include <sanitizer/rtsan_interface.h>
// Renders the plug-in's oscillator offline: it parses the options, opens the inputs, loads the
// plug-in, then runs the object one vector at a time and writes the result. Mistakes in the
// arguments are thrown as UsageError from wherever they are found and become exit status 2 in
// main(); other failures are printed and return 1. Inlets are known by index throughout: 0 freq, 1
// fm, 2 clip, 3 skew, 4 sync. Output goes to a temporary file that is renamed at the end, and
// unfinished_path shares its name with the signal handler so that a stopped run leaves nothing
// behind.
#define RENDER_RTSAN 1
#endif
#endif

namespace {

// Turns cycles into radians for the sine LFO.
constexpr double kTwoPi = 6.283185307179586;

// Printed as it stands by --help. The defaults it names are set in Options and the ranges are
// checked in parse_options() and render(), so a change to one of those needs a change here too.
const char* const kUsage = R"(usage: morvane-render [options] -o OUTPUT.wav

Renders the morvane~ oscillator to a WAV file, through the plug-in file itself.

Output:
  -o, --output PATH       the sound file to write (required unless --describe); its extension
                          gives the format: .wav (RF64 when too large for WAV), .flac,
                          .aiff or .aif, .ogg (Vorbis), .mp3; without one, WAV. "-" writes
                          WAV to standard output (the summary then goes to standard error)
  -d, --duration TIME     length of the render (default 2s), also M:SS or M:SS.s
  -r, --rate HZ           sample rate (default 44100)
  -n, --vector N          signal vector size in samples (default 64)
  -f, --format FORMAT     float (32-bit float, default), pcm16 or pcm24 (clipped, never wrapped);
                          FLAC holds pcm16 or pcm24 (default pcm24), .ogg and .mp3 none
      --sync-out          write the sync outlet as a second channel
  -a, --arg N             the creation argument: shortest sweep in samples, 4..100, 0 random
                          (default: none, which means 10)

Inlets (each optional):
      --freq SOURCE       frequency in Hz (default 440); values may end in Hz (220Hz)
      --fm SOURCE         FM in octaves (a signal)
      --clip SOURCE       clip 0..1 (default 0)
      --skew SOURCE       skew -1..1 (default 0)
      --sync SYNC         hard sync
  SOURCE is one of
      VALUE               a constant: a float message for freq, clip and skew, a signal for fm
      FROM:TO             a line from FROM to TO over the whole render (a signal)
      lfo:RATE:MIN:MAX    a sine LFO, e.g. lfo:0.5Hz:-1:1 (a signal)
      tri:RATE:MIN:MAX    a triangle LFO (a signal)
      file:PATH[:CH]      channel CH (default 1) of a sound file, sample by sample (a signal)
  SYNC is one of
      HZ                  pulses of a master oscillator at HZ, e.g. 110 or 110Hz
      file:PATH[:CH]      a sound file; every sample >= 1 restarts the cycle. Without CH, a
                          file made with --sync-out is read from its sync channel (2), any
                          other from channel 1

Messages at given times (repeatable; at the same time, in the order given; every one before
the end of the render):
      --at TIME:freq=HZ   --at TIME:clip=VALUE   --at TIME:skew=VALUE   --at TIME:bang

TIME is seconds (2.5 or 2.5s), milliseconds (250ms) or samples (1000smp).

Other:
      --plugin PATH       the plug-in file; a name without a slash is in the current
                          directory (default: externals/morvane~.so beside bin/ in a build
                          tree, lib/morvane/morvane~.so beside bin/ when installed)
      --describe          print the object's inlets, outlets and messages as JSON, and exit
  -q, --quiet             no progress bar and no summary
  -h, --help              this text
      --version           the version

The output is written under a short hidden temporary name in the same directory and renamed
when complete, keeping the mode (and, for root, the owner) of a file it replaces; a symbolic
link is written through to its target; a device such as /dev/null is written directly; a FIFO
is refused (a WAV header needs a file it can seek in). A render too large for a WAV file
(4 GiB) is written as RF64.

Exit status: 0 done, 1 failed (plug-in, input or output file), 2 bad arguments; stopped by
SIGINT, SIGTERM or SIGHUP, it removes the unfinished file and dies of that signal.
)";

// Carries a complete message to main(), which adds the program's name. It derives from no standard
// exception, so a handler has to name this type.
struct UsageError {
    std::string message;
};

// Marked noreturn because callers depend on it: number() would otherwise return an unset value,
// and output_format() would run off its end.
[[noreturn]] void bad(const std::string& message) {
    throw UsageError{message};
}

// A finite number, the whole text. A value too small for a normal double (1e-308) is taken as
// strtod rounds it; one too large for any double is refused.
bool parse_number(const std::string& text, double& value) {
    // strtod() reads nothing from an empty text and leaves end at its terminator, so without this
    // test "" would pass as 0.
    if (text.empty())
        return false;
    char* end = nullptr;
    value = std::strtod(text.c_str(), &end);
    // Reaching the terminator means that the whole text was a number: "12x" stops at the x and is
    // refused. isfinite() refuses "inf" and "nan", which strtod() accepts, and values that
    // overflow.
    return *end == '\0' && std::isfinite(value);
}

double number(const std::string& text, const std::string& what) {
    double value;
    if (!parse_number(text, value))
        bad("bad " + what + " \"" + text + "\": not a finite number");
    return value;
}

bool ends_with(const std::string& s, const std::string& suffix) {
    // The length is tested first, since the subtraction would wrap around for a text shorter than
    // the suffix.
    return s.size() >= suffix.size() &&
           s.compare(s.size() - suffix.size(), suffix.size(), suffix) == 0;
}

// TIME in samples.
double parse_time(const std::string& text, double rate, const std::string& what);

// A duration in samples: TIME, or minutes and seconds as M:SS or M:SS.s.
double parse_duration(const std::string& text, double rate) {
    // A colon is what tells M:SS from a plain TIME; without one, parse_time() does the work, units
    // included.
    const auto colon = text.find(':');
    if (colon == std::string::npos)
        return parse_time(text, rate, "duration");
    const std::string minutes = text.substr(0, colon), seconds = text.substr(colon + 1);
    double m, sec;
    // The seconds need exactly two digits before the end or a decimal point, so 1:5 and 1:075 are
    // refused instead of being read in a way the user may not mean.
    const bool two_digits = seconds.size() >= 2 &&
                            std::isdigit(static_cast<unsigned char>(seconds[0])) &&
                            std::isdigit(static_cast<unsigned char>(seconds[1])) &&
                            (seconds.size() == 2 || seconds[2] == '.');
    // The minutes must be digits alone, which rules out signs and exponents. Seconds from 60 up
    // are refused, so 1:75 is an error and not 2:15.
    if (minutes.empty() || minutes.find_first_not_of("0123456789") != std::string::npos ||
        !two_digits || !parse_number(minutes, m) || !parse_number(seconds, sec) || sec >= 60)
        bad("bad duration \"" + text + "\": expected M:SS or M:SS.s, such as 1:30 or 0:02.5");
    // 1:30 at 44100 Hz is 90 * 44100 = 3969000 samples. The result may have a fraction, which
    // render() rounds.
    return (m * 60 + sec) * rate;
}

double parse_time(const std::string& text, double rate, const std::string& what) {
    double value;
    std::string digits = text;
    // Seconds are the default unit, so a bare number and one ending in "s" share this scale.
    double scale = rate;
    // The order of these tests matters: "250ms" also ends in "s", and testing that first would
    // leave "250m", which is no number. With "ms" taken first, 250ms at 44100 Hz is 250 * 44.1 =
    // 11025 samples.
    if (ends_with(text, "smp")) {
        digits = text.substr(0, text.size() - 3);
        scale = 1.0;
    } else if (ends_with(text, "ms")) {
        digits = text.substr(0, text.size() - 2);
        scale = rate / 1000.0;
    } else if (ends_with(text, "s")) {
        digits = text.substr(0, text.size() - 1);
    }
    // Also catches a unit with no number before it, such as "ms", because the digits are then
    // empty.
    if (!parse_number(digits, value) || value < 0)
        bad("bad " + what + " \"" + text +
            "\": expected seconds (2.5s), milliseconds (250ms) "
            "or samples (1000smp), not negative");
    return value * scale;
}

double parse_hz(const std::string& text, const std::string& what) {
    std::string digits = ends_with(text, "Hz") ? text.substr(0, text.size() - 2) : text;
    double value;
    // Zero is refused as well as negative rates. This parser serves LFO and master rates; the
    // frequency of --freq itself goes through number(), which has no such limit.
    if (!parse_number(digits, value) || value <= 0)
        bad("bad " + what + " \"" + text + "\": expected a positive rate such as 0.5Hz");
    return value;
}

// Keeps empty parts: "1:" gives "1" and "", and the empty one is refused later as a number. There
// is at least one part whatever the text, so callers may read parts[0] without a check.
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

// A sound file read as a signal, one block at a time: memory stays bounded whatever the file,
// or its header, says, from files and pipes alike.
class FileInput {
public:
    ~FileInput() {
        if (file_ != nullptr)
            sf_close(file_);
    }

    // channel: 1-based; 0 picks one (the sync channel of a file made with --sync-out when
    // `for_sync`, else 1). Says which channel it reads when the file has more than one.
    bool open(const std::string& path, int channel, bool for_sync, double rate,
              std::string& error) {
        path_ = path;
        // Fills info_ with the channel count, rate and length that the rest of open() and next()
        // depend on.
        file_ = sf_open(path.c_str(), SFM_READ, &info_);
        if (file_ == nullptr) {
            error = "cannot read " + path + ": " + sf_strerror(nullptr);
            return false;
        }
        if (channel == 0) {
            // A comment alone is not enough: the file also needs a second channel, and the caller
            // must be asking for a sync input. The same file given to --freq is read from channel
            // 1.
            const char* comment = sf_get_string(file_, SF_STR_COMMENT);
            const bool sync_channel_two = info_.channels >= 2 && comment != nullptr &&
                                          std::strstr(comment, kSyncComment) != nullptr;
            channel = for_sync && sync_channel_two ? 2 : 1;
        }
        // Returns with the file still open; the destructor closes it.
        if (channel > info_.channels) {
            error = path + " has " + std::to_string(info_.channels) + " channel" +
                    (info_.channels == 1 ? "" : "s") + ", not " + std::to_string(channel);
            return false;
        }
        // Counted from 0 from here on, as the index into a frame.
        channel_ = channel - 1;
        if (info_.channels > 1)
            std::fprintf(stderr, "morvane-render: note: reading channel %d of %s (of %d)\n",
                         channel, path.c_str(), info_.channels);
        if (static_cast<double>(info_.samplerate) != rate)
            std::fprintf(stderr,
                         "morvane-render: note: %s is at %d Hz, read sample by sample at %g Hz\n",
                         path.c_str(), info_.samplerate, rate);
        // Room for a full block of interleaved frames. next() indexes into it without a bounds
        // check, so its size must match what sf_readf_double() is asked for.
        block_.resize(static_cast<std::size_t>(kBlockFrames * info_.channels));
        return true;
    }

    // The next sample of the channel; 0 once the file has ended. Sets failed() when the stream
    // ends before the frames its header announced.
    double next() {
        // The block is used up, or nothing has been read yet: both counters start at 0, so the
        // first call comes here too.
        if (position_ == frames_in_block_) {
            if (ended_)
                return 0.0;
            // Returns frames, not samples, and may return fewer than asked for. position_ is
            // counted in frames as well.
            frames_in_block_ = sf_readf_double(file_, block_.data(), kBlockFrames);
            position_ = 0;
            read_ += frames_in_block_;
            // Zero or less ends the stream for good. Setting the count back to 0 keeps it equal to
            // position_, so each later call returns at the ended_ test without reading again.
            if (frames_in_block_ <= 0) {
                frames_in_block_ = 0;
                ended_ = true;
                // A file of 1000 announced frames that stops after 600 sets the error. One that
                // ends where its header says simply gives silence from there on, and a length of
                // SF_COUNT_MAX is unknown and cannot be missed.
                if (read_ < info_.frames && info_.frames != SF_COUNT_MAX)
                    error_ = path_ + " ends after " + std::to_string(read_) + " of the " +
                             std::to_string(info_.frames) + " frames its header announces";
                return 0.0;
            }
        }
        // Steps over whole frames and picks one channel: frame 10 of a stereo file read from
        // channel 2 is at 10 * 2 + 1 = 21.
        return block_[static_cast<std::size_t>(position_++ * info_.channels + channel_)];
    }

    // The error text doubles as the flag, so an error must not be empty.
    bool failed() const { return !error_.empty(); }
    const std::string& error() const { return error_; }

    // Written into the files made with --sync-out, so that --sync file: finds the sync channel.
    static constexpr const char* kSyncComment = "morvane-render: channel 2 is the sync outlet";

private:
    static constexpr sf_count_t kBlockFrames = 4096;
    std::string path_;
    SNDFILE* file_ = nullptr;
    SF_INFO info_{};
    int channel_ = 0;
    std::vector<double> block_;
    sf_count_t frames_in_block_ = 0, position_ = 0, read_ = 0;
    bool ended_ = false;
    std::string error_;
};

// What drives one inlet.
struct Source {
    enum Kind { None, Constant, Line, SineLfo, TriangleLfo, Master, File } kind = None;
    double a = 0, b = 0; // constant / from, to / min, max
    double rate = 0;     // LFO or master rate, Hz
    std::string path;
    int channel = 0; // of a file, 1-based; 0: the default
    // Made by open_file() for a file source and null for the others. Copies of a Source share it,
    // and with it the reading position.
    std::shared_ptr<FileInput> file;
    double master_phase = 1.0; // cycles; the first sample is a pulse

    // Decides whether render() connects the inlet and computes samples for it. A constant counts
    // as a signal for fm, but not for freq, clip and skew, which get it as a message.
    bool is_signal() const { return kind != None && !(kind == Constant && scalar_inlet); }
    bool scalar_inlet = false; // freq, clip and skew take a constant as a float message
};

Source parse_source(const std::string& text, const std::string& option, bool scalar_inlet) {
    Source s;
    s.scalar_inlet = scalar_inlet;
    const std::string what = "value for " + option;
    // Frequencies may carry their unit: 220Hz, 70Hz:280Hz, lfo:0.5Hz:100Hz:200Hz.
    const bool in_hz = option == "--freq";
    // Hides the function of the same name and calls it as ::number. The unit is removed for --freq
    // alone, so --clip 1Hz is refused as not a number.
    auto number = [in_hz](const std::string& value, const std::string& name) {
        return ::number(in_hz && ends_with(value, "Hz") ? value.substr(0, value.size() - 2) : value,
                        name);
    };
    // Tested before the text is split, because a path may contain colons of its own.
    if (text.rfind("file:", 0) == 0) {
        s.kind = Source::File;
        s.path = text.substr(5);
        // file:PATH:CH names a channel, unless PATH:CH is itself the name of a file.
        const auto colon = s.path.rfind(':');
        // Three things must hold before the tail is taken as a channel: something follows the last
        // colon, it is all digits, and no file has the complete name. So "take.wav:2" is channel 2
        // of take.wav unless a file called "take.wav:2" exists.
        if (colon != std::string::npos && colon + 1 < s.path.size() &&
            s.path.find_first_not_of("0123456789", colon + 1) == std::string::npos &&
            access(s.path.c_str(), F_OK) != 0) {
            const std::string digits = s.path.substr(colon + 1);
            s.path = s.path.substr(0, colon);
            // Five or more digits become 0 and are refused by the next test, which keeps atoi()
            // within its range. An explicit channel 0 is refused the same way, since 0 inside the
            // program means that none was given.
            s.channel = digits.size() > 4 ? 0 : std::atoi(digits.c_str());
            if (s.channel < 1)
                bad("bad " + what + " \"" + text + "\": the channel must be 1 or more");
        }
        // Catches "file:" by itself and also "file::2", where taking off the channel leaves
        // nothing.
        if (s.path.empty())
            bad("bad " + what + " \"" + text + "\": file: needs a path");
        return s;
    }
    if (text.rfind("lfo:", 0) == 0 || text.rfind("tri:", 0) == 0) {
        const auto parts = split(text, ':');
        // The prefix counts as a part: lfo:0.5Hz:100:200 splits into four.
        if (parts.size() != 4)
            bad("bad " + what + " \"" + text + "\": expected " + parts[0] + ":RATE:MIN:MAX");
        s.kind = parts[0] == "lfo" ? Source::SineLfo : Source::TriangleLfo;
        // The rate may end in Hz whatever the option, unlike the two limits.
        s.rate = parse_hz(parts[1], "LFO rate in " + option);
        s.a = number(parts[2], "LFO minimum in " + option);
        s.b = number(parts[3], "LFO maximum in " + option);
        return s;
    }
    const auto parts = split(text, ':');
    // FROM:TO. The prefixed forms have been dealt with above, so a colon here can only separate
    // two numbers.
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
    // The scalar flag is false because the sync inlet is driven by a signal, not by a float
    // message.
    if (text.rfind("file:", 0) == 0)
        return parse_source(text, "--sync", false);
    Source s;
    s.kind = Source::Master;
    s.rate = parse_hz(text, "master frequency for --sync");
    return s;
}

bool open_file(Source& s, bool for_sync, double rate, std::string& error) {
    // Does nothing for the other kinds, so render() can call it for each inlet without looking at
    // the kind.
    if (s.kind != Source::File)
        return true;
    s.file = std::make_shared<FileInput>();
    return s.file->open(s.path, s.channel, for_sync, rate, error);
}

// The value of a signal source at sample k of a render of `total` samples.
double sample(Source& s, long long k, long long total, double rate) {
    // Computed from the index each time instead of being summed, so rounding errors do not build
    // up over a long render.
    const double t = static_cast<double>(k) / rate;
    switch (s.kind) {
    case Source::None:
        return 0.0;
    case Source::Constant:
        return s.a;
    case Source::Line:
        // The last sample, total - 1, gets the end value: 0:1 over 3 samples gives 0, 0.5 and 1. A
        // render of one sample has no span to divide by and gets the start value.
        return total <= 1
                   ? s.a
                   : s.a + (s.b - s.a) * static_cast<double>(k) / static_cast<double>(total - 1);
    case Source::SineLfo:
        // Maps the sine from -1..1 to the two limits. It starts at their middle: 100 to 200 begins
        // at 150 and reaches 200 after a quarter of a cycle.
        return s.a + (s.b - s.a) * 0.5 * (1.0 + std::sin(kTwoPi * s.rate * t));
    case Source::TriangleLfo: {
        // The fraction of the current cycle, 0 up to 1. The triangle starts at the first limit,
        // reaches the second at 0.5 and comes back.
        const double phase = s.rate * t - std::floor(s.rate * t);
        const double up = phase < 0.5 ? 2.0 * phase : 2.0 - 2.0 * phase;
        return s.a + (s.b - s.a) * up;
    }
    case Source::Master: {
        // The phase starts at 1, which makes sample 0 a pulse. What is left over after a pulse is
        // carried on: a step of 0.4 cycles pulses at samples 0, 3 and 5, so gaps of 3 and 2
        // average the right 2.5.
        const bool pulse = s.master_phase >= 1.0;
        if (pulse)
            s.master_phase -= 1.0;
        s.master_phase += s.rate / rate;
        return pulse ? 1.0 : 0.0;
    }
    case Source::File:
        return s.file->next(); // sample k: asked for in order
    }
    return 0.0;
}

// One --at message, with its time in samples so that it can be compared with positions in the
// render. For a bang, value is unused.
struct Event {
    double at; // samples
    long inlet;
    bool bang;
    double value;
};

Event parse_event(const std::string& text, double rate) {
    // The first colon ends the time, so a time here cannot be written M:SS: in 1:30:bang the
    // message would be "30:bang", which is refused.
    const auto colon = text.find(':');
    if (colon == std::string::npos)
        bad("bad --at \"" + text +
            "\": expected TIME:freq=HZ, TIME:clip=VALUE, TIME:skew=VALUE "
            "or TIME:bang");
    Event e{parse_time(text.substr(0, colon), rate, "time in --at"), 0, false, 0.0};
    const std::string what = text.substr(colon + 1);
    if (what == "bang") {
        e.bang = true;
        // A bang goes to the sync inlet, the same index that sources[4] has in render().
        e.inlet = 4;
        return e;
    }
    const auto equals = what.find('=');
    // Without an equals sign this takes the whole text, which is harmless because the next test
    // refuses that case.
    const std::string key = what.substr(0, equals);
    if (equals == std::string::npos || (key != "freq" && key != "clip" && key != "skew"))
        bad("bad --at \"" + text +
            "\": the message must be freq=HZ, clip=VALUE, skew=VALUE or bang");
    // 0.5:freq=220Hz at 44100 Hz ends up as time 22050, inlet 0, value 220. Inlet 1, fm, takes no
    // messages here.
    e.inlet = key == "freq" ? 0 : key == "clip" ? 2 : 3;
    std::string value = what.substr(equals + 1);
    if (key == "freq" && ends_with(value, "Hz")) // a frequency may carry its unit
        value = value.substr(0, value.size() - 2);
    e.value = number(value, "value in --at \"" + text + "\"");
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
    // readlink() adds no terminator, so one byte is held back for the one written below.
    const ssize_t length = readlink("/proc/self/exe", buffer, sizeof buffer - 1);
    if (length <= 0)
        return "morvane~.so";
    buffer[length] = '\0';
    std::string exe(buffer);
    // Cuts the path twice: /opt/x/bin/morvane-render gives /opt/x/bin and then /opt/x, and the
    // plug-in is looked for in /opt/x/externals.
    std::string dir = exe.substr(0, exe.rfind('/'));
    std::string parent = dir.substr(0, dir.rfind('/'));
    // In a build tree, externals/ beside bin/; installed, the path from bin/ to the libraries.
    const std::string build_tree = parent + "/externals/morvane~.so";
#if defined(MORVANE_RENDER_INSTALLED_PLUGIN)
    // The build tree wins when it has the file. The installed path is joined to the program's own
    // directory, so the macro must hold a path relative to that.
    if (access(build_tree.c_str(), F_OK) != 0)
        return dir + "/" + MORVANE_RENDER_INSTALLED_PLUGIN;
#endif
    // Returned whether or not the file exists; a missing one shows up as an error when the plug-in
    // is loaded.
    return build_tree;
}

struct Options {
    // The default path is worked out when an Options is made, even if --plugin replaces it later.
    std::string output, plugin = default_plugin_path(), format = "float";
    // Kept as text, like the sources and events, because turning a time into samples needs the
    // rate, and -r may come later on the command line.
    std::string duration = "2s";
    double rate = 44100.0;
    long vector = 64;
    bool sync_out = false, quiet = false, describe = false, help = false;
    // has_arg tells no creation argument from an explicit 0, which means random. format_given
    // tells the default float from one the user asked for, which output_format() treats
    // differently for some extensions.
    bool has_arg = false, format_given = false, version = false;
    long long arg = 0;
    // The frequency has a default, so inlet 0 has a source in every render. The others start
    // empty, which means nothing is connected.
    std::string freq = "440", fm, clip, skew, sync;
    std::vector<std::string> events;
};

Options parse_options(int argc, char** argv) {
    Options o;
    // Takes the next argument and moves the loop's own index past it. The argument may begin with
    // a dash, so --skew -0.5 works.
    auto value = [&](int& i, const std::string& name) -> std::string {
        if (i + 1 >= argc)
            bad("option " + name + " needs a value");
        return argv[++i];
    };
    for (int i = 1; i < argc; ++i) {
        std::string arg = argv[i];
        std::string inline_value;
        bool has_inline = false;
        // Split at the first equals sign, so later ones stay in the value: --at=1:freq=220 gives
        // --at and 1:freq=220. The value is copied out before arg is cut short. Short options are
        // not split.
        if (arg.rfind("--", 0) == 0 && arg.find('=') != std::string::npos) {
            inline_value = arg.substr(arg.find('=') + 1);
            arg = arg.substr(0, arg.find('='));
            has_inline = true;
        }
        // Gives the value after the equals sign when there is one, and otherwise consumes the next
        // argument.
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
            // Whole rates alone, because render() stores the rate as an int in the file's header.
            if (o.rate < 1000 || o.rate > 768000 || o.rate != std::floor(o.rate))
                bad("bad sample rate \"" + text +
                    "\": expected a whole number of Hz from 1000 to 768000 (a WAV file holds "
                    "whole rates only)");
        } else if (arg == "-n" || arg == "--vector") {
            const std::string text = take(arg);
            const double n = number(text, "vector size");
            // Checked as a double before the cast below, so a huge value is refused and not
            // converted out of range.
            if (n != std::floor(n) || n < 1 || n > 65536)
                bad("bad vector size \"" + text + "\": expected a whole number from 1 to 65536");
            o.vector = static_cast<long>(n);
        } else if (arg == "-f" || arg == "--format") {
            o.format = take(arg);
            o.format_given = true;
            if (o.format != "float" && o.format != "pcm16" && o.format != "pcm24")
                bad("bad format \"" + o.format + "\": expected float, pcm16 or pcm24");
        } else if (arg == "-a" || arg == "--arg") {
            const std::string text = take(arg);
            char* end = nullptr;
            // strtoll() reports overflow through errno and does not clear it on success, so an
            // older error would be taken for one of its own.
            errno = 0;
            o.arg = std::strtoll(text.c_str(), &end, 10);
            // "12x" fails because end stops at the x. An empty text needs its own test, since end
            // is then already at the terminator.
            if (text.empty() || *end != '\0' || errno != 0 ||
                (o.arg != 0 && (o.arg < 4 || o.arg > 100)))
                bad("bad creation argument \"" + text +
                    "\": expected a whole number from 4 to 100, or 0 for a random 8 to 16");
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
        else if (arg == "--plugin") {
            o.plugin = take(arg);
            // A path, never a name for the library search path.
            if (o.plugin.find('/') == std::string::npos)
                o.plugin = "./" + o.plugin;
        } else if (arg == "--sync-out" && !has_inline)
            o.sync_out = true;
        else if ((arg == "-q" || arg == "--quiet") && !has_inline)
            o.quiet = true;
        else if (arg == "--describe" && !has_inline)
            o.describe = true;
        else if ((arg == "-h" || arg == "--help") && !has_inline)
            o.help = true;
        else if (arg == "--version" && !has_inline)
            o.version = true;
        else
            bad("unknown option \"" + std::string(argv[i]) + "\" (see --help)");
    }
    // Tested after the loop, so -o may stand anywhere, and the three options that print and exit
    // do without it.
    if (!o.help && !o.describe && !o.version && o.output.empty())
        bad("no output file: give -o OUTPUT.wav");
    return o;
}

int describe(const Options& o) {
    std::string error;
    // The locals are destroyed in reverse order, so the object goes before the plug-in that
    // supplies its class.
    auto plugin = standin::Plugin::load(o.plugin, error);
    if (plugin == nullptr) {
        std::fprintf(stderr, "morvane-render: cannot load the plug-in: %s\n", error.c_str());
        return 1;
    }
    auto object = standin::Host::create("morvane~");
    if (object == nullptr) {
        std::fprintf(stderr, "morvane-render: %s registers no morvane~ class\n", o.plugin.c_str());
        return 1;
    }
    // Printing starts after both checks have passed, so a failure leaves standard output empty and
    // not with half a JSON object.
    std::printf("{\n  \"class\": \"morvane~\",\n  \"inlets\": [");
    for (int k = 0; k < object->inlet_count(); ++k) {
        std::string text;
        // The first argument selects the side: 1 for an inlet and 2, further down, for an outlet.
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
    // Each entry is cut at its first space, which leaves the message's name; an entry without a
    // space is used whole.
    for (const std::string& entry : standin::Host::class_methods("morvane~")) {
        std::printf("%s%s", first ? "" : ", ",
                    json_string(entry.substr(0, entry.find(' '))).c_str());
        first = false;
    }
    std::printf("]\n}\n");
    return 0;
}

// The unfinished output file, removed by the signal handler; empty when there is none.
char unfinished_path[PATH_MAX + 32] = "";

// SIGINT, SIGTERM, SIGHUP: the unfinished file goes, then the process dies of the signal, so
// that the exit status says why. The signal may arrive inside the perform routine; what the
// handler calls is the program's, not the routine's, so RealtimeSanitizer is told so.
void on_stop_signal(int signal_number) {
#if defined(RENDER_RTSAN)
    __rtsan_disable();
#endif
    // A plain char array is used here because the handler may interrupt the program anywhere, even
    // in the middle of changing a std::string.
    if (unfinished_path[0] != '\0')
        unlink(unfinished_path);
    // The default action is restored first, or raise() would lead back into this handler. The
    // signal stays blocked while the handler runs, so the process dies of it on return.
    std::signal(signal_number, SIG_DFL);
    raise(signal_number);
#if defined(RENDER_RTSAN)
    __rtsan_enable();
#endif
}

// Where the render goes. A regular file (or a new one) is written under a short hidden
// temporary name in the same directory and renamed over the final name when complete, with the
// mode (and, for root, the owner) of the file it replaces; a symbolic link is followed to its
// target; a device is written directly; a FIFO or socket is refused, since a WAV header is
// written last and needs a file it can seek in.
class Output {
public:
    // After a successful commit() there is nothing left for abandon() to do. On an early return or
    // an exception it removes the unfinished file. The descriptor of an unnamed file is closed
    // here because libsndfile was told not to.
    ~Output() {
        abandon();
        if (unnamed_ >= 0)
            close(unnamed_);
    }

    // For standard output: a file in `directory` that loses its name as soon as it is made, so
    // that nothing is left there however the program ends (a signal, a reader that stops
    // reading); read back through read_back() once committed.
    bool open_unnamed(const std::string& directory, SF_INFO& info, std::string& error) {
        std::string name = directory + "/morvane-render-XXXXXX";
        // The fixed buffer must also hold the terminator, so a name of exactly its size is already
        // too long for the strcpy() below.
        if (name.size() >= sizeof unfinished_path) {
            error = "cannot make a file for standard output in " + directory +
                    ": the directory's name is too long";
            return false;
        }
        // mkstemp() writes the name it chose over the X's, so it needs a buffer it can change.
        std::vector<char> buffer(name.begin(), name.end());
        buffer.push_back('\0');
        unnamed_ = mkstemp(buffer.data());
        if (unnamed_ < 0) {
            error = "cannot make a file for standard output in " + directory + ": " +
                    std::strerror(errno);
            return false;
        }
        std::strcpy(unfinished_path, buffer.data()); // until it has no name
        // The file stays usable through its descriptor after its name is gone, and the system
        // frees it when the last descriptor closes. From here on the signal handler has nothing to
        // remove.
        unlink(buffer.data());
        unfinished_path[0] = '\0';
        // SF_FALSE leaves the descriptor open when commit() closes the sound file; read_back()
        // needs it after that.
        file_ = sf_open_fd(unnamed_, SFM_WRITE, &info, SF_FALSE);
        if (file_ == nullptr) {
            error = std::string("cannot write standard output's file: ") + sf_strerror(nullptr);
            return false;
        }
        return true;
    }

    // The committed file of open_unnamed(), from its start; -1 for any other.
    int read_back() const {
        // Writing leaves the position elsewhere in the file, so it is moved back to the start. A
        // failed seek also gives -1, which copy_to_stdout() reports.
        return unnamed_ >= 0 && lseek(unnamed_, 0, SEEK_SET) == 0 ? unnamed_ : -1;
    }

    bool open(const std::string& path, SF_INFO& info, std::string& error) {
        // Without this, the rename in commit() would replace the symbolic link itself and leave
        // its target unchanged.
        final_ = resolve_links(path);
        struct stat existing {};
        // A stat() that fails for any reason counts as no file. A directory that is missing or not
        // writable is then reported by mkstemp() below.
        const bool exists = stat(final_.c_str(), &existing) == 0;
        if (exists && S_ISDIR(existing.st_mode)) {
            error = "cannot write " + path + ": it is a directory";
            return false;
        }
        if (exists && (S_ISFIFO(existing.st_mode) || S_ISSOCK(existing.st_mode))) {
            error = "cannot write " + path + ": it is a " +
                    (S_ISFIFO(existing.st_mode) ? "FIFO" : "socket") +
                    "; a WAV file needs a file it can seek in (write a file, then copy it)";
            return false;
        }
        if (exists && !S_ISREG(existing.st_mode)) {
            // A device: written in place, never replaced.
            file_ = sf_open(final_.c_str(), SFM_WRITE, &info);
            // temporary_ stays empty on this path, so commit() renames nothing and abandon()
            // removes nothing: the device keeps its place.
            if (file_ == nullptr) {
                error = "cannot write " + path + ": " + sf_strerror(nullptr);
                return false;
            }
            return true;
        }
        // rename() works within one file system, so the temporary file has to be in the directory
        // of the final one. "out.wav" uses ".", and "/tmp/a.wav" uses "/tmp".
        const auto slash = final_.rfind('/');
        const std::string directory = slash == std::string::npos ? "." : final_.substr(0, slash);
        std::string name = directory + "/.mrv-XXXXXX";
        if (name.size() >= sizeof unfinished_path) {
            error = "cannot write " + path + ": the directory's name is too long";
            return false;
        }
        std::vector<char> buffer(name.begin(), name.end());
        buffer.push_back('\0');
        const int fd = mkstemp(buffer.data());
        if (fd < 0) {
            error = "cannot write " + path + ": " + std::strerror(errno);
            return false;
        }
        // The name is kept twice: here for commit() and abandon(), and in unfinished_path for the
        // signal handler. Both are cleared together.
        temporary_.assign(buffer.data());
        std::strcpy(unfinished_path, temporary_.c_str());
        // The mode and owner of the file replaced, or the mode a new file gets.
        if (exists) {
            // mkstemp() makes a file that its owner alone can read, so the old mode is put back.
            // The mask drops the file type bits and keeps the permissions.
            fchmod(fd, existing.st_mode & 07777);
            if (geteuid() == 0 && fchown(fd, existing.st_uid, existing.st_gid) != 0)
                std::fprintf(stderr, "morvane-render: note: cannot keep the owner of %s: %s\n",
                             path.c_str(), std::strerror(errno));
        } else {
            // umask() can be read just by setting it, so it is set to 0 and restored at once. With
            // the usual 022 a new file gets mode 0644.
            const mode_t mask = umask(0);
            umask(mask);
            fchmod(fd, 0666 & ~mask);
        }
        // SF_TRUE hands the descriptor over: closing the sound file closes it too.
        file_ = sf_open_fd(fd, SFM_WRITE, &info, SF_TRUE);
        if (file_ == nullptr) {
            error = "cannot write " + path + ": " + sf_strerror(nullptr);
            close(fd);
            abandon();
            return false;
        }
        return true;
    }

    SNDFILE* file() const { return file_; }

    // Closes the file and puts it under its final name.
    bool commit(std::string& error) {
        // Closing is where the last data and the final header are written, so a full disk may show
        // up here first. The pointer is cleared whatever the result, or abandon() would close the
        // file a second time.
        const bool closed = sf_close(file_) == 0;
        file_ = nullptr;
        if (!closed) {
            error = "cannot finish " + final_;
            abandon();
            return false;
        }
        // Replaces an existing file in one step, so another program sees the old file or the
        // complete new one. Devices and unnamed files have no temporary name and skip this.
        if (!temporary_.empty() && std::rename(temporary_.c_str(), final_.c_str()) != 0) {
            error = "cannot write " + final_ + ": " + std::strerror(errno);
            abandon();
            return false;
        }
        temporary_.clear();
        unfinished_path[0] = '\0';
        return true;
    }

    // Closes and removes the unfinished file.
    void abandon() {
        // Each member is reset after use, so calling this twice, or once more from the destructor,
        // does no harm.
        if (file_ != nullptr)
            sf_close(file_);
        file_ = nullptr;
        if (!temporary_.empty())
            unlink(temporary_.c_str());
        temporary_.clear();
        unfinished_path[0] = '\0';
    }

private:
    // Follows symbolic links (to a target that may not exist yet), at most 40 of them.
    static std::string resolve_links(std::string path) {
        // The limit ends a circle of links, which would otherwise be followed forever.
        for (int k = 0; k < 40; ++k) {
            struct stat link {};
            // A path that does not exist ends the search too, so a link to a missing target leads
            // to that target being created.
            if (lstat(path.c_str(), &link) != 0 || !S_ISLNK(link.st_mode))
                return path;
            std::vector<char> target(PATH_MAX + 1);
            const ssize_t length = readlink(path.c_str(), target.data(), PATH_MAX);
            if (length <= 0)
                return path;
            const std::string to(target.data(), static_cast<std::size_t>(length));
            const auto slash = path.rfind('/');
            // A relative target is relative to the link's own directory: /a/out.wav pointing to
            // ../b/x.wav becomes /a/../b/x.wav. A link named without a slash is in the current
            // directory, so its target is used as it is.
            path = to[0] == '/' || slash == std::string::npos ? to : path.substr(0, slash + 1) + to;
        }
        return path;
    }

    std::string final_, temporary_;
    SNDFILE* file_ = nullptr;
    int unnamed_ = -1; // the descriptor of open_unnamed()'s file
};

// Copies a finished file, open as `fd`, to standard output, whatever that is (a pipe, a file,
// a terminal).
bool copy_to_stdout(int fd, std::string& error) {
    // read_back() returns -1 when its seek failed, and errno still holds the reason.
    if (fd < 0) {
        error = std::string("cannot read back standard output's file: ") + std::strerror(errno);
        return false;
    }
    std::vector<char> block(1 << 16);
    bool ok = true;
    ssize_t got = 0;
    // ok is tested before the read, so a failed write ends the copy at once. The loop also ends at
    // the end of the file, where read() gives 0, and on an error, where it gives -1.
    while (ok && (got = read(fd, block.data(), block.size())) > 0)
        ok = std::fwrite(block.data(), 1, static_cast<std::size_t>(got), stdout) ==
             static_cast<std::size_t>(got);
    const bool read_failed = got < 0;
    // fwrite() may just fill a buffer, so an error can first appear at the flush. After a failed
    // read the flush is skipped, which keeps errno for the message.
    ok = ok && !read_failed && std::fflush(stdout) == 0;
    if (!ok)
        error = std::string(read_failed ? "cannot read back standard output's file: "
                                        : "cannot write to standard output: ") +
                std::strerror(errno);
    return ok;
}

// The largest data a WAV file holds: its sizes are 32-bit. The test suite lowers it with
// MORVANE_RENDER_WAV_LIMIT (bytes) to see the RF64 choice without writing gigabytes.
double wav_limit_bytes() {
    const char* configured = std::getenv("MORVANE_RENDER_WAV_LIMIT");
    const double limit = 4294967295.0 - 1024.0; // the RIFF size, less room for the header
    // min() means that the variable can lower the limit but not raise it. The built-in limit is
    // 4294966271 bytes, a little over 6.7 hours of mono float at 44100 Hz.
    return configured != nullptr ? std::min(limit, std::atof(configured)) : limit;
}

// The major and sample format for the output's extension (lower or upper case); an extension
// this program does not write is refused, never written as WAV under another name.
int output_format(const Options& o, bool too_large_for_wav) {
    const std::string& path = o.output;
    const auto slash = path.rfind('/');
    const auto dot = path.rfind('.');
    std::string extension;
    // The dot must belong to the file name and not start it: "out.d/take" and "dir/.flac" have no
    // extension and are written as WAV.
    if (path != "-" && dot != std::string::npos && (slash == std::string::npos || dot > slash + 1))
        for (char c : path.substr(dot + 1))
            extension += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    const int pcm = o.format == "pcm16"   ? SF_FORMAT_PCM_16
                    : o.format == "pcm24" ? SF_FORMAT_PCM_24
                                          : SF_FORMAT_FLOAT;
    // The container and the sample format are separate bit fields of one number, so they are
    // joined with an or. The size matters for WAV alone.
    if (extension.empty() || extension == "wav")
        return (too_large_for_wav ? SF_FORMAT_RF64 : SF_FORMAT_WAV) | pcm;
    if (extension == "aiff" || extension == "aif")
        return SF_FORMAT_AIFF | pcm;
    if (extension == "flac") {
        // An explicit float is an error, because FLAC holds integers. The default float is not
        // something the user asked for, so it becomes pcm24 below.
        if (o.format_given && o.format == "float")
            bad("bad format \"float\" for \"" + path + "\": FLAC holds pcm16 or pcm24");
        return SF_FORMAT_FLAC | (o.format_given ? pcm : SF_FORMAT_PCM_24);
    }
    if (extension == "ogg" || extension == "oga" || extension == "mp3") {
        // Even --format float is refused here, since a lossy format stores no samples of a given
        // type.
        if (o.format_given)
            bad("bad format \"" + o.format + "\" for \"" + path +
                "\": a compressed file has no sample format");
        if (extension == "mp3") {
#if defined(SF_FORMAT_MPEG) && defined(SF_FORMAT_MPEG_LAYER_III)
            return SF_FORMAT_MPEG | SF_FORMAT_MPEG_LAYER_III;
#else
            bad("cannot write \"" + path + "\": this libsndfile has no MP3");
#endif
        }
        return SF_FORMAT_OGG | SF_FORMAT_VORBIS;
    }
    bad("cannot write \"" + path + "\": the extension ." + extension +
        " names no format this program writes (.wav, .flac, .aiff, .aif, .ogg, .mp3)");
}

int render(const Options& o) {
    // The rate has been settled by now, so the duration can be turned into samples.
    const double total_samples = parse_duration(o.duration, o.rate);
    // Tested on the double before it is rounded, so the conversion to an integer cannot overflow.
    // A day at 44100 Hz is 3810240000 samples, more than 32 bits hold, which is why positions are
    // long long.
    if (total_samples < 1 || total_samples > o.rate * 3600 * 24)
        bad("bad duration \"" + o.duration + "\": expected at least one sample and at most a day");
    const long long total = static_cast<long long>(std::llround(total_samples));

    // The index is the inlet's number, used again for connect(), send_float() and the events. The
    // third argument marks the inlets that take a constant as a message: freq, clip and skew.
    Source sources[5] = {parse_source(o.freq, "--freq", true),
                         o.fm.empty() ? Source{} : parse_source(o.fm, "--fm", false),
                         o.clip.empty() ? Source{} : parse_source(o.clip, "--clip", true),
                         o.skew.empty() ? Source{} : parse_source(o.skew, "--skew", true),
                         o.sync.empty() ? Source{} : parse_sync(o.sync)};
    // Messages at the same time apply in the order given; each must come before the end.
    std::vector<Event> events;
    for (const std::string& text : o.events) {
        events.push_back(parse_event(text, o.rate));
        // The last position is total - 1, so a message at total itself is already too late.
        if (events.back().at >= static_cast<double>(total))
            bad("the message --at \"" + text + "\" comes at or after the end of the render (" +
                o.duration + "): it would never be sent");
    }
    // By time, and by the order given among events at the same time.
    std::vector<std::size_t> order(events.size());
    // Sorting indices instead of the events lets the comparison fall back on the order given when
    // two times are equal, since std::sort() promises nothing about equal elements.
    for (std::size_t k = 0; k < order.size(); ++k)
        order[k] = k;
    std::sort(order.begin(), order.end(), [&](std::size_t x, std::size_t y) {
        return events[x].at < events[y].at || (events[x].at == events[y].at && x < y);
    });
    std::vector<Event> in_order;
    for (std::size_t k : order)
        in_order.push_back(events[k]);
    events.swap(in_order);

    std::string error;
    // Inputs are opened before the plug-in is loaded and long before the output is made, so a bad
    // path leaves an existing output file untouched. Only inlet 4 looks for a sync channel.
    for (int k = 0; k < 5; ++k)
        if (!open_file(sources[k], k == 4, o.rate, error)) {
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
    // The argument is passed when it was given, not when it is nonzero: -a 0 creates "morvane~ 0",
    // and no option creates "morvane~".
    auto object =
        standin::Host::create(o.has_arg ? "morvane~ " + std::to_string(o.arg) : "morvane~");
    if (object == nullptr) {
        std::fprintf(stderr, "morvane-render: %s registers no morvane~ class\n", o.plugin.c_str());
        return 1;
    }
    for (const std::string& line : standin::Host::console())
        std::fprintf(stderr, "morvane~: %s\n", line.c_str());

    // The format the output's extension names; WAV, or RF64 when the planned data would not
    // fit a WAV file's 32-bit sizes.
    const int channels = o.sync_out ? 2 : 1;
    const int bytes_per_sample = o.format == "pcm16" ? 2 : o.format == "pcm24" ? 3 : 4;
    // Computed as a double, so long renders cannot overflow it. Two minutes of stereo float at
    // 44100 Hz are 5292000 * 2 * 4 = 42336000 bytes.
    const double planned_bytes = static_cast<double>(total) * channels * bytes_per_sample;
    SF_INFO info{};
    info.samplerate = static_cast<int>(o.rate);
    info.channels = channels;
    info.format = output_format(o, planned_bytes > wav_limit_bytes());
    // The library has the last word on the combination of format, channels and rate. The error is
    // thrown before an output file exists, so nothing has to be removed.
    if (!sf_format_check(&info))
        bad("cannot write \"" + o.output + "\": this libsndfile cannot write that format with " +
            std::to_string(channels) + " channel(s) at " + std::to_string(info.samplerate) + " Hz");
    // Installed before the output is created, so that the handler is in place for as long as there
    // is a file to remove.
    struct sigaction stop {};
    stop.sa_handler = &on_stop_signal;
    sigemptyset(&stop.sa_mask);
    for (int signal_number : {SIGINT, SIGTERM, SIGHUP})
        sigaction(signal_number, &stop, nullptr);
    // "-": rendered into a file of its own (a WAV header is written last and needs a file it
    // can seek in), without a name in TMPDIR (or /tmp), then copied to standard output.
    const bool to_stdout = o.output == "-";
    // Its destructor removes the unfinished file on each return below that comes before a
    // successful commit().
    Output output;
    const char* tmp = std::getenv("TMPDIR");
    const bool opened =
        to_stdout ? output.open_unnamed(tmp != nullptr && *tmp != '\0' ? tmp : "/tmp", info, error)
                  : output.open(o.output, info, error);
    if (!opened) {
        std::fprintf(stderr, "morvane-render: %s\n", error.c_str());
        return 1;
    }
    SNDFILE* const file = output.file();
    sf_set_string(file, SF_STR_SOFTWARE, "morvane-render");
    // This is the text that FileInput::open() searches for when the file is later given to --sync.
    if (o.sync_out)
        sf_set_string(file, SF_STR_COMMENT, FileInput::kSyncComment);
    // Samples beyond full scale are held at the limit when converted to integers: 1.2 in pcm16
    // becomes 32767 instead of wrapping to a negative value.
    sf_command(file, SFC_SET_CLIPPING, nullptr, SF_TRUE);

    // The connections are set before dsp(), the step in which the object prepares for signals at
    // this rate and vector size.
    for (int k = 0; k < 5; ++k)
        object->connect(k, sources[k].is_signal());
    object->dsp(o.rate, o.vector);
    // These are the inlets that take a constant as a message. Inlet 1 is left out because a
    // constant there is sent as a signal. The values are sent before the first vector runs.
    for (int k : {0, 2, 3})
        if (sources[k].kind == Source::Constant)
            object->send_float(k, sources[k].a);

    // The bar is drawn on a terminal alone, and for renders longer than one second of sound.
    const bool progress =
        !o.quiet && isatty(STDERR_FILENO) && total > static_cast<long long>(o.rate);
    // Allocated once at full vector size and reused; a shorter last vector fills just the front.
    std::vector<std::vector<double>> inputs(
        5, std::vector<double>(static_cast<std::size_t>(o.vector)));
    std::vector<double> interleaved(static_cast<std::size_t>(o.vector * channels));
    double peak = 0.0;
    long long cycles = 0;
    std::size_t next_event = 0;
    int shown = -1;
    bool ok = true;
    for (long long start = 0; start < total && ok; start += o.vector) {
        // The last vector may be short: 100 samples with a vector of 64 run as 64 and then 36.
        const long n = static_cast<long>(std::min<long long>(o.vector, total - start));
        // Messages due before this vector's end take effect at its start.
        while (next_event < events.size() &&
               events[next_event].at < static_cast<double>(start + n)) {
            // With a vector of 64, a message at sample 100 is sent before the vector that starts
            // at 64, because 100 is less than 128. The events are sorted, so one index is enough
            // to go through them.
            const Event& e = events[next_event++];
            if (e.bang)
                object->send_bang(e.inlet);
            else
                object->send_float(e.inlet, e.value);
        }
        // An inlet without a signal keeps a null pointer.
        std::vector<const double*> pointers(5, nullptr);
        for (int k = 0; k < 5; ++k) {
            if (!sources[k].is_signal())
                continue;
            // Each sample is asked for once and in rising order, which file and master sources
            // need because they keep their own position.
            for (long i = 0; i < n; ++i)
                inputs[static_cast<std::size_t>(k)][static_cast<std::size_t>(i)] =
                    sample(sources[k], start + i, total, o.rate);
            pointers[static_cast<std::size_t>(k)] = inputs[static_cast<std::size_t>(k)].data();
            // Checked after each vector, so a file that breaks off stops the render instead of
            // continuing as silence. A file that is merely shorter than the render does not count
            // as failed.
            if (sources[k].file != nullptr && sources[k].file->failed()) {
                std::fprintf(stderr, "morvane-render: %s\n", sources[k].file->error().c_str());
                ok = false;
            }
        }
        if (!ok)
            break;
        std::vector<std::vector<double>> outs;
        // Writes its results into outs, where 0 is the sound and 1 the sync outlet.
        if (!object->run(pointers, outs, n)) {
            std::fprintf(stderr, "morvane-render: the object added no perform routine\n");
            ok = false;
            break;
        }
        for (long i = 0; i < n; ++i) {
            const double a = outs[0][static_cast<std::size_t>(i)];
            // Measured before the samples are converted for the file, so the peak can be above 1
            // even where the written samples are clipped.
            peak = std::max(peak, std::fabs(a));
            // The comparison adds 1 for each sample where the sync outlet is exactly 1, which
            // counts the cycles.
            cycles += outs[1][static_cast<std::size_t>(i)] == 1.0;
            // Frames are stored one after the other: with two channels, frame 3 uses places 6 and
            // 7.
            interleaved[static_cast<std::size_t>(i * channels)] = a;
            if (channels == 2)
                interleaved[static_cast<std::size_t>(i * channels + 1)] =
                    outs[1][static_cast<std::size_t>(i)];
        }
        // Fewer frames written than given is a failure, such as a full disk; the loop ends through
        // ok.
        if (sf_writef_double(file, interleaved.data(), n) != n) {
            std::fprintf(stderr, "morvane-render: cannot write %s: %s\n", o.output.c_str(),
                         sf_strerror(file));
            ok = false;
        }
        if (progress) {
            const int percent = static_cast<int>(100 * (start + n) / total);
            // Redrawn when the whole percentage changes, so a long render does not flood the
            // terminal. shown starts at -1 so that 0% is drawn as well.
            if (percent != shown) {
                shown = percent;
                // The bar is 40 characters wide: 37% fills 37 * 40 / 100 = 14 of them.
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
    if (!ok) {
        // A file that already had the output's name is still as it was, because nothing has been
        // renamed yet.
        output.abandon();
        return 1;
    }
    if (!output.commit(error)) {
        std::fprintf(stderr, "morvane-render: %s\n", error.c_str());
        return 1;
    }
    // Comes after commit(), since the header is complete once the sound file has been closed.
    if (to_stdout && !copy_to_stdout(output.read_back(), error)) {
        std::fprintf(stderr, "morvane-render: %s\n", error.c_str());
        return 1;
    }
    if (!o.quiet) {
        // A peak of 0.5 is about -6.0 dBFS. Silence has no logarithm and is shown as minus
        // infinity.
        const double db = peak > 0 ? 20.0 * std::log10(peak) : -INFINITY;
        // Standard output is carrying the sound when the output is "-", so the summary must not be
        // mixed into it.
        std::fprintf(to_stdout ? stderr : stdout,
                     "%s: %.3f s at %g Hz, peak %.3f (%.1f dBFS), %lld cycles%s\n",
                     to_stdout ? "standard output" : o.output.c_str(),
                     static_cast<double>(total) / o.rate, o.rate, peak, db, cycles,
                     (info.format & SF_FORMAT_TYPEMASK) == SF_FORMAT_RF64 ? " (RF64)" : "");
    }
    return 0;
}

} // namespace

// Help comes first, then the version, then the description, so the earliest of these wins when
// several are given. A bad option is refused even beside --help, because the whole command line is
// parsed before anything is acted on.
int main(int argc, char** argv) {
    try {
        const Options o = parse_options(argc, argv);
        if (o.help) {
            std::fputs(kUsage, stdout);
            return 0;
        }
        if (o.version) {
            std::printf("morvane-render %s\n", MORVANE_VERSION_STRING);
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
