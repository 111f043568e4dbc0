// SPDX-License-Identifier: MIT
#include "output_format.h"

#include "argument_values.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <string>

namespace morvane_render {

namespace {

// The largest data a WAV file holds: its sizes are 32-bit. The test suite lowers it with
// MORVANE_RENDER_WAV_LIMIT (bytes) to see the RF64 choice without writing gigabytes.
double wav_limit_bytes() {
    const char* configured = std::getenv("MORVANE_RENDER_WAV_LIMIT");
    const double limit = 4294967295.0 - 1024.0; // the RIFF size, less room for the header
    return configured != nullptr ? std::min(limit, std::atof(configured)) : limit;
}

// The major and sample format for the output's extension (lower or upper case); an extension
// this program does not write is refused, never written as WAV under another name. Float WAV
// is WAVE_FORMAT_EXTENSIBLE: a plain float format chunk lacks the size field that readers such
// as sox warn about.
int output_format(const Options& o, bool too_large_for_wav) {
    const std::string& path = o.output;
    const auto slash = path.rfind('/');
    const auto dot = path.rfind('.');
    std::string extension;
    if (path != "-" && dot != std::string::npos && (slash == std::string::npos || dot > slash + 1))
        for (char c : path.substr(dot + 1))
            extension += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    const int pcm = o.format == "pcm16"   ? SF_FORMAT_PCM_16
                    : o.format == "pcm24" ? SF_FORMAT_PCM_24
                                          : SF_FORMAT_FLOAT;
    if (extension.empty() || extension == "wav") {
        if (too_large_for_wav)
            return SF_FORMAT_RF64 | pcm;
        return SF_FORMAT_WAV | pcm;
    }
    if (extension == "aiff" || extension == "aif")
        return SF_FORMAT_AIFF | pcm;
    if (extension == "flac") {
        if (o.format_given && o.format == "float")
            bad("bad format \"float\" for \"" + path + "\": FLAC holds pcm16 or pcm24");
        return SF_FORMAT_FLAC | (o.format_given ? pcm : SF_FORMAT_PCM_24);
    }
    if (extension == "ogg" || extension == "oga" || extension == "mp3") {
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
        " names no format this program writes (.wav, .flac, .aiff, .aif, .ogg, .oga, .mp3)");
}

} // namespace

SF_INFO output_info(const Options& o, long long total, int channels) {
    const int bytes_per_sample = o.format == "pcm16" ? 2 : o.format == "pcm24" ? 3 : 4;
    const double planned_bytes = static_cast<double>(total) * channels * bytes_per_sample;
    SF_INFO info{};
    info.samplerate = static_cast<int>(o.rate);
    info.channels = channels;
    info.format = output_format(o, planned_bytes > wav_limit_bytes());
    if (!sf_format_check(&info))
        bad("cannot write \"" + o.output + "\": this libsndfile cannot write that format with " +
            std::to_string(channels) + " channel(s) at " + std::to_string(info.samplerate) + " Hz");
    return info;
}

bool is_rf64(int format) {
    return (format & SF_FORMAT_TYPEMASK) == SF_FORMAT_RF64;
}

} // namespace morvane_render
