// SPDX-License-Identifier: MIT
// morvane-render, run as a program: its options, its errors and what it writes.
#include <gtest/gtest.h>
#include <sndfile.h>

#include <array>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <cstdint>

namespace fs = std::filesystem;

namespace {

struct Result {
    int status;
    std::string output; // stdout and stderr
};

Result run(const std::string& args, const std::string& program = MORVANE_RENDER_PATH) {
    const std::string command = program + " " + args + " 2>&1";
    FILE* pipe = popen(command.c_str(), "r");
    Result r{-1, ""};
    std::array<char, 512> buffer;
    while (std::fgets(buffer.data(), buffer.size(), pipe) != nullptr)
        r.output += buffer.data();
    const int status = pclose(pipe);
    r.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return r;
}

struct Sound {
    SF_INFO info{};
    std::vector<double> audio, sync;
};

Sound read(const fs::path& path) {
    Sound s;
    SNDFILE* file = sf_open(path.c_str(), SFM_READ, &s.info);
    EXPECT_NE(file, nullptr) << path;
    if (file == nullptr)
        return s;
    std::vector<double> frames(static_cast<std::size_t>(s.info.frames * s.info.channels));
    sf_readf_double(file, frames.data(), s.info.frames);
    sf_close(file);
    for (sf_count_t k = 0; k < s.info.frames; ++k) {
        s.audio.push_back(frames[static_cast<std::size_t>(k * s.info.channels)]);
        if (s.info.channels > 1)
            s.sync.push_back(frames[static_cast<std::size_t>(k * s.info.channels + 1)]);
    }
    return s;
}

std::vector<std::size_t> pulses(const std::vector<double>& sync, std::size_t from = 0) {
    std::vector<std::size_t> at;
    for (std::size_t k = from; k < sync.size(); ++k)
        if (sync[k] == 1.0)
            at.push_back(k);
    return at;
}

class RenderTool : public ::testing::Test {
protected:
    void SetUp() override {
        dir = fs::temp_directory_path() /
              ("morvane-render-test-" + std::to_string(::getpid()) + "-" +
               ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::create_directories(dir);
    }
    void TearDown() override { fs::remove_all(dir); }
    std::string out(const std::string& name) const { return (dir / name).string(); }
    fs::path dir;
};

TEST_F(RenderTool, BadArgumentsNameTheValueAndExitWithTwo) {
    struct Case {
        std::string args, named;
    } const cases[] = {
        {"--clip banana", "banana"},
        {"--freq 1e999", "1e999"},
        {"-r 0", "\"0\""},
        {"-n 3.5", "3.5"},
        {"-n 0", "\"0\""},
        {"-f mp3", "mp3"},
        {"-d 0", "\"0\""},
        {"-d 2parsecs", "2parsecs"},
        {"--skew lfo:fast:0:1", "fast"},
        {"--skew lfo:1Hz:0", "lfo:1Hz:0"},
        {"--fm 1:2:3", "1:2:3"},
        {"--at 2s:clip", "2s:clip"},
        {"--at later:bang", "later"},
        {"--sync -5", "-5"},
        {"-a twelve", "twelve"},
        {"--bogus", "--bogus"},
        {"--clip", "--clip"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args);
        const Result r = run("-o " + out("x.wav") + " " + c.args);
        EXPECT_EQ(r.status, 2) << r.output;
        EXPECT_NE(r.output.find(c.named), std::string::npos) << r.output;
        EXPECT_FALSE(fs::exists(out("x.wav")));
    }
    const Result no_output = run("--clip 1");
    EXPECT_EQ(no_output.status, 2);
    EXPECT_NE(no_output.output.find("-o"), std::string::npos);
}

TEST_F(RenderTool, HelpAndDescribe) {
    const Result help = run("--help");
    EXPECT_EQ(help.status, 0);
    EXPECT_EQ(help.output.rfind("usage: morvane-render", 0), 0u);
    const Result described = run("--describe");
    EXPECT_EQ(described.status, 0);
    for (const char* text : {"\"Frequency\"", "\"FM (+/-10)\"", "\"Sync out\"", "\"bang\""})
        EXPECT_NE(described.output.find(text), std::string::npos) << text;
}

TEST_F(RenderTool, UnwritableOutputLeavesNothingBehind) {
    const Result missing_dir = run("-q -o " + out("no/such/dir/x.wav"));
    EXPECT_EQ(missing_dir.status, 1);
    EXPECT_NE(missing_dir.output.find("cannot write"), std::string::npos);

    fs::create_directories(dir / "locked");
    fs::permissions(dir / "locked", fs::perms::owner_read | fs::perms::owner_exec);
    const Result locked = run("-q -o " + out("locked/x.wav"));
    fs::permissions(dir / "locked", fs::perms::owner_all);
    if (::geteuid() != 0) { // root writes anywhere
        EXPECT_EQ(locked.status, 1);
    }
    for (const auto& entry : fs::recursive_directory_iterator(dir))
        EXPECT_EQ(entry.path().string().find(".partial"), std::string::npos) << entry.path();

    // A directory in the place of the output file: nothing half-written under the final name.
    fs::create_directories(dir / "taken.wav");
    EXPECT_EQ(run("-q -o " + out("taken.wav")).status, 1);
    EXPECT_TRUE(fs::is_directory(dir / "taken.wav"));
    for (const auto& entry : fs::directory_iterator(dir))
        EXPECT_EQ(entry.path().string().find(".partial"), std::string::npos) << entry.path();
}

TEST_F(RenderTool, FormatsChannelsAndLength) {
    struct Case {
        std::string args;
        int subtype, channels;
        sf_count_t frames;
        int rate;
    } const cases[] = {
        {"", SF_FORMAT_FLOAT, 1, 88200, 44100},
        {"-f pcm16 --sync-out", SF_FORMAT_PCM_16, 2, 88200, 44100},
        {"-f pcm24 -d 500ms -r 48000", SF_FORMAT_PCM_24, 1, 24000, 48000},
        {"-d 1000smp -n 7 --sync-out", SF_FORMAT_FLOAT, 2, 1000, 44100},
        {"-d 1.5s -r 96000 -n 1", SF_FORMAT_FLOAT, 1, 144000, 96000},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args);
        const Result r = run("-q -o " + out("f.wav") + " " + c.args);
        ASSERT_EQ(r.status, 0) << r.output;
        EXPECT_TRUE(r.output.empty()) << r.output; // -q
        const Sound s = read(out("f.wav"));
        EXPECT_EQ(s.info.format & SF_FORMAT_TYPEMASK, SF_FORMAT_WAV);
        EXPECT_EQ(s.info.format & SF_FORMAT_SUBMASK, c.subtype);
        EXPECT_EQ(s.info.channels, c.channels);
        EXPECT_EQ(s.info.frames, c.frames);
        EXPECT_EQ(s.info.samplerate, c.rate);
        for (double x : s.audio)
            ASSERT_LE(std::fabs(x), 1.0);
        for (double x : s.sync) // 1.0 reads back as 32767/32768 from 16-bit PCM
            ASSERT_TRUE(x == 0.0 || std::fabs(x - 1.0) < 1e-4) << x;
    }
}

// What each kind of input does, seen in the sync channel's cycle lengths.
TEST_F(RenderTool, InputsAndTimedMessages) {
    auto cycle_at = [](const Sound& s, std::size_t from) {
        const auto at = pulses(s.sync, from);
        return at.size() < 3 ? std::size_t{0} : at[2] - at[1];
    };
    struct Case {
        std::string args;
        std::size_t early, late; // cycle length near the start and after 1.5 s
    } const cases[] = {
        {"--freq 441", 100, 100},
        {"--freq 441 --at 1s:freq=882", 100, 50},
        {"--freq 441 --fm 1", 50, 50},
        {"--freq 441:882 -d 2s", 100, 58},
        {"--freq tri:0.3333333333Hz:441:882", 100, 50}, // at its top after 1.5 s
        {"--freq 147 --sync 441", 100, 100},
        {"--freq 441 --clip lfo:2Hz:0:1 --skew 0.5", 100, 100},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args);
        const Result r = run("-q --sync-out -d 2s -o " + out("i.wav") + " " + c.args);
        ASSERT_EQ(r.status, 0) << r.output;
        const Sound s = read(out("i.wav"));
        EXPECT_NEAR(static_cast<double>(cycle_at(s, 0)), static_cast<double>(c.early), 1.0);
        EXPECT_NEAR(static_cast<double>(cycle_at(s, 66150)), static_cast<double>(c.late), 1.0);
    }
}

