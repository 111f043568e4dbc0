// SPDX-License-Identifier: MIT
// A minimal LV2 host of the bundle's library, written against the LV2 headers alone, so that the
// same program builds for Linux and for Windows: it loads the library (dlopen, LoadLibraryW),
// takes both plug-ins from lv2_descriptor, instantiates them at 48 kHz with urid:map, connects
// every port by index, plays fixed inputs (generated CV signals, control values that change
// between runs, MIDI notes as an atom sequence) through runs of varying lengths, and writes
// every output port's floats, run by run, to one raw float32 file. The Windows build under Wine
// and the Linux build, given the Windows and the Linux library, must write the same bytes.
//
//   minimal_lv2_host LIBRARY OUTPUT.f32
//
// Exits 1, saying why, when the library, a plug-in or an instance is missing, or an output is
// not finite or stays silent (a render of nothing would compare equal to itself).
#include <lv2/atom/atom.h>
#include <lv2/core/lv2.h>
#include <lv2/midi/midi.h>
#include <lv2/urid/urid.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#if defined(_WIN32)
#include <windows.h>
#else
#include <dlfcn.h>
#endif

namespace {

constexpr double Sample_Rate = 48000.0;
// Run lengths in samples: single samples, odd sizes, common host blocks and one longer than
// the plug-ins' internal vector (4096), so that a run is split inside the plug-in.
constexpr std::uint32_t Run_Lengths[] = {1, 64, 17, 256, 5, 1024, 333, 4196, 2, 128, 512, 700};
constexpr std::uint32_t Longest_Run = 4196;

int fail(const std::string& message) {
    std::fprintf(stderr, "FAIL: %s\n", message.c_str());
    return 1;
}

// --- The library ---

using DescriptorFunction = const LV2_Descriptor* (*)(std::uint32_t);

DescriptorFunction load_library(const char* path, std::string& error) {
#if defined(_WIN32)
    const int length = MultiByteToWideChar(CP_ACP, 0, path, -1, nullptr, 0);
    std::wstring wide(static_cast<std::size_t>(length > 0 ? length : 1), L'\0');
    MultiByteToWideChar(CP_ACP, 0, path, -1, &wide[0], length);
    HMODULE library = LoadLibraryW(wide.c_str());
    if (library == nullptr) {
        error = "LoadLibraryW failed (error " + std::to_string(GetLastError()) + ")";
        return nullptr;
    }
    FARPROC symbol = GetProcAddress(library, "lv2_descriptor");
    DescriptorFunction function = nullptr;
    static_assert(sizeof symbol == sizeof function, "function pointers of one size");
    std::memcpy(&function, &symbol, sizeof function);
#else
    void* library = dlopen(path, RTLD_NOW | RTLD_LOCAL);
    if (library == nullptr) {
        const char* reason = dlerror();
        error = std::string("dlopen failed: ") + (reason != nullptr ? reason : "?");
        return nullptr;
    }
    void* symbol = dlsym(library, "lv2_descriptor");
    DescriptorFunction function = nullptr;
    std::memcpy(&function, &symbol, sizeof function);
#endif
    if (function == nullptr)
        error = "no lv2_descriptor in the library";
    return function;
}

// --- urid:map: URIs numbered from 1 in the order asked ---

struct UridTable {
    std::vector<std::string> uris;

    static LV2_URID map(LV2_URID_Map_Handle handle, const char* uri) {
        auto& table = *static_cast<UridTable*>(handle);
        for (std::size_t k = 0; k < table.uris.size(); ++k)
            if (table.uris[k] == uri)
                return static_cast<LV2_URID>(k + 1);
        table.uris.emplace_back(uri);
        return static_cast<LV2_URID>(table.uris.size());
    }
};

// --- Generated input signals: integer steps in float, no library math, the same on every
// platform ---

// A triangle wave from low to high and back over period samples, at sample t.
float triangle(std::uint64_t t, std::uint64_t period, float low, float high) {
    const std::uint64_t phase = t % period;
    const std::uint64_t half = period / 2;
    const std::uint64_t up = phase < half ? phase : period - phase;
    return low + (high - low) * static_cast<float>(up) / static_cast<float>(half);
}

// --- An atom sequence of MIDI events in frames, in a buffer of 64-bit words ---

struct MidiSequence {
    std::vector<std::uint64_t> words;
    LV2_URID sequence_type, frame_time, midi_event;

