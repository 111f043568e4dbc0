// SPDX-License-Identifier: MIT
// A sound file read as a signal, one block at a time: memory stays bounded whatever the file,
// or its header, says, from files and pipes alike.
#pragma once

#include <sndfile.h>

#include <string>
#include <vector>

namespace morvane_render {

class FileInput {
public:
    FileInput() = default;
    FileInput(const FileInput&) = delete;
    FileInput& operator=(const FileInput&) = delete;
    ~FileInput();

    // channel: 1-based; 0 picks one (the sync channel of a file made with --sync-out when
    // `for_sync`, else 1). Says which channel it reads when the file has more than one.
    bool open(const std::string& path, int channel, bool for_sync, double rate, std::string& error);

    // The next sample of the channel; 0 (silence) once the file has ended. Sets failed() when
    // the stream ends before the frames its header announced.
    double next();

    bool failed() const { return !error_.empty(); }
    const std::string& error() const { return error_; }

    // Once, after the file has ended: the note that the rest of the render reads silence from
    // it, naming the sample where that starts. Empty otherwise.
    std::string take_end_note();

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
    bool ended_ = false, end_noted_ = false;
    std::string error_;
};

} // namespace morvane_render
