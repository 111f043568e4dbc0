// SPDX-License-Identifier: MIT
// libsndfile's failures in the program's own words: "cannot read PATH: REASON", the reason as
// the system words it (strerror) or as a plain phrase, never libsndfile's "System error : ...".
#pragma once

#include <sndfile.h>

#include <string>

namespace morvane_render {

// Why sf_open(path, SFM_READ) just failed.
std::string reading_error(const std::string& path);

// Why the last call on `file` failed (null: the last sf_open).
std::string sound_file_error(SNDFILE* file);

} // namespace morvane_render