TEST_F(RenderTool, BangAndFileInputs) {
    ASSERT_EQ(run("-q --sync-out --freq 100 -o " + out("plain.wav")).status, 0);
    ASSERT_EQ(run("-q --sync-out --freq 100 --at 0.5s:bang -o " + out("bang.wav")).status, 0);
    const Sound plain = read(out("plain.wav")), banged = read(out("bang.wav"));
    EXPECT_EQ(std::vector<double>(plain.audio.begin(), plain.audio.begin() + 22000),
              std::vector<double>(banged.audio.begin(), banged.audio.begin() + 22000));
    EXPECT_NE(plain.audio, banged.audio);

    // One render's sync outlet, read back as another's sync input, drives it at 441 Hz.
    ASSERT_EQ(run("-q --sync-out --freq 441 -o " + out("master.wav")).status, 0);
    ASSERT_EQ(
        run("-q --sync-out --freq 150 --sync file:" + out("master.wav") + " -o " + out("slave.wav"))
            .status,
        0);
    const Sound slave = read(out("slave.wav"));
    const auto at = pulses(slave.sync, 1000);
    ASSERT_GE(at.size(), 3u);
    EXPECT_NEAR(static_cast<double>(at[2] - at[1]), 100.0, 1.0);

    const Result missing = run("-q --fm file:" + out("none.wav") + " -o " + out("x.wav"));
    EXPECT_EQ(missing.status, 1);
    EXPECT_NE(missing.output.find("none.wav"), std::string::npos);
}

// The output path is written, never replaced by something else: a FIFO is refused and stays a
// FIFO, a device is written in place, a symbolic link is written through, a replaced file keeps
// its mode, and the temporary name fits beside any valid name.
TEST_F(RenderTool, OutputPathsAreWrittenNeverReplaced) {
    const std::string fifo = out("fifo.wav");
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0644), 0);
    const Result to_fifo = run("-q -o " + fifo);
    EXPECT_EQ(to_fifo.status, 1);
    EXPECT_NE(to_fifo.output.find("FIFO"), std::string::npos) << to_fifo.output;
    EXPECT_EQ(fs::status(fifo).type(), fs::file_type::fifo);

    // A device: as root, a private copy of /dev/null in the scratch directory, so that a
    // faulty build cannot replace the system's; otherwise /dev/null itself, which a faulty
    // build cannot replace without root.
    std::string device = "/dev/null";
    if (::geteuid() == 0) {
        device = out("null-device");
        ASSERT_EQ(::mknod(device.c_str(), S_IFCHR | 0666, makedev(1, 3)), 0);
    }
    const Result to_device = run("-q -o " + device);
    EXPECT_EQ(to_device.status, 0) << to_device.output;
    EXPECT_EQ(fs::symlink_status(device).type(), fs::file_type::character);

    std::FILE* existing = std::fopen(out("target.wav").c_str(), "w");
    ASSERT_NE(existing, nullptr);
    std::fclose(existing);
    fs::permissions(out("target.wav"),
                    fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
    const bool root = ::geteuid() == 0;
    if (root) { // another owner, which a replaced file keeps when root renders
        ASSERT_EQ(::chown(out("target.wav").c_str(), 4321, 4321), 0);
    }
    fs::create_symlink("target.wav", out("link.wav"));
    const Result through_link = run("-q -o " + out("link.wav"));
    ASSERT_EQ(through_link.status, 0) << through_link.output;
    EXPECT_TRUE(fs::is_symlink(out("link.wav")));
    EXPECT_EQ(read(out("target.wav")).info.frames, 88200);
    EXPECT_EQ(fs::status(out("target.wav")).permissions() & fs::perms::all,
              fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
    if (root) {
        struct stat replaced {};
        ASSERT_EQ(::stat(out("target.wav").c_str(), &replaced), 0);
        EXPECT_EQ(replaced.st_uid, 4321u);
        EXPECT_EQ(replaced.st_gid, 4321u);
    }

    // A dangling link: the file is made at its target.
    fs::create_symlink("made-here.wav", out("dangling.wav"));
    ASSERT_EQ(run("-q -o " + out("dangling.wav")).status, 0);
    EXPECT_TRUE(fs::is_regular_file(dir / "made-here.wav"));
    EXPECT_TRUE(fs::is_symlink(out("dangling.wav")));

    const std::string longest(251, 'a'); // with ".wav", 255 bytes: the longest valid name
    const Result long_name = run("-q -o " + out(longest + ".wav"));
    EXPECT_EQ(long_name.status, 0) << long_name.output;
    EXPECT_TRUE(fs::exists(out(longest + ".wav")));

    for (const auto& entry : fs::directory_iterator(dir))
        EXPECT_EQ(entry.path().filename().string().rfind(".mrv-", 0), std::string::npos)
            << entry.path();
}

// A render whose data would not fit a WAV file's 32-bit sizes is written as RF64; the limit is
// lowered for the test, so that no gigabytes are written.
TEST_F(RenderTool, TooLargeForWavIsRf64) {
    struct Case {
        std::string limit;
        int container;
    } const cases[] = {{"1000000", SF_FORMAT_WAV}, {"352799", SF_FORMAT_RF64}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.limit);
        // 1 s of 2 channels of 32-bit float: 352800 bytes.
        const Result r = run("-q --sync-out -d 1s -o " + out("big.wav"),
                             "MORVANE_RENDER_WAV_LIMIT=" + c.limit + " " + MORVANE_RENDER_PATH);
        ASSERT_EQ(r.status, 0) << r.output;
        const Sound s = read(out("big.wav"));
        EXPECT_EQ(s.info.format & SF_FORMAT_TYPEMASK, c.container);
        EXPECT_EQ(s.info.frames, 44100);
        EXPECT_EQ(pulses(s.sync).size(), 440u);
    }
}