    MidiSequence(LV2_URID sequence, LV2_URID frames, LV2_URID midi, std::size_t capacity_bytes)
        : words(capacity_bytes / 8), sequence_type(sequence), frame_time(frames), midi_event(midi) {
    }

    LV2_Atom_Sequence* sequence() { return reinterpret_cast<LV2_Atom_Sequence*>(words.data()); }

    // An empty sequence whose size is the space the host offers (the port's input state).
    void clear() {
        LV2_Atom_Sequence* s = sequence();
        s->atom.type = sequence_type;
        s->atom.size = sizeof(LV2_Atom_Sequence_Body);
        s->body.unit = frame_time;
        s->body.pad = 0;
    }

    // Appends a MIDI message at frame (events in frame order).
    void add(std::int64_t frame, std::initializer_list<std::uint8_t> bytes) {
        LV2_Atom_Sequence* s = sequence();
        const std::uint32_t body = static_cast<std::uint32_t>(bytes.size());
        const std::uint32_t padded = (body + 7u) & ~7u;
        const std::size_t at = sizeof(LV2_Atom) + s->atom.size;
        if (at + sizeof(LV2_Atom_Event) + padded > words.size() * 8)
            return;
        auto* bytes_out = reinterpret_cast<std::uint8_t*>(words.data());
        LV2_Atom_Event event;
        event.time.frames = frame;
        event.body.size = body;
        event.body.type = midi_event;
        std::memcpy(bytes_out + at, &event, sizeof event);
        std::memset(bytes_out + at + sizeof event, 0, padded);
        std::memcpy(bytes_out + at + sizeof event, bytes.begin(), body);
        s->atom.size += static_cast<std::uint32_t>(sizeof event) + padded;
    }
};

// A MIDI event of the instrument's score: in which run, at which frame of it.
struct ScoreEvent {
    std::size_t run;
    std::int64_t frame;
    std::uint8_t status, data1, data2;
};

// Notes on channel 1: a note, a legato note over it (glide), the mod wheel (vibrato), a pitch
// bend, releases back to the held note and to silence, a soft note, events at a run's first and
// last frame and in a single-sample run.
constexpr ScoreEvent Score[] = {
    {0, 0, 0x90, 60, 100},  {1, 10, 0xB0, 1, 90},  {2, 3, 0x90, 67, 110},  {3, 255, 0xE0, 0, 80},
    {4, 0, 0x80, 67, 0},    {5, 512, 0xE0, 0, 64}, {6, 100, 0x90, 64, 50}, {7, 4000, 0x80, 64, 0},
    {7, 4100, 0x80, 60, 0}, {8, 1, 0x90, 72, 127}, {9, 127, 0x80, 72, 0},  {10, 0, 0x90, 48, 30},
    {10, 511, 0x80, 48, 0},
};

// --- One plug-in instance with its ports' buffers ---

enum class PortKind { Control_In, Cv_In, Atom_In, Audio_Out, Control_Out };

struct Port {
    PortKind kind;
    float value = 0.0f; // a control input's value, or a control output's last value
    std::vector<float> samples;
};

struct Instance {
    const LV2_Descriptor* descriptor = nullptr;
    LV2_Handle handle = nullptr;
    std::vector<Port> ports;
};

bool instantiate(Instance& instance, const LV2_Descriptor* descriptor,
                 const LV2_Feature* const* features, std::vector<PortKind> kinds) {
    instance.descriptor = descriptor;
    instance.handle = descriptor->instantiate(descriptor, Sample_Rate, "", features);
    if (instance.handle == nullptr)
        return false;
    for (PortKind kind : kinds) {
        Port port{kind, 0.0f, {}};
        if (kind == PortKind::Cv_In || kind == PortKind::Audio_Out)
            port.samples.assign(Longest_Run, 0.0f);
        instance.ports.push_back(port);
    }
    return true;
}

// Connects every port by index: buffers for signals, the value for controls, or nothing for
// the inputs left unconnected (a null pointer).
void connect(Instance& instance, const std::vector<bool>& unconnected, void* atom) {
    for (std::uint32_t k = 0; k < instance.ports.size(); ++k) {
        Port& port = instance.ports[k];
        void* data = port.kind == PortKind::Atom_In ? atom
                     : port.samples.empty()         ? static_cast<void*>(&port.value)
                                                    : static_cast<void*>(port.samples.data());
        if (k < unconnected.size() && unconnected[k])
            data = nullptr;
        instance.descriptor->connect_port(instance.handle, k, data);
    }
}

// Appends the run's outputs, port by port, to out; fails on a value that is not finite.
bool collect(const Instance& instance, std::uint32_t n, std::vector<float>& out,
             std::vector<double>& energy) {
    bool finite = true;
    std::size_t k = 0;
    for (const Port& port : instance.ports) {
        if (port.kind == PortKind::Audio_Out) {
            out.insert(out.end(), port.samples.begin(), port.samples.begin() + n);
            for (std::uint32_t i = 0; i < n; ++i) {
                const float x = port.samples[i];
                finite = finite && x - x == 0.0f;
                energy[k] += static_cast<double>(x) * x;
            }
        } else if (port.kind == PortKind::Control_Out) {
            out.push_back(port.value);
            finite = finite && port.value - port.value == 0.0f;
        }
        ++k;
    }
    return finite;
}

// The oscillator's ports by index: CV and control input pairs, min_sweep, the audio, the sync
// pulses and min_sweep_in_use out.
const std::vector<PortKind> Oscillator_Ports = {
    PortKind::Cv_In,     PortKind::Control_In, PortKind::Cv_In,      PortKind::Control_In,
    PortKind::Cv_In,     PortKind::Control_In, PortKind::Cv_In,      PortKind::Control_In,
    PortKind::Cv_In,     PortKind::Control_In, PortKind::Control_In, PortKind::Audio_Out,
    PortKind::Audio_Out, PortKind::Control_Out};
enum Osc { Freq_Cv, Freq, Fm_Cv, Fm, Clip_Cv, Clip, Skew_Cv, Skew, Sync_Cv, Sync, Osc_Min_Sweep };

// The instrument's ports by index: MIDI in, thirteen controls, min_sweep, the two audio outputs
// and min_sweep_in_use out.
const std::vector<PortKind> Instrument_Ports = {
    PortKind::Atom_In,    PortKind::Control_In, PortKind::Control_In, PortKind::Control_In,
    PortKind::Control_In, PortKind::Control_In, PortKind::Control_In, PortKind::Control_In,
    PortKind::Control_In, PortKind::Control_In, PortKind::Control_In, PortKind::Control_In,
    PortKind::Control_In, PortKind::Control_In, PortKind::Control_In, PortKind::Audio_Out,
    PortKind::Audio_Out,  PortKind::Control_Out};

// Fills the oscillator's CV inputs for a run starting at sample t: a frequency triangle of 80 to
// 1200 Hz, FM of +-0.7 octave, clip and skew sweeps, and a sync pulse every 373 samples.
void fill_oscillator_cv(Instance& osc, std::uint64_t t, std::uint32_t n) {
    for (std::uint32_t i = 0; i < n; ++i) {
        const std::uint64_t s = t + i;
        osc.ports[Freq_Cv].samples[i] = triangle(s, 9000, 80.0f, 1200.0f);
        osc.ports[Fm_Cv].samples[i] = triangle(s, 2400, -0.7f, 0.7f);
        osc.ports[Clip_Cv].samples[i] = triangle(s, 5000, 0.0f, 0.9f);
        osc.ports[Skew_Cv].samples[i] = triangle(s, 7000, -0.8f, 0.8f);
        osc.ports[Sync_Cv].samples[i] = s % 373 < 3 ? 1.0f : -1.0f;
    }
}

// The oscillator's controls for run r: they change between runs (frequency, FM, shape, a sync
// trigger every third run).
void set_oscillator_controls(Instance& osc, std::size_t r) {
    const float step = static_cast<float>(r);
    osc.ports[Freq].value = 110.0f + 97.5f * step;
    osc.ports[Fm].value = r % 4 == 1 ? 0.25f : 0.0f;
    osc.ports[Clip].value = 0.08f * step;
    osc.ports[Skew].value = -0.5f + 0.09f * step;
    osc.ports[Sync].value = r % 3 == 2 ? 1.0f : 0.0f;
    osc.ports[Osc_Min_Sweep].value = 12.0f;
}

// The instrument's controls by index, as a player might set them: shape, bend range, glide,
// retrigger, vibrato, envelope, velocity, level, min_sweep.
void set_instrument_controls(Instance& synth, std::size_t r) {
    const float values[] = {0.0f,   r < 6 ? 0.2f : 0.6f,
                            -0.3f,  7.0f,
                            0.03f,  0.0f,
                            1.0f,   6.0f,
                            0.004f, 0.05f,
                            0.6f,   0.02f,
                            0.8f,   0.7f,
                            9.0f};
    for (std::uint32_t k = 1; k < 15; ++k)
        synth.ports[k].value = values[k];
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: minimal_lv2_host LIBRARY OUTPUT.f32\n");
        return 2;
    }
    std::string error;
    const DescriptorFunction lv2_descriptor = load_library(argv[1], error);
    if (lv2_descriptor == nullptr)
        return fail(std::string(argv[1]) + ": " + error);

