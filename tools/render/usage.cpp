// SPDX-License-Identifier: MIT
#include "usage.h"

#include <morvane/MorvaneVersion.h>

#include <cstdio>

namespace morvane_render {

// Holds the help text and prints the version and licence. The text is a raw string literal, so
// line breaks, indentation and quotes are kept exactly as typed, and a closing parenthesis
// directly followed by a double quote would end it early. Nothing in it is computed: defaults,
// limits and accepted forms are typed out by hand, so a change to kLowestFrequency or to the
// message keys parse_event accepts has to be repeated here. The extern declaration in usage.h is
// what lets other sources link to this const pointer.
const char* const kUsage = R"(usage: morvane-render [options] -o OUTPUT

Renders the morvane~ oscillator to a sound file (WAV, RF64, FLAC, AIFF, Ogg Vorbis or MP3),
through the plug-in file itself.

Output:
  -o, --output PATH       the sound file to write (required unless --describe); its extension
                          gives the format: .wav (RF64 when too large for WAV), .flac,
                          .aiff or .aif, .ogg or .oga (Vorbis), .mp3 (where libsndfile writes
                          it); without one, WAV. "-" writes WAV to standard output (the summary
                          then goes to standard error); /dev/stdout is refused when it is a pipe
      --no-clobber        refuse to replace a file that exists (exit 2, the file untouched)
  -d, --duration TIME     length of the render (default 2s), also M:SS or M:SS.s
  -r, --rate HZ           sample rate (default 44100)
  -n, --vector N          signal vector size in samples (default 64)
  -f, --format FORMAT     float (32-bit float, default), pcm16 or pcm24 (clipped, never wrapped);
                          FLAC holds pcm16 or pcm24 (default pcm24), .ogg and .mp3 none. Float
                          WAV is written as WAVE_FORMAT_EXTENSIBLE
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
      file:PATH[:CH]      channel CH (default 1) of a sound file, sample by sample (a signal);
                          a file shorter than the render reads 0 (silence) after its end, with
                          a note
  SYNC is one of
      HZ                  pulses of a master oscillator at HZ, e.g. 110 or 110Hz
      file:PATH[:CH]      a sound file; every sample >= 1 restarts the cycle. Without CH, a
                          file made with --sync-out is read from its sync channel (2), any
                          other from channel 1

Messages at given times (repeatable; at the same time, in the order given; every one before
the end of the render):
      --at TIME:freq=HZ   --at TIME:clip=VALUE   --at TIME:skew=VALUE   --at TIME:bang

TIME is seconds (2.5 or 2.5s), milliseconds (250ms) or samples (1000smp).

Values the object bounds (a constant, a line's ends, an LFO's bounds, an --at value) are
rendered as the object renders them, with a note on standard error that says what is rendered
instead: a frequency below 0.0001 Hz or above half the sample rate, a clip outside 0..1, a
skew outside -1..1. A frequency that is never above 0 Hz renders no oscillator (the output
stands still) and is refused. Values from files are not checked ahead.

Other:
      --plugin PATH       the plug-in file; a name without a slash is in the current
                          directory (default: externals/morvane~.so beside bin/ in a build
                          tree, lib/morvane/morvane~.so beside bin/ when installed)
      --describe          print the object's inlets, outlets and messages as JSON, and exit
  -q, --quiet             no progress bar and no summary
  -h, --help              this text
      --version           the version and the licence

The output is written under a short hidden temporary name in the same directory and renamed
when complete, keeping the mode (and, for root, the owner) of a file it replaces; a symbolic
link is written through to its target; a device such as /dev/null is written directly; a FIFO
or a pipe is refused (a WAV header needs a file it can seek in: use "-o -" for a pipe). A
render too large for a WAV file (4 GiB) is written as RF64.

Exit status: 0 done, 1 failed (plug-in, input or output file), 2 bad arguments (a file that
--no-clobber keeps included); stopped by SIGINT, SIGTERM or SIGHUP, it removes the unfinished
file and dies of that signal.
)";

// Writes to standard output, whereas the notes in value_notes.cpp go to standard error, so the
// version can be captured on its own. The version text comes from a macro, which the preprocessor
// fills in when this source is compiled; a new version therefore shows only after a rebuild, with
// no edit here. The function keeps no state and returns normally, so ending the program is left to
// the caller.
void print_version() {
    // The adjacent literals are joined into one format string before printf sees it, so each has
    // to end with its own line break or two lines would run together. The single %s takes
    // MORVANE_VERSION_STRING, which must therefore be a C string: with "1.2.0" the first line
    // would read "morvane-render 1.2.0". Because the licence text is part of the format too, a
    // percent sign added to it would have to be written as %%.
    std::printf("morvane-render %s\n"
                "Copyright (c) 2026 The morvane~ developers\n"
                "Licence: MIT (SPDX-License-Identifier: MIT). This is free software: you may\n"
                "use, change and pass it on under the terms of the MIT licence; there is no\n"
                "warranty.\n",
                MORVANE_VERSION_STRING);
}

} // namespace morvane_render
