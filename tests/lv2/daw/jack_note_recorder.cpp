// SPDX-License-Identifier: MIT
// Plays MIDI notes into a JACK instrument at exact frames and records its two outputs, for the
// tests of an LV2 instrument in a real JACK host.
//
//   jack_note_recorder NOTES_FILE FRAMES OUT.raw MIDI_TARGET LEFT_SOURCE RIGHT_SOURCE [SECONDS]
//
// NOTES_FILE holds lines "frame status data1 data2" in frame order (decimal; '#' starts a
// comment line). Two
// clients of the server that JACK_DEFAULT_SERVER names: "notes" sends the messages from its
// MIDI output (connected to MIDI_TARGET), "recorder" records LEFT_SOURCE and RIGHT_SOURCE. Two
// clients, not one, so that the graph runs notes, instrument, recorder in one cycle, with no
// feedback loop for the server to break with a cycle's delay. Both count frames from one
// frame time a few periods ahead, so frame 0 of OUT.raw is the frame a message at 0 is sent at.
// The server freewheels meanwhile: it runs every cycle, as fast as the clients allow, and can
// drop none (no xruns under load). OUT.raw gets FRAMES frames of the two inputs as interleaved
// 32-bit floats. Each wait is bounded by SECONDS (default 60); one that runs out is named.
// Exits 3, at once, when the server skipped cycles that the recording needed.
#include <jack/jack.h>
#include <jack/midiport.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace {

// The exit status when the server skipped cycles of the recording (see Session::lost), so that
// the test can play it again on a new server.
constexpr int Cycles_Lost = 3;

struct Message {
    jack_nframes_t frame;
    jack_midi_data_t bytes[3];
    size_t size;
};

struct Session {
    std::vector<Message> messages;
    size_t next = 0;            // the sender's next message
    std::vector<float> samples; // interleaved left, right
    jack_nframes_t frames = 0;
    jack_port_t* midi_out = nullptr;
    jack_port_t* inputs[2] = {nullptr, nullptr};
    jack_client_t* notes = nullptr;
    jack_client_t* recorder = nullptr;
    std::atomic<bool> armed{false};
    std::atomic<jack_nframes_t> start{0}; // frame time of frame 0
    std::atomic<jack_nframes_t> recorded{0};
    std::atomic<int> late{0}; // messages sent in a later cycle than their frame's
    // What the recorder saw once armed, for a recording that does not finish: its cycles and
    // the frame time of the last.
    std::atomic<long> cycles{0};
    std::atomic<jack_nframes_t> last_cycle{0};
    // The first frame of the recording that a cycle the server skipped took away (frame times
    // that jump), or frames if none: JACK 1.9.21, after an xrun on a busy machine, now and then
    // goes on from there in freewheel with "Process error" and no client run.
    std::atomic<jack_nframes_t> lost{0};
};

// The signed distance from a to b in frames (frame times wrap at 2^32).
int64_t frames_from(jack_nframes_t a, jack_nframes_t b) {
    return static_cast<int32_t>(b - a);
}

int send_notes(jack_nframes_t n, void* arg) {
    auto& s = *static_cast<Session*>(arg);
    void* buffer = jack_port_get_buffer(s.midi_out, n);
    jack_midi_clear_buffer(buffer);
    if (!s.armed.load(std::memory_order_acquire))
        return 0;
    const jack_nframes_t cycle = jack_last_frame_time(s.notes);
    const jack_nframes_t start = s.start.load(std::memory_order_relaxed);
    for (; s.next < s.messages.size(); ++s.next) {
        const Message& m = s.messages[s.next];
        int64_t offset = frames_from(cycle, start + m.frame);
        if (offset >= int64_t(n))
            break;
        if (offset < 0) {
            s.late.fetch_add(1, std::memory_order_relaxed);
            offset = 0;
        }
        jack_midi_event_write(buffer, static_cast<jack_nframes_t>(offset), m.bytes, m.size);
    }
    return 0;
}