// A file input is read in blocks: a stream whose header promises 4 GiB and ends after 100
// frames fails with a message, in little memory.
TEST_F(RenderTool, FileInputThatEndsEarly) {
    std::FILE* f = std::fopen(out("liar.wav").c_str(), "wb");
    ASSERT_NE(f, nullptr);
    auto u32 = [&](std::uint32_t v) { std::fwrite(&v, 4, 1, f); };
    auto u16 = [&](std::uint16_t v) { std::fwrite(&v, 2, 1, f); };
    std::fputs("RIFF", f);
    u32(0xFFFFFFF8u);
    std::fputs("WAVEfmt ", f);
    u32(16);
    u16(3); // float
    u16(1);
    u32(44100);
    u32(44100 * 4);
    u16(4);
    u16(32);
    std::fputs("data", f);
    u32(0xFFFFFFF0u);
    const float half = 0.5f;
    for (int k = 0; k < 100; ++k)
        std::fwrite(&half, 4, 1, f);
    std::fclose(f);
#if defined(MORVANE_RENDER_SANITIZED)
    const std::string limit = ""; // a sanitizer reserves more address space than any limit
#else
    const std::string limit = "ulimit -v 400000; ";
#endif
    const Result piped =
        run("-c '" + limit + "cat " + out("liar.wav") + " | " + MORVANE_RENDER_PATH +
                " -q --fm file:/dev/stdin -o " + out("x.wav") + "'",
            "sh");
    EXPECT_EQ(piped.status, 1) << piped.output;
    EXPECT_NE(piped.output.find("ends after 100 of the"), std::string::npos) << piped.output;
    EXPECT_FALSE(fs::exists(out("x.wav")));
}

// Stopped by a signal, the render removes its unfinished file and dies of the signal.
TEST_F(RenderTool, StoppedBySignalLeavesNothing) {
    for (const char* signal_name : {"INT", "TERM", "HUP"}) {
        SCOPED_TRACE(signal_name);
        const std::string script =
            std::string(MORVANE_RENDER_PATH) + " -q -d 3600s -o " + out("stopped.wav") +
            " & pid=$!; tries=0; while ! ls " + dir.string() +
            "/.mrv-* >/dev/null 2>&1 && [ $tries -lt 500 ]; do sleep 0.02; tries=$((tries+1)); "
            "done; kill -" +
            signal_name + " $pid; wait $pid; echo status $?";
        const Result r = run("-c '" + script + "'", "sh");
        const int expected = 128 + (std::string(signal_name) == "INT"    ? SIGINT
                                    : std::string(signal_name) == "TERM" ? SIGTERM
                                                                         : SIGHUP);
        EXPECT_NE(r.output.find("status " + std::to_string(expected)), std::string::npos)
            << r.output;
        EXPECT_TRUE(fs::is_empty(dir)) << "left behind: " << fs::directory_iterator(dir)->path();
    }
}

// A slave reading a master's file made with --sync-out takes the sync channel by default and
// starts each of its cycles a short time after a master pulse (the bend to the new cycle takes
// a few samples), once per master cycle; a channel can also be named.
TEST_F(RenderTool, SyncFromAMastersSyncOutlet) {
    ASSERT_EQ(run("-q --sync-out --freq 441 --clip 0.8 -o " + out("master.wav")).status, 0);
    const Result slave = run("-q --sync-out --freq 150 --sync file:" + out("master.wav") + " -o " +
                             out("slave.wav"));
    ASSERT_EQ(slave.status, 0) << slave.output;
    EXPECT_NE(slave.output.find("reading channel 2"), std::string::npos) << slave.output;
    const auto master_pulses = pulses(read(out("master.wav")).sync);
    const auto slave_pulses = pulses(read(out("slave.wav")).sync, 1000);
    ASSERT_GT(slave_pulses.size(), 800u);
    for (std::size_t k = 0; k < slave_pulses.size(); ++k) {
        const std::size_t at = slave_pulses[k];
        const auto after = std::upper_bound(master_pulses.begin(), master_pulses.end(), at);
        ASSERT_NE(after, master_pulses.begin());
        EXPECT_LT(at - *(after - 1), 30u) << "slave pulse at " << at;
        if (k > 0) {
            EXPECT_NEAR(static_cast<double>(at - slave_pulses[k - 1]), 100.0, 1.0) << at;
        }
    }

    // Channel 1 named: the master's audio, whose samples of 1.0 are triggers too.
    const Result first = run("-q --sync file:" + out("master.wav") + ":1 -o " + out("one.wav"));
    EXPECT_EQ(first.status, 0) << first.output;
    EXPECT_NE(first.output.find("reading channel 1"), std::string::npos) << first.output;
    const Result third = run("-q --sync file:" + out("master.wav") + ":3 -o " + out("three.wav"));
    EXPECT_EQ(third.status, 1);
    EXPECT_NE(third.output.find("has 2 channels, not 3"), std::string::npos) << third.output;
}

// Messages at the same time apply in the order given, however many; one after the end of the
// render is refused by name.
TEST_F(RenderTool, TimedMessagesInOrderAndBeforeTheEnd) {
    std::string events;
    for (int k = 0; k < 40; ++k)
        events += " --at 1s:freq=" + std::to_string(100 + k);
    events += " --at 1s:freq=882";
    const Result r = run("-q --sync-out --freq 441 -o " + out("e.wav") + events);
    ASSERT_EQ(r.status, 0) << r.output;
    const auto at = pulses(read(out("e.wav")).sync, 66150);
    ASSERT_GE(at.size(), 3u);
    EXPECT_EQ(at[2] - at[1], 50u);

    for (const std::string late : {"2s:bang", "3s:clip=0", "88200smp:skew=1"}) {
        const Result refused = run("-q -d 2s -o " + out("late.wav") + " --at " + late);
        EXPECT_EQ(refused.status, 2) << late;
        EXPECT_NE(refused.output.find(late), std::string::npos) << refused.output;
        EXPECT_FALSE(fs::exists(out("late.wav")));
    }
}

// --plugin takes a path: a bare name means the current directory, never the library search
// path; a file without the class is an error for --describe and for a render.
TEST_F(RenderTool, PluginPathAndAFileWithoutTheClass) {
    const Result bare = run("--describe --plugin libc.so.6");
    EXPECT_EQ(bare.status, 1);
    EXPECT_NE(bare.output.find("./libc.so.6"), std::string::npos) << bare.output;
    for (const std::string& mode :
         std::vector<std::string>{"--describe", "-q -o " + out("x.wav")}) {
        const Result r = run(mode + " --plugin " + PROBE_PLUGIN_PATH);
        EXPECT_EQ(r.status, 1) << mode;
        EXPECT_NE(r.output.find("registers no morvane~ class"), std::string::npos) << r.output;
    }
}

// The header holds the rate rendered; rates a WAV file cannot hold are refused; any finite value
// the object accepts is accepted.
TEST_F(RenderTool, RatesAndValues) {
    EXPECT_EQ(run("-q -r 1000.5 -o " + out("r.wav")).status, 2);
    ASSERT_EQ(run("-q -r 22050 -d 1s -o " + out("r.wav")).status, 0);
    EXPECT_EQ(read(out("r.wav")).info.samplerate, 22050);
    for (const std::string value :
         {"--freq 1e-308", "--clip 4.9e-324", "--skew -1e300", "--at 1s:freq=1e-310"}) {
        const Result r = run("-q -o " + out("v.wav") + " " + value);
        EXPECT_EQ(r.status, 0) << value << ": " << r.output;
    }
}

