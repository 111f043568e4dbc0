// SPDX-License-Identifier: MIT
#include "file_input.h"

#include "sound_file_errors.h"

#include <cstdio>
#include <cstring>

namespace morvane_render {

// Reads one channel of a sound file as a stream of samples, decoding it in blocks of 4096 frames.
// open() settles which channel to read and sizes the block. next() then hands out one sample per
// call and refills the block when it has been used up. The end of the file turns into silence, and
// a stream shorter than its header promised also leaves an error. The destructor closes the file,
// also after an open() that failed on the channel number.
FileInput::~FileInput() {
    if (file_ != nullptr)
        sf_close(file_);
}

bool FileInput::open(const std::string& path, int channel, bool for_sync, double rate,
                     std::string& error) {
    path_ = path;
    file_ = sf_open(path.c_str(), SFM_READ, &info_);
    if (file_ == nullptr) {
        error = "cannot read " + path + ": " + reading_error(path);
        return false;
    }
    if (channel == 0) {
        const char* comment = sf_get_string(file_, SF_STR_COMMENT);
        const bool sync_channel_two = info_.channels >= 2 && comment != nullptr &&
                                      std::strstr(comment, kSyncComment) != nullptr;
        channel = for_sync && sync_channel_two ? 2 : 1;
    }
    if (channel > info_.channels) {
        error = path + " has " + std::to_string(info_.channels) + " channel" +
                (info_.channels == 1 ? "" : "s") + ", not " + std::to_string(channel);
        return false;
    }
    channel_ = channel - 1;
    if (info_.channels > 1)
        std::fprintf(stderr, "morvane-render: note: reading channel %d of %s (of %d)\n", channel,
                     path.c_str(), info_.channels);
    if (static_cast<double>(info_.samplerate) != rate)
        std::fprintf(stderr,
                     "morvane-render: note: %s is at %d Hz, read sample by sample at %g Hz\n",
                     path.c_str(), info_.samplerate, rate);
    // The block holds whole frames, all channels interleaved: 4096 frames of stereo take 8192
    // doubles.
    block_.resize(static_cast<std::size_t>(kBlockFrames * info_.channels));
    return true;
}

double FileInput::next() {
    if (position_ == frames_in_block_) {
        if (ended_)
            return 0.0;
        frames_in_block_ = sf_readf_double(file_, block_.data(), kBlockFrames);
        position_ = 0;
        read_ += frames_in_block_;
        if (frames_in_block_ <= 0) {
            // With both counters at 0, later calls come back into this branch and stop at the
            // ended_ test.
            frames_in_block_ = 0;
            ended_ = true;
            // SF_COUNT_MAX stands for a length that is not known, so it promises nothing that
            // could be missed.
            if (read_ < info_.frames && info_.frames != SF_COUNT_MAX)
                error_ = path_ + " ends after " + std::to_string(read_) + " of the " +
                         std::to_string(info_.frames) + " frames its header announces";
            return 0.0;
        }
    }
    // Frame 5 of a stereo file read from its second channel is at 5 * 2 + 1 = 11.
    return block_[static_cast<std::size_t>(position_++ * info_.channels + channel_)];
}

std::string FileInput::take_end_note() {
    // A file that failed has its own error, so it gets no note as well.
    if (!ended_ || end_noted_ || failed())
        return "";
    end_noted_ = true;
    return path_ + " ends after " + std::to_string(read_) + " sample" + (read_ == 1 ? "" : "s") +
           ", before the render does: the rest reads 0 (silence) from it";
}

} // namespace morvane_render
