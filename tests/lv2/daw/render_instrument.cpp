// SPDX-License-Identifier: MIT
// Renders an LV2 instrument offline through the project's lilv host (tests/lv2/Lv2TestHost):
// the reference that the hosts' own renders are compared with.
//
//   render_instrument BUNDLE_DIR URI RATE BLOCK FRAMES NOTES_FILE OUT.raw
//
// NOTES_FILE holds MIDI messages as lines "frame status data1 data2" in frame order (decimal,
// frames counted from the start of the render; lines starting with '#' are comments). Every control
// input keeps its default. The plug-in runs FRAMES frames in blocks of BLOCK (the last may be
// shorter), each block's messages sent as one atom sequence at their frames within it. OUT.raw gets
// FRAMES frames of the left and right outputs as interleaved 32-bit floats (native order).
#include "Lv2TestHost.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

struct Message {
    long frame;
    uint8_t bytes[3];
    uint32_t size;
};

long parse_count(const char* text, const char* what, long least) {
    char* end = nullptr;
    const long value = std::strtol(text, &end, 10);
    if (end == text || *end != '\0' || value < least)
        throw std::runtime_error(std::string("bad ") + what + ": " + text);
    return value;
}

std::vector<Message> read_notes(const std::string& path) {
    std::ifstream in(path);
    if (!in)
        throw std::runtime_error("cannot read " + path);
    std::vector<Message> messages;
    std::string line;
    for (int number = 1; std::getline(in, line); ++number) {
        if (line.empty() || line[0] == '#')
            continue;
        std::istringstream fields(line);
        long frame, status, data1, data2;
        if (!(fields >> frame >> status >> data1 >> data2) || frame < 0 || status < 0x80 ||
            status > 0xEF || data1 < 0 || data1 > 127 || data2 < 0 || data2 > 127)
            throw std::runtime_error(
                path + ":" + std::to_string(number) +
                ": expected \"frame status data1 data2\" of a channel message");
        if (!messages.empty() && frame < messages.back().frame)
            throw std::runtime_error(path + ":" + std::to_string(number) +
                                     ": before the line above (messages go in frame order)");
        const long kind = status & 0xF0;
        // Program change and channel pressure have one data byte.
        const uint32_t size = kind == 0xC0 || kind == 0xD0 ? 2 : 3;
        messages.push_back({frame,
                            {static_cast<uint8_t>(status), static_cast<uint8_t>(data1),
                             static_cast<uint8_t>(data2)},
                            size});
    }
    return messages;
}

int render(int argc, char** argv) {
    if (argc != 8)
        throw std::runtime_error("usage: render_instrument BUNDLE_DIR URI RATE BLOCK FRAMES "
                                 "NOTES_FILE OUT.raw");
    const std::string bundle = argv[1], uri = argv[2];
    const long rate = parse_count(argv[3], "sample rate", 1);
    const long block = parse_count(argv[4], "block size", 1);
    const long frames = parse_count(argv[5], "frame count", 0);
    if (block > static_cast<long>(lv2_test::Lv2Instance::Max_Frames))
        throw std::runtime_error("a block of more frames than the host's buffers hold");
    const std::vector<Message> messages = read_notes(argv[6]);

    lv2_test::Lv2World world(bundle);
    lv2_test::Lv2Instance plugin(world, uri, static_cast<double>(rate));
    if (!plugin.instantiated())
        throw std::runtime_error("instantiate failed for " + uri);
    std::FILE* out = std::fopen(argv[7], "wb");
    if (out == nullptr)
        throw std::runtime_error(std::string("cannot write ") + argv[7]);
    plugin.activate();
    const float* left = plugin.vector("out_left");
    const float* right = plugin.vector("out_right");
    std::vector<float> interleaved(2 * static_cast<std::size_t>(block));
    std::size_t next = 0;
    for (long start = 0; start < frames; start += block) {
        const long n = std::min(block, frames - start);
        plugin.clear_events();
        for (; next < messages.size() && messages[next].frame < start + n; ++next) {
            const Message& m = messages[next];
            plugin.add_midi(m.frame - start, m.bytes[0], m.bytes[1], m.bytes[2]);
        }
        plugin.run(static_cast<std::uint32_t>(n));
        const auto count = static_cast<std::size_t>(n);
        for (std::size_t i = 0; i < count; ++i) {
            interleaved[2 * i] = left[i];
            interleaved[2 * i + 1] = right[i];
        }
        if (std::fwrite(interleaved.data(), sizeof(float), 2 * count, out) != 2 * count)
            throw std::runtime_error(std::string("cannot write ") + argv[7]);
    }
    plugin.deactivate();
    if (std::fclose(out) != 0)
        throw std::runtime_error(std::string("cannot write ") + argv[7]);
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    try {
        return render(argc, argv);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "render_instrument: %s\n", e.what());
        return 1;
    }
}