// The progress bar shows on a terminal (here one made by util-linux's script), for renders
// over a second, and never with -q or into a pipe.
TEST_F(RenderTool, ProgressBarOnlyOnATerminal) {
    if (std::system("command -v script >/dev/null 2>&1") != 0)
        GTEST_SKIP() << "no script command to give the render a terminal";
    auto on_terminal = [&](const std::string& args) {
        return run("-qec \"" + std::string(MORVANE_RENDER_PATH) + " -o " + out("t.wav") + " " +
                       args + "\" /dev/null",
                   "script");
    };
    const Result long_render = on_terminal("-d 3s");
    EXPECT_NE(long_render.output.find("100%"), std::string::npos) << long_render.output;
    EXPECT_NE(long_render.output.find("[#"), std::string::npos);
    const Result short_render = on_terminal("-d 0.5s");
    EXPECT_EQ(short_render.output.find('%'), std::string::npos) << short_render.output;
    EXPECT_NE(short_render.output.find("0.500 s"), std::string::npos); // the summary still shows
    EXPECT_EQ(on_terminal("-q -d 3s").output.find("100%"), std::string::npos);
    EXPECT_EQ(run("-o " + out("t.wav") + " -d 3s").output.find("100%"), std::string::npos);
}

TEST_F(RenderTool, SummaryLine) {
    const Result r = run("-o " + out("s.wav") + " --freq 441 -d 1s");
    EXPECT_EQ(r.status, 0);
    EXPECT_NE(r.output.find("1.000 s at 44100 Hz"), std::string::npos) << r.output;
    EXPECT_NE(r.output.find("441 cycles"), std::string::npos) << r.output;
    EXPECT_NE(r.output.find("peak 1.000"), std::string::npos) << r.output;
}

} // namespace

namespace {

std::string file_text(const fs::path& path) {
    std::string text;
    if (FILE* f = std::fopen(path.c_str(), "rb")) {
        std::array<char, 4096> buffer;
        std::size_t got;
        while ((got = std::fread(buffer.data(), 1, buffer.size(), f)) > 0)
            text.append(buffer.data(), got);
        std::fclose(f);
    }
    return text;
}

// The same samples, channels and rate (a float WAV's PEAK chunk holds the time it was
// written, so two renders of the same samples need not be the same bytes).
void expect_same_sound(const fs::path& a, const fs::path& b) {
    const Sound x = read(a), y = read(b);
    EXPECT_EQ(x.info.frames, y.info.frames);
    EXPECT_EQ(x.info.channels, y.info.channels);
    EXPECT_EQ(x.info.samplerate, y.info.samplerate);
    EXPECT_EQ(x.info.format, y.info.format);
    EXPECT_TRUE(x.audio == y.audio) << a << " and " << b << " hold other samples";
}

// "-o -" writes the WAV to standard output, a pipe included, with the summary on standard
// error and nothing else on standard output; the same samples as a render into a file.
TEST_F(RenderTool, WritesToStandardOutputThroughAPipe) {
    const std::string shell = "sh -c '" + std::string(MORVANE_RENDER_PATH) +
                              " -d 0.25s --freq 330 --clip 0.4 -o - 2>" + out("err.txt") +
                              " | cat >" + out("piped.wav") + "'";
    ASSERT_EQ(std::system(shell.c_str()), 0);
    ASSERT_EQ(run("-q -d 0.25s --freq 330 --clip 0.4 -o " + out("file.wav")).status, 0);
    expect_same_sound(out("piped.wav"), out("file.wav"));
    EXPECT_EQ(fs::file_size(out("piped.wav")), fs::file_size(out("file.wav")))
        << "standard output holds more than the WAV file";
    EXPECT_EQ(file_text(out("piped.wav")).rfind("RIFF", 0), 0u);
    EXPECT_NE(file_text(out("err.txt")).find("standard output: 0.250 s"), std::string::npos)
        << file_text(out("err.txt"));
    // No file named "-", and nothing left behind in the output's folder.
    EXPECT_FALSE(fs::exists("-"));
}

// The output's extension gives the format; one it does not write is refused with 2 and no file.
TEST_F(RenderTool, FormatByExtension) {
    struct Case {
        const char* name;
        int major;
        int subtype; // 0: any
    } const cases[] = {
        {"a.wav", SF_FORMAT_WAV, SF_FORMAT_FLOAT},   {"b.flac", SF_FORMAT_FLAC, SF_FORMAT_PCM_24},
        {"c.aiff", SF_FORMAT_AIFF, SF_FORMAT_FLOAT}, {"d.AIF", SF_FORMAT_AIFF, SF_FORMAT_FLOAT},
        {"e.ogg", SF_FORMAT_OGG, SF_FORMAT_VORBIS},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Result r = run("-q -d 0.2s --clip 1 -o " + out(c.name));
        ASSERT_EQ(r.status, 0) << r.output;
        const Sound s = read(out(c.name));
        EXPECT_EQ(s.info.format & SF_FORMAT_TYPEMASK, c.major);
        EXPECT_EQ(s.info.format & SF_FORMAT_SUBMASK, c.subtype);
        EXPECT_EQ(s.info.frames, 8820);
    }
    const Result flac16 = run("-q -d 0.2s -f pcm16 -o " + out("f.flac"));
    ASSERT_EQ(flac16.status, 0) << flac16.output;
    EXPECT_EQ(read(out("f.flac")).info.format & SF_FORMAT_SUBMASK, SF_FORMAT_PCM_16);
    struct Refused {
        const char* args;
        const char* named;
    } const refused[] = {
        {"-o x.xyz", ".xyz"},
        {"-f float -o x.flac", "FLAC holds pcm16 or pcm24"},
        {"-f pcm16 -o x.ogg", "no sample format"},
    };
    for (const Refused& c : refused) {
        SCOPED_TRACE(c.args);
        const std::string args = std::string(c.args);
        const std::string file = args.substr(args.rfind(' ') + 1);
        const Result r = run("-q -d 0.2s " + args.substr(0, args.rfind(' ') + 1) + out(file));
        EXPECT_EQ(r.status, 2) << r.output;
        EXPECT_NE(r.output.find(c.named), std::string::npos) << r.output;
        EXPECT_FALSE(fs::exists(out(file)));
    }
}

TEST_F(RenderTool, Version) {
    const Result version = run("--version");
    EXPECT_EQ(version.status, 0);
    EXPECT_EQ(version.output.rfind("morvane-render ", 0), 0u) << version.output;
}

// A frequency may end in Hz wherever it is given: a constant, a line, an LFO's bounds, a
// message, the sync master; the sound is that of the plain number.
TEST_F(RenderTool, HzOnFrequenciesIsThePlainNumber) {
    struct Case {
        std::string with_hz, plain;
    } const cases[] = {
        {"--freq 220Hz", "--freq 220"},
        {"-d 0.2s --at 0.1s:freq=330Hz", "-d 0.2s --at 0.1s:freq=330"},
        {"--freq 70Hz:280Hz", "--freq 70:280"},
        {"--freq lfo:5Hz:110Hz:440Hz", "--freq lfo:5:110:440"},
        {"--freq tri:5Hz:110Hz:440Hz", "--freq tri:5:110:440"},
        {"--freq lfo:5:110Hz:440", "--freq lfo:5:110:440"},
        {"--freq 150 --sync 110Hz", "--freq 150 --sync 110"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.with_hz);
        const Result with_hz = run("-q -d 0.1s -o " + out("hz.wav") + " " + c.with_hz);
        ASSERT_EQ(with_hz.status, 0) << with_hz.output;
        ASSERT_EQ(run("-q -d 0.1s -o " + out("plain.wav") + " " + c.plain).status, 0);
        expect_same_sound(out("hz.wav"), out("plain.wav"));
    }
    // Hz is a frequency's unit only.
    for (const std::string refused : {"--clip lfo:1Hz:0Hz:1", "--skew 0.5Hz", "--fm 1Hz:2"}) {
        SCOPED_TRACE(refused);
        const Result r = run("-q -d 0.1s -o " + out("x.wav") + " " + refused);
        EXPECT_EQ(r.status, 2) << r.output;
        EXPECT_FALSE(fs::exists(out("x.wav")));
    }
}

// M:SS and M:SS.s are minutes and seconds at the rate rendered, wherever -r is given; the
// file holds exactly that many frames.
TEST_F(RenderTool, DurationsAsMinutesAndSecondsAtAnyRate) {
    struct Case {
        std::string args;
        sf_count_t frames;
    } const cases[] = {
        {"-d 0:01.5", 66150},
        {"-d 1:00", 2646000},
        {"-d 0:01.5 -r 48000", 72000},
        {"-r 48000 -d 0:01", 48000},
        {"-r 96000 -d 0:02", 192000},
        {"-d 0:00.25 -r 96000", 24000},
        {"-d 1:00 -r 8000", 480000},
        {"-r 22050 -d 0:01.2", 26460},
        {"-d 0:01 -r 96000 -n 1", 96000},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args);
        const Result r = run("-q -f pcm16 -o " + out("d.wav") + " " + c.args);
        ASSERT_EQ(r.status, 0) << r.output;
        EXPECT_EQ(read(out("d.wav")).info.frames, c.frames);
    }
    for (const char* duration : {"1:5", "1:60", ":30", "1:30x"}) {
        SCOPED_TRACE(duration);
        EXPECT_EQ(run("-q -d " + std::string(duration) + " -o " + out("bad.wav")).status, 2);
        EXPECT_FALSE(fs::exists(out("bad.wav")));
    }
}

