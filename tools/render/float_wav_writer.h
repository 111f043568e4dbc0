// SPDX-License-Identifier: MIT
// 32-bit float WAV written as every reader takes it without a warning: WAVE_FORMAT_IEEE_FLOAT
// with the 18-byte format chunk whose size field (cbSize, 0) a non-PCM format needs, a fact
// chunk with the frame count, a LIST INFO chunk (software and comment), then the data.
// libsndfile writes a 16-byte format chunk for float, which sox reports as "wave header missing
// extended part of fmt chunk", and WAVE_FORMAT_EXTENSIBLE draws the same warning from sox.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace morvane_render {

class FloatWavWriter {
public:
    FloatWavWriter() = default;
    FloatWavWriter(const FloatWavWriter&) = delete;
    FloatWavWriter& operator=(const FloatWavWriter&) = delete;
    ~FloatWavWriter();

    // Writes into `fd` from its start, first the header with sizes for no data. With
    // `close_when_finished`, the writer closes `fd` in finish() or its destructor. `comment`
    // may be empty (no ICMT).
    bool open(int fd, bool close_when_finished, int channels, int sample_rate,
              const std::string& software, const std::string& comment, std::string& error);

    // `frames` interleaved frames of `channels` samples, each rounded to the nearest float.
    bool write(const double* samples, long frames, std::string& error);

    // Writes the header again with the sizes of the data written (and closes the file, if it
    // is the writer's to close). On a file that cannot seek (a device such as /dev/null) the
    // first header stays.
    bool finish(std::string& error);

    // The file's size limit: the RIFF size is 32-bit.
    static constexpr std::uint64_t kMaxDataBytes = 0xFFFFFFFFull - 1024;

private:
    std::vector<unsigned char> header(std::uint64_t data_bytes) const;
    bool write_all(const unsigned char* bytes, std::size_t size, std::string& error);

    int fd_ = -1;
    bool close_fd_ = true;
    int channels_ = 1, sample_rate_ = 44100;
    std::string software_, comment_;
    std::uint64_t data_bytes_ = 0;
    std::vector<unsigned char> block_; // the samples of one write, little-endian
};

} // namespace morvane_render
