// SPDX-License-Identifier: MIT
#include "float_wav_writer.h"

#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace morvane_render {

namespace {

// Builds a float WAV file on a descriptor in three steps: open() writes a header for no data,
// write() appends samples and counts their bytes, and finish() seeks back and writes the header
// again with the real sizes. The second header must cover the first exactly, which holds because
// its length depends on the software and comment texts alone, and open() fixes those. Numbers are
// split into bytes by shifting, so the file is little-endian on any machine.
constexpr std::uint16_t kIeeeFloat = 3; // WAVE_FORMAT_IEEE_FLOAT

void put_tag(std::vector<unsigned char>& out, const char* tag) {
    for (int k = 0; k < 4; ++k)
        out.push_back(static_cast<unsigned char>(tag[k]));
}

void put_u16(std::vector<unsigned char>& out, std::uint32_t value) {
    out.push_back(static_cast<unsigned char>(value & 0xFF));
    out.push_back(static_cast<unsigned char>((value >> 8) & 0xFF));
}

// Keeps the low 32 bits of a wider value, least significant byte first.
void put_u32(std::vector<unsigned char>& out, std::uint64_t value) {
    for (int shift = 0; shift < 32; shift += 8)
        out.push_back(static_cast<unsigned char>((value >> shift) & 0xFF));
}

// An INFO text: NUL-terminated, padded to an even size as every RIFF chunk is.
void put_info(std::vector<unsigned char>& out, const char* tag, const std::string& text) {
    // The size counts the NUL but not the padding: "abcd" gives size 5 and then one padding byte,
    // "abc" gives size 4 and none.
    const std::size_t size = text.size() + 1;
    put_tag(out, tag);
    put_u32(out, size);
    for (char c : text)
        out.push_back(static_cast<unsigned char>(c));
    out.push_back(0);
    if (size % 2 != 0)
        out.push_back(0);
}

} // namespace

FloatWavWriter::~FloatWavWriter() {
    if (fd_ >= 0 && close_fd_)
        close(fd_);
}

std::vector<unsigned char> FloatWavWriter::header(std::uint64_t data_bytes) const {
    std::vector<unsigned char> info;
    put_tag(info, "INFO");
    put_info(info, "ISFT", software_);
    if (!comment_.empty())
        put_info(info, "ICMT", comment_);

    // Bytes per frame: 8 for stereo. At 44100 Hz the byte rate below is then 352800.
    const std::uint32_t block_align = static_cast<std::uint32_t>(channels_) * 4;
    std::vector<unsigned char> out;
    put_tag(out, "RIFF");
    put_u32(out, 0); // the RIFF size, set below
    put_tag(out, "WAVE");
    put_tag(out, "fmt ");
    put_u32(out, 18);
    put_u16(out, kIeeeFloat);
    put_u16(out, static_cast<std::uint32_t>(channels_));
    put_u32(out, static_cast<std::uint32_t>(sample_rate_));
    put_u32(out, static_cast<std::uint64_t>(sample_rate_) * block_align);
    put_u16(out, block_align);
    put_u16(out, 32); // bits per sample
    put_u16(out, 0);  // cbSize: no further format bytes
    put_tag(out, "fact");
    put_u32(out, 4);
    // The frame count: 8000 bytes of stereo are 1000 frames.
    put_u32(out, data_bytes / block_align);
    put_tag(out, "LIST");
    put_u32(out, info.size());
    for (unsigned char byte : info)
        out.push_back(byte);
    put_tag(out, "data");
    put_u32(out, data_bytes);
    // The RIFF size leaves out its own tag and size field, the first 8 bytes. It is known once the
    // rest is built, so bytes 4 to 7 are filled in afterwards.
    const std::uint64_t riff_size = out.size() - 8 + data_bytes + (data_bytes % 2);
    for (int k = 0; k < 4; ++k)
        out[static_cast<std::size_t>(4 + k)] =
            static_cast<unsigned char>((riff_size >> (8 * k)) & 0xFF);
    return out;
}

bool FloatWavWriter::write_all(const unsigned char* bytes, std::size_t size, std::string& error) {
    while (size > 0) {
        // One call may take just part of the bytes, so the loop goes on from where it stopped. A
        // call interrupted by a signal is repeated, and a result of 0 counts as a failure so that
        // the loop cannot spin.
        const ssize_t written = ::write(fd_, bytes, size);
        if (written < 0 && errno == EINTR)
            continue;
        if (written <= 0) {
            error = written < 0 ? std::strerror(errno) : "nothing could be written";
            return false;
        }
        bytes += written;
        size -= static_cast<std::size_t>(written);
    }
    return true;
}

bool FloatWavWriter::open(int fd, bool close_when_finished, int channels, int sample_rate,
                          const std::string& software, const std::string& comment,
                          std::string& error) {
    fd_ = fd;
    close_fd_ = close_when_finished;
    channels_ = channels;
    sample_rate_ = sample_rate;
    software_ = software;
    comment_ = comment;
    const std::vector<unsigned char> first = header(0);
    return write_all(first.data(), first.size(), error);
}

bool FloatWavWriter::write(const double* samples, long frames, std::string& error) {
    const std::size_t count =
        static_cast<std::size_t>(frames) * static_cast<std::size_t>(channels_);
    block_.resize(count * 4);
    for (std::size_t k = 0; k < count; ++k) {
        const float value = static_cast<float>(samples[k]);
        std::uint32_t bits;
        // Copies the bit pattern, not the value: 1.0 is 0x3F800000 and is stored as 00 00 80 3F.
        std::memcpy(&bits, &value, sizeof bits);
        for (std::size_t b = 0; b < 4; ++b)
            block_[k * 4 + b] = static_cast<unsigned char>((bits >> (8 * b)) & 0xFF);
    }
    if (!write_all(block_.data(), block_.size(), error))
        return false;
    // Counted after the whole block is written, so the final header describes complete writes.
    data_bytes_ += block_.size();
    return true;
}

bool FloatWavWriter::finish(std::string& error) {
    bool ok = true;
    if (lseek(fd_, 0, SEEK_SET) == 0) {
        const std::vector<unsigned char> last = header(data_bytes_);
        ok = write_all(last.data(), last.size(), error);
    }
    // The close comes before the test of ok, so the descriptor is released even when the header
    // failed, and the first error is the one kept.
    if (close_fd_ && close(fd_) != 0 && ok) {
        error = std::strerror(errno);
        ok = false;
    }
    // Keeps the destructor from closing the same descriptor again.
    fd_ = -1;
    return ok;
}

} // namespace morvane_render