// The creation argument is a whole number, the whole word: 0 or 4..100. Anything else (out of
// range, a fraction, trailing text, nothing, a second word) is a bad argument (2) that names
// what was given, and no file is written.
TEST_F(RenderTool, CreationArgumentIsAWholeNumber) {
    struct Case {
        std::string arg, named; // arg: as the shell reads it
    } const refused[] = {
        {"3", "\"3\""},
        {"101", "\"101\""},
        {"-5", "\"-5\""},
        {"1.5", "creation argument \"1.5\""},
        {"12.5", "creation argument \"12.5\""},
        {"8x", "creation argument \"8x\""},
        {"2x", "creation argument \"2x\""},
        {"0x10", "creation argument \"0x10\""},
        {"1e1", "creation argument \"1e1\""},
        {"''", "creation argument \"\""},
        {"'8 3'", "creation argument \"8 3\""},
        {"'8 '", "creation argument \"8 \""},
        {"99999999999999999999", "creation argument \"99999999999999999999\""},
        {"8 3", "unknown option \"3\""},
    };
    for (const Case& c : refused) {
        SCOPED_TRACE(c.arg);
        const Result r = run("-q -d 0.1s -o " + out("a.wav") + " -a " + c.arg);
        EXPECT_EQ(r.status, 2) << r.output;
        EXPECT_NE(r.output.find(c.named), std::string::npos) << r.output;
        EXPECT_FALSE(fs::exists(out("a.wav")));
    }
    for (const char* arg : {"0", "4", "100"})
        EXPECT_EQ(run("-q -d 0.1s -a " + std::string(arg) + " -o " + out("a.wav")).status, 0)
            << arg;
}

// "-o -" leaves nothing behind, in TMPDIR (where its file is rendered before the copy) or in
// the current folder, however it ends: done, standard output full, the reader gone early, or
// stopped by a signal.
TEST_F(RenderTool, StandardOutputLeavesNoFileBehind) {
    const fs::path tmp = dir / "tmp", cwd = dir / "cwd";
    struct Case {
        const char* how;
        std::string script;   // after the render's command line
        std::string expected; // in the output; empty: anything
    } const cases[] = {
        {"into a pipe", "-d 0.25s -o - | cat >" + out("piped.wav") + "; echo status $?",
         "status 0"},
        {"into a full device", "-d 0.25s -o - >/dev/full; echo status $?",
         "cannot write to standard output"},
        {"to a reader that stops early", "-d 1s -o - | head -c 10 >/dev/null", ""},
        {"stopped by SIGTERM",
         "-d 3600s -o - >/dev/null & pid=$!; tries=0; while ! ls -l /proc/$pid/fd 2>/dev/null | "
         "grep -q morvane-render- && [ $tries -lt 500 ]; do sleep 0.02; tries=$((tries+1)); "
         "done; kill -TERM $pid; wait $pid; echo status $?",
         "status " + std::to_string(128 + SIGTERM)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.how);
        if (std::string(c.how) == "into a full device" && !fs::exists("/dev/full"))
            continue; // no device that is always full here
        fs::create_directories(tmp);
        fs::create_directories(cwd);
        const Result r = run("-c 'cd " + cwd.string() + " || exit 9; TMPDIR=" + tmp.string() + " " +
                                 MORVANE_RENDER_PATH + " -q " + c.script + "'",
                             "sh");
        EXPECT_NE(r.output.find(c.expected), std::string::npos) << r.output;
        for (const fs::path& folder : {tmp, cwd})
            for (const auto& entry : fs::directory_iterator(folder))
                ADD_FAILURE() << "left behind: " << entry.path();
        fs::remove_all(tmp);
        fs::remove_all(cwd);
    }
    EXPECT_EQ(file_text(out("piped.wav")).rfind("RIFF", 0), 0u);
}

// What the file's own header says it holds: the container's four-byte name and the samples.
struct Header {
    std::string container; // WAVE, RF64, AIFF, AIFC, fLaC, OggS, MPEG
    std::string samples;   // float32, pcm16, pcm24, vorbis, mp3
};

