// SPDX-License-Identifier: MIT
#include "sound_file_errors.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <initializer_list>

namespace morvane_render {

namespace {

// libsndfile's text without its "System error : " or "Error : " heading and its full stop.
std::string plain(const char* text) {
    std::string s = text != nullptr ? text : "";
    for (const char* heading : {"System error : ", "Error : ", "Error: "})
        if (s.rfind(heading, 0) == 0)
            s = s.substr(std::strlen(heading));
    while (!s.empty() && (s.back() == '.' || s.back() == '\n' || s.back() == ' '))
        s.pop_back();
    return s.empty() ? "an error libsndfile does not name" : s;
}

} // namespace

std::string reading_error(const std::string& path) {
    const int code = sf_error(nullptr);
    const std::string libsndfile = plain(sf_strerror(nullptr));
    // What the system says of the file itself comes first: missing, unreadable, a directory.
    struct stat status {};
    if (stat(path.c_str(), &status) != 0)
        return std::strerror(errno);
    if (S_ISDIR(status.st_mode))
        return "it is a directory";
    if (access(path.c_str(), R_OK) != 0) // not opened again: a FIFO would wait for a writer
        return std::strerror(errno);
    switch (code) {
    case SF_ERR_UNRECOGNISED_FORMAT:
        return "not a sound file (no format libsndfile reads: WAV, RF64, AIFF, FLAC, Ogg, ...)";
    case SF_ERR_MALFORMED_FILE:
        return "a damaged sound file (" + libsndfile + ")";
    case SF_ERR_UNSUPPORTED_ENCODING:
        return "a sound file whose sample encoding libsndfile does not decode";
    default:
        return libsndfile;
    }
}

std::string sound_file_error(SNDFILE* file) {
    return plain(sf_strerror(file));
}

} // namespace morvane_render
