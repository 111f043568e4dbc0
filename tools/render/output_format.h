// SPDX-License-Identifier: MIT
// The sound file format of the output: its extension's, with the sample format of -f, WAV
// growing into RF64 when the render would not fit a WAV file's 32-bit sizes.
#pragma once

#include "options.h"

#include <sndfile.h>

namespace morvane_render {

// The SF_INFO for writing `total` samples of `channels` channels at the rate; a UsageError for
// an extension this program does not write, a sample format the file cannot hold, or a format
// this libsndfile cannot write.
SF_INFO output_info(const Options& o, long long total, int channels);

// Whether `format` (SF_INFO::format) is RF64.
bool is_rf64(int format);

} // namespace morvane_render