    const char* const uris[] = {"urn:morvane:oscillator", "urn:morvane:instrument"};
    const LV2_Descriptor* descriptors[2] = {};
    for (std::uint32_t k = 0; k < 2; ++k) {
        descriptors[k] = lv2_descriptor(k);
        if (descriptors[k] == nullptr || std::strcmp(descriptors[k]->URI, uris[k]) != 0)
            return fail("lv2_descriptor(" + std::to_string(k) + ") is not " + uris[k]);
    }
    if (lv2_descriptor(2) != nullptr)
        return fail("lv2_descriptor(2) names a third plug-in");

    UridTable table;
    LV2_URID_Map map = {&table, &UridTable::map};
    const LV2_Feature map_feature = {LV2_URID__map, &map};
    const LV2_Feature* const features[] = {&map_feature, nullptr};

    // The oscillator twice: with every CV input connected, and with the CV inputs left
    // unconnected, its controls in charge. Then the instrument.
    Instance with_cv, with_controls, synth;
    if (!instantiate(with_cv, descriptors[0], features, Oscillator_Ports) ||
        !instantiate(with_controls, descriptors[0], features, Oscillator_Ports) ||
        !instantiate(synth, descriptors[1], features, Instrument_Ports))
        return fail("a plug-in did not instantiate with urid:map at 48 kHz");