Header header_of(const fs::path& path) {
    const std::string b = file_text(path);
    auto u16le = [&](std::size_t at) {
        return at + 2 <= b.size()
                   ? static_cast<unsigned>(static_cast<unsigned char>(b[at]) |
                                           static_cast<unsigned char>(b[at + 1]) << 8)
                   : 0u;
    };
    auto u32le = [&](std::size_t at) { return u16le(at) | u16le(at + 2) << 16; };
    auto u16be = [&](std::size_t at) {
        return at + 2 <= b.size() ? static_cast<unsigned>(static_cast<unsigned char>(b[at]) << 8 |
                                                          static_cast<unsigned char>(b[at + 1]))
                                  : 0u;
    };
    auto u32be = [&](std::size_t at) { return u16be(at) << 16 | u16be(at + 2); };
    auto pcm_or_float = [](bool is_float, unsigned bits) {
        return (is_float ? "float" : "pcm") + std::to_string(bits);
    };
    if (b.size() >= 12 && (b.compare(0, 4, "RIFF") == 0 || b.compare(0, 4, "RF64") == 0) &&
        b.compare(8, 4, "WAVE") == 0) {
        for (std::size_t at = 12; at + 8 <= b.size(); at += 8 + u32le(at + 4) + (u32le(at + 4) & 1))
            if (b.compare(at, 4, "fmt ") == 0) {
                unsigned tag = u16le(at + 8);
                if (tag == 0xFFFE) // WAVE_FORMAT_EXTENSIBLE: the tag opens the sub-format
                    tag = u16le(at + 8 + 24);
                return {b.substr(0, 4) == "RIFF" ? "WAVE" : "RF64",
                        pcm_or_float(tag == 3, u16le(at + 8 + 14))};
            }
        return {"WAVE", "no fmt chunk"};
    }
    if (b.size() >= 12 && b.compare(0, 4, "FORM") == 0) {
        const std::string type = b.substr(8, 4);
        for (std::size_t at = 12; at + 8 <= b.size(); at += 8 + u32be(at + 4) + (u32be(at + 4) & 1))
            if (b.compare(at, 4, "COMM") == 0) {
                // channels, frames, bits, an 80-bit rate; AIFC adds the compression's name.
                const std::string compression = type == "AIFC" ? b.substr(at + 8 + 18, 4) : "NONE";
                const bool is_float = compression == "fl32" || compression == "FL32";
                return {type, is_float || compression == "NONE" || compression == "twos"
                                  ? pcm_or_float(is_float, u16be(at + 8 + 6))
                                  : compression};
            }
        return {type, "no COMM chunk"};
    }
    if (b.size() >= 8 + 34 && b.compare(0, 4, "fLaC") == 0) {
        // STREAMINFO: 5 bits of bits-per-sample less one, 100 bits in.
        const unsigned bits = ((static_cast<unsigned char>(b[8 + 12]) & 1u) << 4 |
                               static_cast<unsigned char>(b[8 + 13]) >> 4) +
                              1;
        return {"fLaC", pcm_or_float(false, bits)};
    }
    if (b.compare(0, 4, "OggS") == 0)
        return {"OggS", b.find("\x01vorbis") < 200 ? "vorbis" : "not vorbis"};
    if (b.compare(0, 3, "ID3") == 0 || (b.size() >= 2 && static_cast<unsigned char>(b[0]) == 0xFF &&
                                        (static_cast<unsigned char>(b[1]) & 0xE0) == 0xE0))
        return {"MPEG", "mp3"};
    return {"unknown", ""};
}

// Every documented format (-f float, pcm16, pcm24, or none) under every documented extension
// (none, .wav, .aiff, .aif, .flac, .ogg, .mp3): what the header holds and libsndfile reads
// back, or a refusal (2, a message, no file) where the extension holds no such samples.
TEST_F(RenderTool, ExplicitFormatUnderEveryExtension) {
#if defined(SF_FORMAT_MPEG) && defined(SF_FORMAT_MPEG_LAYER_III)
    const Header mp3{"MPEG", "mp3"};
    const char* const mp3_refused = "";
#else
    const Header mp3{};
    const char* const mp3_refused = "has no MP3"; // this libsndfile writes none
#endif
    const char* const compressed = "a compressed file has no sample format";
    struct Case {
        const char* file;
        const char* format;  // "": no -f
        Header header;       // when written
        const char* refused; // the message, when refused
    } const cases[] = {
        {"a.wav", "", {"WAVE", "float32"}, ""},
        {"a.wav", "float", {"WAVE", "float32"}, ""},
        {"a.wav", "pcm16", {"WAVE", "pcm16"}, ""},
        {"a.wav", "pcm24", {"WAVE", "pcm24"}, ""},
        {"no-extension", "", {"WAVE", "float32"}, ""},
        {"no-extension", "float", {"WAVE", "float32"}, ""},
        {"no-extension", "pcm16", {"WAVE", "pcm16"}, ""},
        {"no-extension", "pcm24", {"WAVE", "pcm24"}, ""},
        {"a.aiff", "", {"AIFC", "float32"}, ""},
        {"a.aiff", "float", {"AIFC", "float32"}, ""},
        {"a.aiff", "pcm16", {"AIFF", "pcm16"}, ""},
        {"a.aiff", "pcm24", {"AIFF", "pcm24"}, ""},
        {"a.aif", "", {"AIFC", "float32"}, ""},
        {"a.aif", "float", {"AIFC", "float32"}, ""},
        {"a.aif", "pcm16", {"AIFF", "pcm16"}, ""},
        {"a.aif", "pcm24", {"AIFF", "pcm24"}, ""},
        {"a.flac", "", {"fLaC", "pcm24"}, ""},
        {"a.flac", "float", {}, "FLAC holds pcm16 or pcm24"},
        {"a.flac", "pcm16", {"fLaC", "pcm16"}, ""},
        {"a.flac", "pcm24", {"fLaC", "pcm24"}, ""},
        {"a.ogg", "", {"OggS", "vorbis"}, ""},
        {"a.ogg", "float", {}, compressed},
        {"a.ogg", "pcm16", {}, compressed},
        {"a.ogg", "pcm24", {}, compressed},
        {"a.mp3", "", mp3, mp3_refused},
        {"a.mp3", "float", {}, compressed},
        {"a.mp3", "pcm16", {}, compressed},
        {"a.mp3", "pcm24", {}, compressed},
    };
    // The libsndfile major format and sample format each header means.
    auto libsndfile_format = [](const Header& h) {
        const int major = h.container == "WAVE"                            ? SF_FORMAT_WAV
                          : h.container == "AIFF" || h.container == "AIFC" ? SF_FORMAT_AIFF
                          : h.container == "fLaC"                          ? SF_FORMAT_FLAC
                          : h.container == "OggS"                          ? SF_FORMAT_OGG
                                                                           : -1;
        const int samples = h.samples == "float32"  ? SF_FORMAT_FLOAT
                            : h.samples == "pcm16"  ? SF_FORMAT_PCM_16
                            : h.samples == "pcm24"  ? SF_FORMAT_PCM_24
                            : h.samples == "vorbis" ? SF_FORMAT_VORBIS
                                                    : -1;
        return std::make_pair(major, samples);
    };
    for (const Case& c : cases) {
        const std::string format = *c.format ? std::string(" -f ") + c.format : "";
        SCOPED_TRACE(c.file + format);
        const Result r = run("-q -d 0.05s --clip 0.5" + format + " -o " + out(c.file));
        if (*c.refused) {
            EXPECT_EQ(r.status, 2) << r.output;
            EXPECT_NE(r.output.find(c.refused), std::string::npos) << r.output;
            EXPECT_FALSE(fs::exists(out(c.file)));
            continue;
        }
        ASSERT_EQ(r.status, 0) << r.output;
        const Header h = header_of(out(c.file));
        EXPECT_EQ(h.container, c.header.container);
        EXPECT_EQ(h.samples, c.header.samples);
        const Sound s = read(out(c.file));
        EXPECT_EQ(s.info.frames, 2205);
        if (h.container != "MPEG") {
            const auto [major, samples] = libsndfile_format(c.header);
            EXPECT_EQ(s.info.format & SF_FORMAT_TYPEMASK, major);
            EXPECT_EQ(s.info.format & SF_FORMAT_SUBMASK, samples);
        }
        fs::remove(out(c.file));
    }
}

} // namespace