int record(jack_nframes_t n, void* arg) {
    auto& s = *static_cast<Session*>(arg);
    if (!s.armed.load(std::memory_order_acquire))
        return 0;
    const float* in[2] = {static_cast<const float*>(jack_port_get_buffer(s.inputs[0], n)),
                          static_cast<const float*>(jack_port_get_buffer(s.inputs[1], n))};
    const jack_nframes_t cycle = jack_last_frame_time(s.recorder);
    const jack_nframes_t start = s.start.load(std::memory_order_relaxed);
    if (s.cycles.fetch_add(1, std::memory_order_relaxed) > 0) {
        // The frames between the end of the last cycle and this one's start, if any.
        const jack_nframes_t expected = s.last_cycle.load(std::memory_order_relaxed) + n;
        const int64_t from = frames_from(start, expected);
        const int64_t to = frames_from(start, cycle);
        if (to > from && to > 0 && from < int64_t(s.frames) &&
            s.lost.load(std::memory_order_relaxed) == s.frames)
            s.lost.store(static_cast<jack_nframes_t>(from < 0 ? 0 : from),
                         std::memory_order_release);
    }
    s.last_cycle.store(cycle, std::memory_order_relaxed);
    const int64_t first = frames_from(start, cycle);
    jack_nframes_t last = 0;
    for (jack_nframes_t i = 0; i < n; ++i) {
        const int64_t at = first + i;
        if (at < 0 || at >= int64_t(s.frames))
            continue;
        const auto k = static_cast<size_t>(at);
        s.samples[2 * k] = in[0][i];
        s.samples[2 * k + 1] = in[1][i];
        last = static_cast<jack_nframes_t>(at + 1);
    }
    if (last > 0)
        s.recorded.store(last, std::memory_order_release);
    return 0;
}

std::vector<Message> read_notes(const std::string& path) {
    std::ifstream in(path);
    if (!in)
        throw std::string("cannot read " + path);
    std::vector<Message> messages;
    std::string line;
    for (int number = 1; std::getline(in, line); ++number) {
        if (line.empty() || line[0] == '#')
            continue;
        std::istringstream fields(line);
        long frame, status, data1, data2;
        if (!(fields >> frame >> status >> data1 >> data2) || frame < 0 || status < 0x80 ||
            status > 0xEF || data1 < 0 || data1 > 127 || data2 < 0 || data2 > 127)
            throw std::string(path + ":" + std::to_string(number) +
                              ": expected \"frame status data1 data2\" of a channel message");
        if (!messages.empty() && jack_nframes_t(frame) < messages.back().frame)
            throw std::string(path + ":" + std::to_string(number) +
                              ": before the line above (messages go in frame order)");
        const long kind = status & 0xF0;
        messages.push_back(
            {static_cast<jack_nframes_t>(frame),
             {static_cast<jack_midi_data_t>(status), static_cast<jack_midi_data_t>(data1),
              static_cast<jack_midi_data_t>(data2)},
             kind == 0xC0 || kind == 0xD0 ? size_t(2) : size_t(3)});
    }
    return messages;
}

jack_client_t* open_client(const char* name) {
    jack_status_t status;
    jack_client_t* client = jack_client_open(name, JackNoStartServer, &status);
    if (client == nullptr)
        throw std::string("no JACK server answered (status 0x") + std::to_string(status) +
            "); JACK_DEFAULT_SERVER names it";
    return client;
}