    MidiSequence midi(UridTable::map(&table, LV2_ATOM__Sequence),
                      UridTable::map(&table, LV2_ATOM__frameTime),
                      UridTable::map(&table, LV2_MIDI__MidiEvent), 4096);
    midi.clear();
    connect(with_cv, {}, nullptr);
    connect(with_controls, {true, false, true, false, true, false, true, false, true}, nullptr);
    connect(synth, {}, midi.sequence());

    Instance* const instances[] = {&with_cv, &with_controls, &synth};
    std::vector<double> energy[3];
    for (int k = 0; k < 3; ++k) {
        energy[k].assign(instances[k]->ports.size(), 0.0);
        instances[k]->descriptor->activate(instances[k]->handle);
    }

    std::vector<float> out;
    std::uint64_t t = 0;
    std::size_t r = 0;
    for (std::uint32_t n : Run_Lengths) {
        fill_oscillator_cv(with_cv, t, n);
        set_oscillator_controls(with_cv, r);
        set_oscillator_controls(with_controls, r);
        set_instrument_controls(synth, r);
        midi.clear();
        for (const ScoreEvent& e : Score)
            if (e.run == r)
                midi.add(e.frame, {e.status, e.data1, e.data2});
        bool finite = true;
        for (int k = 0; k < 3; ++k) {
            instances[k]->descriptor->run(instances[k]->handle, n);
            finite = collect(*instances[k], n, out, energy[k]) && finite;
        }
        if (!finite)
            return fail("an output is not finite in run " + std::to_string(r));
        t += n;
        ++r;
    }

    const char* const names[] = {"the oscillator (CV)", "the oscillator (controls)",
                                 "the instrument"};
    for (int k = 0; k < 3; ++k) {
        for (std::size_t p = 0; p < instances[k]->ports.size(); ++p)
            if (instances[k]->ports[p].kind == PortKind::Audio_Out && !(energy[k][p] > 0.0))
                return fail(std::string(names[k]) + ": output port " + std::to_string(p) +
                            " stayed silent");
        instances[k]->descriptor->deactivate(instances[k]->handle);
        instances[k]->descriptor->cleanup(instances[k]->handle);
    }

    std::FILE* file = std::fopen(argv[2], "wb");
    if (file == nullptr)
        return fail(std::string("cannot write ") + argv[2]);
    const bool written = std::fwrite(out.data(), sizeof(float), out.size(), file) == out.size();
    if (std::fclose(file) != 0 || !written)
        return fail(std::string("cannot write ") + argv[2]);
    std::printf("%zu runs of 1 to %u samples, %zu floats from 3 instances\n", r, Longest_Run,
                out.size());
    return 0;
}
