// SPDX-License-Identifier: MIT
// Renders an LV2 instrument offline, as a host would, by loading its binary directly (dlopen and
// lv2_descriptor, no lilv): the reference that the hosts' own renders are compared with.
//
//   render_instrument BUNDLE_DIR URI RATE BLOCK FRAMES NOTES_FILE OUT.raw
//
// NOTES_FILE holds MIDI messages as lines "frame status data1 data2" in frame order (decimal,
// frames counted from the start of the render; lines starting with '#' are comments). Every control
// input keeps its default. The plug-in runs FRAMES frames in blocks of BLOCK (the last may be
// shorter), each block's messages sent as one atom sequence at their frames within it. OUT.raw gets
// FRAMES frames of the first two audio outputs as interleaved 32-bit floats (native order).
#include "bundle_ports.h"

#include <lv2/atom/atom.h>
#include <lv2/atom/util.h>
#include <lv2/core/lv2.h>
#include <lv2/midi/midi.h>
#include <lv2/urid/urid.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <dlfcn.h>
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

// URIDs are 1 + the index of the URI in the table.
struct UridTable {
    std::vector<std::string> uris;
    static LV2_URID map(LV2_URID_Map_Handle handle, const char* uri) {
        auto& uris = static_cast<UridTable*>(handle)->uris;
        const auto at = std::find(uris.begin(), uris.end(), uri);
        if (at != uris.end())
            return static_cast<LV2_URID>(at - uris.begin() + 1);
        uris.emplace_back(uri);
        return static_cast<LV2_URID>(uris.size());
    }
    static const char* unmap(LV2_URID_Unmap_Handle handle, LV2_URID urid) {
        const auto& uris = static_cast<UridTable*>(handle)->uris;
        return urid >= 1 && urid <= uris.size() ? uris[urid - 1].c_str() : nullptr;
    }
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
    if (argc != 8) {
        std::fprintf(stderr, "usage: render_instrument BUNDLE_DIR URI RATE BLOCK FRAMES "
                             "NOTES_FILE OUT.raw\n");
        return 2;
    }
    const std::string bundle = argv[1], uri = argv[2];
    const long rate = parse_count(argv[3], "rate", 1);
    const long block = parse_count(argv[4], "block", 1);
    const long frames = parse_count(argv[5], "frame count", 0);
    const std::vector<Message> messages = read_notes(argv[6]);
    const lv2_daw::PluginInfo info = lv2_daw::read_bundle(bundle, uri);

