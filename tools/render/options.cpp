// SPDX-License-Identifier: MIT
#include "options.h"

#include "argument_values.h"

#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cmath>
#include <cstdlib>

namespace morvane_render {

namespace {

// The plug-in file beside this program: externals/ beside bin/ in a build tree; installed, the
// path from bin/ to the libraries, found through where the program really is (PATH and symbolic
// links alike).
std::string default_plugin_path() {
    // The result is a guess at a path, and the plug-in is never opened here. For a program at
    // /work/bin/tool, dir is /work/bin, parent is /work and the first candidate lies in
    // /work/externals.
    char buffer[PATH_MAX];
    // readlink writes no terminating zero, so one byte of the buffer is held back for the one
    // added below.
    const ssize_t length = readlink("/proc/self/exe", buffer, sizeof buffer - 1);
    if (length <= 0)
        return "morvane~.so";
    buffer[length] = '\0';
    std::string exe(buffer);
    std::string dir = exe.substr(0, exe.rfind('/'));
    std::string parent = dir.substr(0, dir.rfind('/'));
    const std::string build_tree = parent + "/externals/morvane~.so";
#if defined(MORVANE_RENDER_INSTALLED_PLUGIN)
    // A build tree wins whenever its plug-in exists. The installed path, relative to the program's
    // directory, is returned without a check of its own.
    if (access(build_tree.c_str(), F_OK) != 0)
        return dir + "/" + MORVANE_RENDER_INSTALLED_PLUGIN;
#endif
    return build_tree;
}

} // namespace

// Walks argv once from left to right. A repeated option overwrites its earlier value, except --at,
// which collects its values in order.
Options parse_options(int argc, char** argv) {
    Options o;
    o.plugin = default_plugin_path();
    // Takes i by reference so that the main loop skips the word consumed here. That word is taken
    // as it stands, so "-o -q" names an output file "-q".
    auto value = [&](int& i, const std::string& name) -> std::string {
        // Relies on bad() not returning, since the read below would otherwise go past the last
        // argument.
        if (i + 1 >= argc)
            bad("option " + name + " needs a value");
        return argv[++i];
    };
    for (int i = 1; i < argc; ++i) {
        std::string arg = argv[i];
        std::string inline_value;
        // Kept apart from inline_value because "--output=" supplies an empty value and must not
        // consume the next word. Flags test it too, so "--quiet=1" ends up as an unknown option.
        bool has_inline = false;
        // Only long options split, at the first equals sign: "--freq=a=b" gives the name --freq
        // and the value "a=b".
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
            // The comparison with floor also rejects NaN, which passes both range tests.
            if (o.rate < 1000 || o.rate > 768000 || o.rate != std::floor(o.rate))
                bad("bad sample rate \"" + text +
                    "\": expected a whole number of Hz from 1000 to 768000 (a WAV file holds "
                    "whole rates only)");
        } else if (arg == "-n" || arg == "--vector") {
            const std::string text = take(arg);
            const double n = number(text, "vector size");
            if (n != std::floor(n) || n < 1 || n > 65536)
                bad("bad vector size \"" + text + "\": expected a whole number from 1 to 65536");
            // The cast is exact because n is already known to be whole and within range.
            o.vector = static_cast<long>(n);
        } else if (arg == "-f" || arg == "--format") {
            o.format = take(arg);
            o.format_given = true;
            if (o.format != "float" && o.format != "pcm16" && o.format != "pcm24")
                bad("bad format \"" + o.format + "\": expected float, pcm16 or pcm24");
        } else if (arg == "-a" || arg == "--arg") {
            const std::string text = take(arg);
            char* end = nullptr;
            errno = 0;
            o.arg = std::strtoll(text.c_str(), &end, 10);
            // Empty text needs its own test, as strtoll then leaves end on the terminating zero.
            // For "12x" end stops at the x.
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
        else if (arg == "--no-clobber" && !has_inline)
            o.no_clobber = true;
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
    // Checked after the loop so that --help, --describe or --version lifts the requirement from
    // any position.
    if (!o.help && !o.describe && !o.version && o.output.empty())
        bad("no output file: give -o OUTPUT.wav");
    return o;
}

} // namespace morvane_render