namespace {

std::vector<unsigned char> bytes_of(const std::string& path) {
    std::vector<unsigned char> bytes;
    if (std::FILE* f = std::fopen(path.c_str(), "rb")) {
        int c;
        while ((c = std::fgetc(f)) != EOF)
            bytes.push_back(static_cast<unsigned char>(c));
        std::fclose(f);
    }
    return bytes;
}

std::uint32_t u32_at(const std::vector<unsigned char>& b, std::size_t at) {
    return at + 4 > b.size() ? 0xFFFFFFFFu
                             : static_cast<std::uint32_t>(b[at] | b[at + 1] << 8 | b[at + 2] << 16 |
                                                          b[at + 3] << 24);
}

std::string tag_at(const std::vector<unsigned char>& b, std::size_t at) {
    return at + 4 > b.size() ? std::string()
                             : std::string(reinterpret_cast<const char*>(&b[at]), 4);
}

std::uint32_t u16_at(const std::vector<unsigned char>& b, std::size_t at) {
    return at + 2 > b.size() ? 0xFFFFFFFFu : static_cast<std::uint32_t>(b[at] | b[at + 1] << 8);
}

bool has_sox() {
    return std::system("command -v sox >/dev/null 2>&1") == 0;
}

} // namespace

// Float WAV as sox, ffmpeg and DAWs read it without a warning: WAVE_FORMAT_IEEE_FLOAT with the
// 18-byte format chunk (cbSize 0), a fact chunk with the frame count, and every size right;
// the same samples as libsndfile writes in another float format; sox, where installed, reads it
// without a word.
TEST_F(RenderTool, FloatWavHeaderAsReadersWantIt) {
    struct Case {
        std::string args;
        std::uint32_t channels, frames;
    } const cases[] = {
        {"-d 1000smp", 1, 1000},
        {"-d 777smp --sync-out", 2, 777},
        {"-d 1smp -r 96000", 1, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args);
        ASSERT_EQ(run("-q -o " + out("h.wav") + " " + c.args).status, 0);
        ASSERT_EQ(run("-q -o " + out("h.aiff") + " -f float " + c.args).status, 0);
        const auto b = bytes_of(out("h.wav"));
        ASSERT_GE(b.size(), 64u);
        EXPECT_EQ(tag_at(b, 0), "RIFF");
        EXPECT_EQ(u32_at(b, 4), b.size() - 8);
        EXPECT_EQ(tag_at(b, 8) + tag_at(b, 12), "WAVEfmt ");
        EXPECT_EQ(u32_at(b, 16), 18u); // the extended format chunk
        EXPECT_EQ(u16_at(b, 20), 3u);  // WAVE_FORMAT_IEEE_FLOAT
        EXPECT_EQ(u16_at(b, 22), c.channels);
        EXPECT_EQ(u16_at(b, 32), 4 * c.channels); // block align
        EXPECT_EQ(u16_at(b, 34), 32u);            // bits per sample
        EXPECT_EQ(u16_at(b, 36), 0u);             // cbSize
        EXPECT_EQ(tag_at(b, 38), "fact");
        EXPECT_EQ(u32_at(b, 46), c.frames);
        // The data chunk holds exactly the frames and ends the file.
        std::size_t at = 12;
        while (at + 8 <= b.size() && tag_at(b, at) != "data")
            at += 8 + u32_at(b, at + 4) + (u32_at(b, at + 4) & 1);
        ASSERT_LE(at + 8, b.size());
        EXPECT_EQ(u32_at(b, at + 4), c.frames * c.channels * 4);
        EXPECT_EQ(at + 8 + u32_at(b, at + 4), b.size());

        const Sound wav = read(out("h.wav")), aiff = read(out("h.aiff"));
        EXPECT_EQ(wav.info.format, SF_FORMAT_WAV | SF_FORMAT_FLOAT);
        EXPECT_EQ(wav.audio, aiff.audio);
        EXPECT_EQ(wav.sync, aiff.sync);
        if (has_sox()) {
            const Result sox = run(out("h.wav") + " -n stat", "sox");
            EXPECT_EQ(sox.status, 0) << sox.output;
            EXPECT_EQ(sox.output.find("WARN"), std::string::npos) << sox.output;
            EXPECT_NE(sox.output.find("Samples read"), std::string::npos) << sox.output;
        }
    }
    // Through standard output, whose file is read back, the same bytes.
    ASSERT_EQ(run("-c '" + std::string(MORVANE_RENDER_PATH) + " -q -d 1000smp -o - > " +
                      out("piped.wav") + "'",
                  "sh")
                  .status,
              0);
    ASSERT_EQ(run("-q -d 1000smp -o " + out("named.wav")).status, 0);
    EXPECT_EQ(bytes_of(out("piped.wav")), bytes_of(out("named.wav")));
    if (!has_sox())
        GTEST_SKIP() << "the headers were checked; sox is not installed to read them";
}