    void* library = dlopen(info.binary_path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (library == nullptr)
        throw std::runtime_error(std::string("cannot load: ") + dlerror());
    const auto descriptor_of =
        reinterpret_cast<LV2_Descriptor_Function>(dlsym(library, "lv2_descriptor"));
    if (descriptor_of == nullptr)
        throw std::runtime_error(info.binary_path + " has no lv2_descriptor");
    const LV2_Descriptor* descriptor = nullptr;
    for (uint32_t i = 0; (descriptor = descriptor_of(i)) != nullptr; ++i)
        if (uri == descriptor->URI)
            break;
    if (descriptor == nullptr)
        throw std::runtime_error(info.binary_path + " has no plug-in " + uri);

    UridTable urids;
    LV2_URID_Map map{&urids, UridTable::map};
    LV2_URID_Unmap unmap{&urids, UridTable::unmap};
    const LV2_Feature map_feature{LV2_URID__map, &map};
    const LV2_Feature unmap_feature{LV2_URID__unmap, &unmap};
    const LV2_Feature* features[] = {&map_feature, &unmap_feature, nullptr};
    const LV2_URID sequence_type = UridTable::map(&urids, LV2_ATOM__Sequence);
    const LV2_URID chunk_type = UridTable::map(&urids, LV2_ATOM__Chunk);
    const LV2_URID midi_type = UridTable::map(&urids, LV2_MIDI__MidiEvent);

    std::string bundle_path = bundle;
    if (bundle_path.back() != '/')
        bundle_path += '/';
    LV2_Handle plugin =
        descriptor->instantiate(descriptor, double(rate), bundle_path.c_str(), features);
    if (plugin == nullptr)
        throw std::runtime_error("instantiate failed for " + uri);

    // One buffer a port: audio and CV a block of floats (CV inputs stay at zero), controls one
    // float, atom ports 64 KiB aligned to 8 bytes as atom sequences need.
    const size_t n_block = static_cast<size_t>(block);
    constexpr uint32_t atom_capacity = 65536;
    std::vector<std::vector<float>> signals(info.ports.size());
    std::vector<float> controls(info.ports.size());
    std::vector<std::vector<uint64_t>> atoms(info.ports.size());
    std::vector<const float*> audio_out;
    LV2_Atom_Sequence* midi_in = nullptr;
    for (const lv2_daw::PortInfo& port : info.ports) {
        void* buffer = nullptr;
        switch (port.kind) {
        case lv2_daw::PortKind::audio:
        case lv2_daw::PortKind::cv:
            signals[port.index].assign(n_block, 0.0f);
            buffer = signals[port.index].data();
            if (port.kind == lv2_daw::PortKind::audio && !port.input)
                audio_out.push_back(signals[port.index].data());
            break;
        case lv2_daw::PortKind::control:
            controls[port.index] = port.default_value;
            buffer = &controls[port.index];
            break;
        case lv2_daw::PortKind::atom:
            atoms[port.index].assign(atom_capacity / sizeof(uint64_t), 0);
            buffer = atoms[port.index].data();
            if (port.input && port.midi && midi_in == nullptr)
                midi_in = static_cast<LV2_Atom_Sequence*>(buffer);
            break;
        case lv2_daw::PortKind::other:
            throw std::runtime_error("port " + port.symbol + " is of a kind this host lacks");
        }
        descriptor->connect_port(plugin, port.index, buffer);
    }
    if (audio_out.empty())
        throw std::runtime_error(uri + " has no audio output");
    if (midi_in == nullptr && !messages.empty())
        throw std::runtime_error(uri + " has no MIDI input");
    if (audio_out.size() == 1)
        audio_out.push_back(audio_out[0]);

    std::FILE* out = std::fopen(argv[7], "wb");
    if (out == nullptr)
        throw std::runtime_error(std::string("cannot write ") + argv[7]);
    if (descriptor->activate != nullptr)
        descriptor->activate(plugin);
    std::vector<float> interleaved(2 * n_block);
    size_t next = 0;
    for (long start = 0; start < frames; start += block) {
        const long n = std::min(block, frames - start);
        for (const lv2_daw::PortInfo& port : info.ports) {
            if (port.kind != lv2_daw::PortKind::atom)
                continue;
            auto* seq = reinterpret_cast<LV2_Atom_Sequence*>(atoms[port.index].data());
            if (port.input) {
                seq->atom.size = sizeof(LV2_Atom_Sequence_Body);
                seq->atom.type = sequence_type;
                seq->body.unit = 0; // event times in frames
                seq->body.pad = 0;
            } else { // an output: room for the plug-in to write
                seq->atom.size = atom_capacity - sizeof(LV2_Atom);
                seq->atom.type = chunk_type;
            }
        }
        for (; next < messages.size() && messages[next].frame < start + n; ++next) {
            struct {
                LV2_Atom_Event header;
                uint8_t bytes[8];
            } event{};
            event.header.time.frames = messages[next].frame - start;
            event.header.body.size = messages[next].size;
            event.header.body.type = midi_type;
            std::copy(messages[next].bytes, messages[next].bytes + 3, event.bytes);
            if (lv2_atom_sequence_append_event(midi_in, atom_capacity - sizeof(LV2_Atom),
                                               &event.header) == nullptr)
                throw std::runtime_error("too many messages in one block");
        }
        descriptor->run(plugin, static_cast<uint32_t>(n));
        const size_t count = static_cast<size_t>(n);
        for (size_t i = 0; i < count; ++i) {
            interleaved[2 * i] = audio_out[0][i];
            interleaved[2 * i + 1] = audio_out[1][i];
        }
        if (std::fwrite(interleaved.data(), sizeof(float), 2 * count, out) != 2 * count)
            throw std::runtime_error(std::string("cannot write ") + argv[7]);
    }
    if (descriptor->deactivate != nullptr)
        descriptor->deactivate(plugin);
    descriptor->cleanup(plugin);
    if (std::fclose(out) != 0)
        throw std::runtime_error(std::string("cannot write ") + argv[7]);
    dlclose(library);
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
