// morvane-render, run as a program: its options, its errors and what it writes.
#include <gtest/gtest.h>
#include <sndfile.h>

#include <array>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include <sys/wait.h>
#include <unistd.h>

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