// Connects, waiting for the port to appear and its client to be active (the host registers its
// ports before it activates, and the server refuses to connect an inactive client's ports).
void connect_when_there(jack_client_t* client, const std::string& from, const std::string& to,
                        std::chrono::steady_clock::time_point until) {
    for (;;) {
        const int status = jack_connect(client, from.c_str(), to.c_str());
        if (status == 0 || status == EEXIST)
            return;
        if (std::chrono::steady_clock::now() > until)
            throw std::string("cannot connect " + from + " to " + to +
                              " (the port is not there, or its client did not activate)");
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
}

int run(int argc, char** argv) {
    if (argc != 7 && argc != 8) {
        std::fprintf(stderr, "usage: jack_note_recorder NOTES_FILE FRAMES OUT.raw MIDI_TARGET "
                             "LEFT_SOURCE RIGHT_SOURCE [SECONDS]\n");
        return 2;
    }
    Session s;
    s.messages = read_notes(argv[1]);
    s.frames = static_cast<jack_nframes_t>(std::strtoul(argv[2], nullptr, 10));
    s.samples.assign(2 * size_t(s.frames), 0.0f);
    s.lost.store(s.frames);
    const long seconds = argc == 8 ? std::strtol(argv[7], nullptr, 10) : 60;
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);

    s.notes = open_client("notes");
    s.recorder = open_client("recorder");
    s.midi_out = jack_port_register(s.notes, "out", JACK_DEFAULT_MIDI_TYPE, JackPortIsOutput, 0);
    s.inputs[0] =
        jack_port_register(s.recorder, "in_left", JACK_DEFAULT_AUDIO_TYPE, JackPortIsInput, 0);
    s.inputs[1] =
        jack_port_register(s.recorder, "in_right", JACK_DEFAULT_AUDIO_TYPE, JackPortIsInput, 0);
    if (s.midi_out == nullptr || s.inputs[0] == nullptr || s.inputs[1] == nullptr)
        throw std::string("cannot register the ports");
    jack_set_process_callback(s.notes, send_notes, &s);
    jack_set_process_callback(s.recorder, record, &s);
    if (jack_activate(s.notes) != 0 || jack_activate(s.recorder) != 0)
        throw std::string("cannot activate the clients");
    connect_when_there(s.notes, jack_port_name(s.midi_out), argv[4], until);
    connect_when_there(s.recorder, argv[5], jack_port_name(s.inputs[0]), until);
    connect_when_there(s.recorder, argv[6], jack_port_name(s.inputs[1]), until);

    s.start.store(jack_frame_time(s.notes) + 4 * jack_get_buffer_size(s.notes));
    s.armed.store(true, std::memory_order_release);
    jack_set_freewheel(s.notes, 1);
    while (s.recorded.load(std::memory_order_acquire) < s.frames &&
           s.lost.load(std::memory_order_acquire) == s.frames &&
           std::chrono::steady_clock::now() < until)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    jack_set_freewheel(s.notes, 0);
    const jack_nframes_t recorded = s.recorded.load();
    const jack_nframes_t lost = s.lost.load();
    jack_deactivate(s.recorder);
    jack_deactivate(s.notes);
    jack_client_close(s.recorder);
    jack_client_close(s.notes);
    if (lost < s.frames) {
        std::fprintf(stderr,
                     "jack_note_recorder: the server skipped cycles: the recording lost frames "
                     "from frame %u on (the last cycle at frame time %u; frame 0 at %u)\n",
                     lost, s.last_cycle.load(), s.start.load());
        return Cycles_Lost;
    }
    if (recorded < s.frames)
        throw std::string("the recording did not finish within " + std::to_string(seconds) +
                          " s: " + std::to_string(recorded) + " of " + std::to_string(s.frames) +
                          " frames (the recorder ran " + std::to_string(s.cycles.load()) +
                          " cycles once armed, the last at frame time " +
                          std::to_string(s.last_cycle.load()) + "; frame 0 at " +
                          std::to_string(s.start.load()) + ")");
    if (s.late.load() != 0)
        throw std::to_string(s.late.load()) + " messages were sent after their frame";

    std::FILE* out = std::fopen(argv[3], "wb");
    if (out == nullptr ||
        std::fwrite(s.samples.data(), sizeof(float), s.samples.size(), out) != s.samples.size() ||
        std::fclose(out) != 0)
        throw std::string("cannot write ") + argv[3];
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    try {
        return run(argc, argv);
    } catch (const std::string& problem) {
        std::fprintf(stderr, "jack_note_recorder: %s\n", problem.c_str());
        return 1;
    }
}