// A value the object bounds is rendered as the object renders it, with a note on standard
// error saying what is rendered instead; a frequency never above 0 Hz renders no oscillator
// and is refused with 2; values within the bounds get no note.
TEST_F(RenderTool, BoundedValuesGetANoteImpossibleOnesAreRefused) {
    struct Case {
        std::string args;
        int status;
        std::vector<std::string> said; // each on standard error; empty: no note at all
    } const cases[] = {
        {"--freq 440 --clip 1 --skew -1 --at 1s:clip=0 --at 1s:freq=22050", 0, {}},
        {"--freq 30000", 0, {"note: --freq 30000 is above 22050 Hz", "rendered as 22050 Hz"}},
        {"--freq 30000 -r 96000", 0, {}},
        {"--freq 0.00005", 0, {"note: --freq 0.00005 is below 0.0001 Hz", "as 0.0001 Hz"}},
        {"--freq 0:440", 0, {"note: --freq 0:440 goes below 0.0001 Hz", "0.0001 Hz there"}},
        {"--freq lfo:1Hz:100:40000", 0, {"goes above 22050 Hz"}},
        {"--clip 2", 0, {"note: --clip 2 is above 1", "rendered as 1"}},
        {"--clip -0.5", 0, {"note: --clip -0.5 is below 0", "rendered as 0"}},
        {"--clip tri:1Hz:-1:2", 0, {"goes below 0", "goes above 1"}},
        {"--skew -3", 0, {"note: --skew -3 is below -1", "rendered as -1"}},
        {"--at 1s:clip=1.5", 0, {"note: --at 1s:clip=1.5 is above 1"}},
        {"--at 1s:skew=9", 0, {"note: --at 1s:skew=9 is above 1"}},
        {"--at 1s:freq=1e6Hz", 0, {"note: --at 1s:freq=1e6Hz is above 22050 Hz"}},
        {"--freq -5", 2, {"--freq \"-5\"", "above 0 Hz"}},
        {"--freq 0", 2, {"--freq \"0\"", "above 0 Hz"}},
        {"--freq -10:-1", 2, {"--freq \"-10:-1\"", "above 0 Hz"}},
        {"--freq lfo:1Hz:-5:0", 2, {"above 0 Hz"}},
        {"--at 1s:freq=0", 2, {"--at \"1s:freq=0\"", "above 0 Hz"}},
        {"--at 1s:freq=-220Hz", 2, {"above 0 Hz"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args);
        const Result r = run("-q -d 2s -o " + out("b.wav") + " " + c.args);
        EXPECT_EQ(r.status, c.status) << r.output;
        if (c.said.empty()) {
            EXPECT_EQ(r.output.find("note:"), std::string::npos) << r.output;
        }
        for (const std::string& text : c.said)
            EXPECT_NE(r.output.find(text), std::string::npos) << text << "\n" << r.output;
        EXPECT_EQ(fs::exists(out("b.wav")), c.status == 0);
        fs::remove(out("b.wav"));
    }
}

// --no-clobber refuses, with 2, to replace a file, directly or through a link, and leaves it as
// it was; a new name and a device are written as ever.
TEST_F(RenderTool, NoClobberKeepsAnExistingFile) {
    {
        std::FILE* f = std::fopen(out("kept.wav").c_str(), "w");
        ASSERT_NE(f, nullptr);
        std::fputs("mine", f);
        std::fclose(f);
    }
    fs::create_symlink("kept.wav", out("link.wav"));
    for (const std::string name : {"kept.wav", "link.wav"}) {
        SCOPED_TRACE(name);
        const Result r = run("-q --no-clobber -o " + out(name));
        EXPECT_EQ(r.status, 2) << r.output;
        EXPECT_NE(r.output.find("--no-clobber"), std::string::npos) << r.output;
        EXPECT_NE(r.output.find(name), std::string::npos) << r.output;
        EXPECT_EQ(bytes_of(out("kept.wav")), (std::vector<unsigned char>{'m', 'i', 'n', 'e'}));
    }
    // A file that appears during the render is kept too: the render waits on a FIFO input, which
    // it opens only after its first look at the output name; the file is made meanwhile.
    ASSERT_EQ(run("-q -d 100smp -o " + out("input.wav")).status, 0);
    ASSERT_EQ(::mkfifo(out("input.fifo").c_str(), 0600), 0);
    const Result raced =
        run("-c '" + std::string(MORVANE_RENDER_PATH) +
                " -q --no-clobber -d 100smp --fm file:" + out("input.fifo") + " -o " +
                out("late.wav") + " & render=$!; exec 3>" + out("input.fifo") + "; echo mine > " +
                out("late.wav") + "; cat " + out("input.wav") + " >&3; exec 3>&-; wait $render'",
            "bash");
    EXPECT_EQ(raced.status, 2) << raced.output;
    EXPECT_NE(raced.output.find("appeared during the render"), std::string::npos) << raced.output;
    EXPECT_EQ(bytes_of(out("late.wav")), (std::vector<unsigned char>{'m', 'i', 'n', 'e', '\n'}));

    const Result fresh = run("-q --no-clobber -o " + out("new.wav"));
    EXPECT_EQ(fresh.status, 0) << fresh.output;
    EXPECT_EQ(read(out("new.wav")).info.frames, 88200);
    EXPECT_EQ(run("-q --no-clobber -o /dev/null").status, 0);
    EXPECT_EQ(run("-q --no-clobber -d 10smp -o -").status, 0);
    for (const auto& entry : fs::directory_iterator(dir))
        EXPECT_EQ(entry.path().filename().string().rfind(".mrv-", 0), std::string::npos)
            << entry.path();
}

// The program's own words for what goes wrong with a file: /dev/stdout in a pipe is named a
// pipe with the way out (-o -); libsndfile's "System error : ..." and "Format not recognised"
// are said plainly.
TEST_F(RenderTool, FileProblemsInTheProgramsWords) {
    {
        std::FILE* f = std::fopen(out("text.wav").c_str(), "w");
        ASSERT_NE(f, nullptr);
        std::fputs("not a sound file at all, just some words in a file named .wav\n", f);
        std::fclose(f);
    }
    fs::create_directories(dir / "folder");
    struct Case {
        std::string command;
        int status;
        std::string said;
    } const cases[] = {
        {std::string(MORVANE_RENDER_PATH) + " -q -o /dev/stdout | cat >/dev/null", 1,
         "/dev/stdout: it is a pipe"},
        {std::string(MORVANE_RENDER_PATH) + " -q -o /dev/stdout | cat >/dev/null", 1,
         "use -o - to write to standard output"},
        {std::string(MORVANE_RENDER_PATH) + " -q --fm file:" + out("none.wav") + " -o " +
             out("x.wav"),
         1, "cannot read " + out("none.wav") + ": No such file or directory"},
        {std::string(MORVANE_RENDER_PATH) + " -q --fm file:" + out("text.wav") + " -o " +
             out("x.wav"),
         1, "cannot read " + out("text.wav") + ": not a sound file"},
        {std::string(MORVANE_RENDER_PATH) + " -q --fm file:" + out("folder") + " -o " +
             out("x.wav"),
         1, ": it is a directory"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.command);
        // The status of the render, not of cat.
        const Result r = run("-c 'set -o pipefail; " + c.command + "'", "bash");
        EXPECT_EQ(r.status, c.status) << r.output;
        EXPECT_NE(r.output.find(c.said), std::string::npos) << r.output;
        for (const char* theirs : {"System error", "Error :", "Format not recognised"})
            EXPECT_EQ(r.output.find(theirs), std::string::npos) << r.output;
        EXPECT_FALSE(fs::exists(out("x.wav")));
    }
}

// An input file shorter than the render: a note says where it ends, and the rest reads 0
// (silence) from it, as the help says.
TEST_F(RenderTool, ShortInputFileGetsANoteAndSilence) {
    ASSERT_EQ(run("-q -d 100smp --freq 0.5 -o " + out("short.wav")).status, 0);
    const Result r = run("-d 600smp --sync-out --freq 441 --fm file:" + out("short.wav") + " -o " +
                         out("x.wav"));
    ASSERT_EQ(r.status, 0) << r.output;
    EXPECT_NE(r.output.find("note: " + out("short.wav") + " ends after 100 samples"),
              std::string::npos)
        << r.output;
    EXPECT_NE(r.output.find("0 (silence)"), std::string::npos) << r.output;
    // Once FM reads 0 the cycle is 100 samples, as at 441 Hz without FM.
    const Sound s = read(out("x.wav"));
    const auto at = pulses(s.sync, 250);
    ASSERT_GE(at.size(), 2u);
    EXPECT_NEAR(static_cast<double>(at[1] - at[0]), 100.0, 1.0);
    // A file as long as the render gets no note.
    ASSERT_EQ(run("-q -d 300smp -o " + out("long.wav")).status, 0);
    const Result exact = run("-d 300smp --fm file:" + out("long.wav") + " -o " + out("y.wav"));
    EXPECT_EQ(exact.output.find("note:"), std::string::npos) << exact.output;
}

// --help names every format the output's extension can choose, and --version the licence of
// LICENSE with its copyright line.
TEST_F(RenderTool, HelpNamesTheFormatsVersionTheLicence) {
    const Result help = run("--help");
    for (const char* name : {"WAV", "RF64", "FLAC", "AIFF", "Ogg Vorbis", "MP3", ".wav", ".flac",
                             ".aiff", ".aif", ".ogg", ".oga", ".mp3", "--no-clobber"})
        EXPECT_NE(help.output.find(name), std::string::npos) << name;
    const Result version = run("--version");
    EXPECT_EQ(version.status, 0);
    std::string licence_head;
    {
        std::FILE* f = std::fopen(MORVANE_LICENSE_PATH, "r");
        ASSERT_NE(f, nullptr);
        char line[256];
        while (std::fgets(line, sizeof line, f) != nullptr)
            if (std::string(line).rfind("Copyright", 0) == 0) {
                licence_head = line;
                break;
            }
        std::fclose(f);
    }
    ASSERT_FALSE(licence_head.empty());
    EXPECT_NE(version.output.find(licence_head), std::string::npos) << version.output;
    EXPECT_NE(version.output.find("Licence: MIT"), std::string::npos) << version.output;
}
