// SPDX-License-Identifier: MIT
// Where the render goes, and how it gets there safely. A regular file (or a new one) is written
// under a short hidden temporary name in the same directory and renamed over the final name
// when complete, with the mode (and, for root, the owner) of the file it replaces; a symbolic
// link is followed to its target; a device is written directly; a FIFO, a pipe or a socket is
// refused, since a WAV header is written last and needs a file it can seek in. Standard output
// ("-o -") is rendered into an unnamed file of its own and copied out when complete.
#pragma once

#include "float_wav_writer.h"

#include <sndfile.h>

#include <memory>
#include <string>

namespace morvane_render {

// What the file says of itself besides the sound.
struct OutputTags {
    std::string software; // the program that wrote it
    std::string comment;  // empty for none
};

// Float WAV is written by the program's own writer (its format chunk is the one readers take
// without a warning); every other format by libsndfile.
class Output {
public:
    Output() = default;
    Output(const Output&) = delete;
    Output& operator=(const Output&) = delete;
    ~Output();

    // For standard output: a file in `directory` that loses its name as soon as it is made, so
    // that nothing is left there however the program ends (a signal, a reader that stops
    // reading); read back through read_back() once committed.
    bool open_unnamed(const std::string& directory, SF_INFO& info, const OutputTags& tags,
                      std::string& error);

    // `path` as given on the command line. With `no_clobber`, commit() never replaces a file.
    bool open(const std::string& path, SF_INFO& info, const OutputTags& tags, bool no_clobber,
              std::string& error);

    // `frames` interleaved frames; libsndfile clips what an integer format cannot hold.
    bool write(const double* samples, long frames, std::string& error);

    // Closes the file and puts it under its final name. `kept` is set when --no-clobber kept a
    // file that appeared under that name during the render.
    bool commit(std::string& error, bool& kept);

    // Closes and removes the unfinished file.
    void abandon();

    // The committed file of open_unnamed(), from its start; -1 for any other.
    int read_back() const;

private:
    // Starts the file in `fd` (taken), by the writer the format needs.
    bool start(int fd, bool close_fd, SF_INFO& info, const OutputTags& tags, std::string& error);
    bool is_open() const { return file_ != nullptr || wav_ != nullptr; }
    bool finish_file();

    std::string final_, temporary_;
    SNDFILE* file_ = nullptr;
    std::unique_ptr<FloatWavWriter> wav_;
    bool no_clobber_ = false;
    int unnamed_ = -1; // the descriptor of open_unnamed()'s file
};

// The regular file that writing `path` would replace, after its symbolic links; empty when it
// would replace none (a new name, a device, standard output).
std::string file_replaced_by(const std::string& path);

// Copies a finished file, open as `fd`, to standard output, whatever that is (a pipe, a file,
// a terminal).
bool copy_to_stdout(int fd, std::string& error);

} // namespace morvane_render
