// SPDX-License-Identifier: MIT
// The validation suite: what audio plug-in validators check, run through the loaded plug-in
// file. Every vector of every check is validated: no NaN, infinity or subnormal in either
// outlet, audio within -1..1, sync only 0 or 1, nothing written past the vector (outputs start
// as NaN garbage with a guard behind them), and, through the real-time guard or
// RealtimeSanitizer, no allocation, lock or blocking call inside perform.
#include "loaded_plugins.h"
#include "realtime_guard.h"

#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <limits>
#include <mutex>
#include <random>
#include <thread>

using namespace host_test;
using standin::Host;
using standin::Instance;

namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();
constexpr double kTwoPi = 6.283185307179586;

std::string at_text(long long at) {
    return at < 0 ? std::string() : ", at sample " + std::to_string(at);
}

// Watches every perform call of the test program.
class Validation : public ::testing::Test {
protected:
    void SetUp() override {
        morvane_plugin();
        Host::set_perform_hooks(&realtime_guard::enter, &realtime_guard::leave);
        realtime_guard::take();
    }
    void TearDown() override {
        Host::set_perform_hooks(nullptr, nullptr);
        const realtime_guard::Report report = realtime_guard::take();
        EXPECT_EQ(report.calls, 0) << "forbidden call inside perform: " << report.first;
    }

    // An object created while the host reports `rate`; the host goes back to 44100 after.
    static std::unique_ptr<Instance> created_at(double rate, const std::string& box_text) {
        Host::set_sample_rate(rate);
        auto object = Host::create(box_text);
        Host::set_sample_rate(44100);
        return object;
    }

    // Once the automation stops (480 Hz, clip 0.3, skew 0, no signals) and `settling` vectors
    // have passed, every cycle in the next `measured` vectors at 48 kHz is exactly 100 samples.
    static void expect_exact_cycles_at_480_hz(Instance& object,
                                              const std::vector<const double*>& inputs, long n,
                                              int settling, int measured, std::size_t at_least) {
        object.send_float(0, 480.0);
        object.send_float(2, 0.3);
        object.send_float(3, 0.0);
        for (int k = 0; k < 5; ++k)
            object.connect(k, false);
        for (int v = 0; v < settling; ++v)
            vector(object, inputs, n, "settling");
        std::vector<double> sync;
        for (int v = 0; v < measured; ++v) {
            const auto outs = vector(object, inputs, n, "measuring");
            sync.insert(sync.end(), outs[1].begin(), outs[1].end());
        }
        const auto at = pulses(sync);
        ASSERT_GE(at.size(), at_least);
        for (std::size_t k = 1; k < at.size(); ++k)
            EXPECT_EQ(at[k] - at[k - 1], 100u) << "cycle " << k;
    }

    // Runs one vector and checks every sample; returns the outputs. `where` (and the sample
    // index `at` of the vector's start, when not negative) names the vector in a failure.
    static std::vector<std::vector<double>> vector(Instance& object,
                                                   const std::vector<const double*>& inputs, long n,
                                                   const std::string& where, long long at = -1) {
        std::vector<std::vector<double>> outs;
        EXPECT_TRUE(object.run(inputs, outs, n)) << where << at_text(at);
        if (outs.size() != 2) {
            ADD_FAILURE() << "expected two outlets: " << where << at_text(at);
            return outs;
        }
        for (long k = 0; k < n; ++k) {
            const double a = outs[0][static_cast<std::size_t>(k)];
            const double s = outs[1][static_cast<std::size_t>(k)];
            if (!std::isfinite(a) || std::fabs(a) > 1.0 ||
                (a != 0.0 && std::fabs(a) < std::numeric_limits<double>::min())) {
                ADD_FAILURE() << "audio sample " << k << " is " << a << ": " << where
                              << at_text(at);
                break;
            }
            if (!(s == 0.0 || s == 1.0)) {
                ADD_FAILURE() << "sync sample " << k << " is " << s << ": " << where << at_text(at);
                break;
            }
        }
        return outs;
    }
};

// Musical signals for the connected inlets.
std::vector<std::vector<double>> musical_signals(std::size_t length, unsigned seed) {
    std::mt19937 rng(seed);
    std::uniform_real_distribution<double> u(0.0, 1.0);
    std::vector<std::vector<double>> s(5, std::vector<double>(length));
    const double f0 = 20.0 + 3000.0 * u(rng);
    for (std::size_t k = 0; k < length; ++k) {
        const double t = static_cast<double>(k) / static_cast<double>(length);
        s[0][k] = f0 * (1.0 + t);
        s[1][k] = 2.0 * std::sin(20.0 * t) + 0.01;
        s[2][k] = u(rng);
        s[3][k] = 2.0 * u(rng) - 1.0;
        s[4][k] = u(rng) < 0.002 ? 1.0 : 0.0;
    }
    return s;
}

TEST_F(Validation, EveryRateAndVectorSizeWithEveryConnection) {
    const double rates[] = {8000, 22050, 44100, 48000, 88200, 96000, 192000};
    // Every power of two a host uses, and odd sizes around them.
    const long sizes[] = {1,    2, 4, 8, 16, 32, 64, 128, 256, 512, 1024, 2048,
                          4096, 3, 5, 7, 13, 31, 63, 65,  100, 333, 1000, 4095};
    const std::size_t length = 8192;
    const auto signals = musical_signals(length, 1);
    for (double rate : rates) {
        for (long n : sizes) {
            for (int connected = 0; connected < 32; ++connected) {
                const std::string where = "rate " + std::to_string(rate) + ", vector " +
                                          std::to_string(n) + ", inlets " +
                                          std::to_string(connected);
                Host::set_sample_rate(rate);
                auto object = Host::create("morvane~");
                object->send_float(0, 50.0 + connected * 100.0);
                object->send_float(2, (connected % 5) / 4.0);
                object->send_float(3, (connected % 3) - 1.0);
                object->dsp(rate, n);
                for (int k = 0; k < 5; ++k)
                    object->connect(k, (connected >> k) & 1);
                const long total = std::max<long>(4 * n, 2048);
                for (long start = 0; start + n <= total; start += n) {
                    std::vector<const double*> inputs;
                    for (const auto& s : signals)
                        inputs.push_back(s.data() +
                                         static_cast<std::size_t>(start) % (length - 4096));
                    vector(*object, inputs, n, where);
                    if (HasFailure())
                        return;
                }
            }
        }
    }
    Host::set_sample_rate(44100);
}

// Floats and bangs on every inlet between every vector, and signals that jump between extreme
// values every few samples.
TEST_F(Validation, AutomationWithExtremeValues) {
    const double extremes[] = {kNaN, kInf, -kInf, 1e308, -1e308, 1e-310, 0.0,  -0.0,
                               1e6,  -1e6, 1.0,   -1.0,  0.5,    22050,  1e-4, 440.0};
    std::mt19937 rng(7);
    auto pick = [&]() { return extremes[rng() % (sizeof extremes / sizeof extremes[0])]; };
    for (long n : {1L, 5L, 64L, 333L}) {
        auto object = create_morvane(std::to_string(4 + rng() % 97));
        object->dsp(44100, n);
        for (int k = 0; k < 5; ++k)
            object->connect(k, true);
        std::vector<std::vector<double>> signals(5,
                                                 std::vector<double>(static_cast<std::size_t>(n)));
        std::vector<double> held(5, 0.0);
        for (int v = 0; v < 3000; ++v) {
            for (long inlet = -1; inlet <= 6; ++inlet) {
                if (rng() % 3 == 0)
                    object->send_float(inlet, pick());
                if (rng() % 7 == 0)
                    object->send_bang(inlet);
            }
            for (std::size_t k = 0; k < 5; ++k)
                for (std::size_t i = 0; i < signals[k].size(); ++i) {
                    if (rng() % 4 == 0)
                        held[k] = pick();
                    signals[k][i] = held[k];
                }
            std::vector<const double*> inputs;
            for (const auto& s : signals)
                inputs.push_back(s.data());
            vector(*object, inputs, n, "automation, vector " + std::to_string(n));
            if (HasFailure())
                return;
        }
    }
}

// FM over the whole range of its inlet (+/-10 octaves) and beyond, as slow ramps and as held
// values at every whole and half octave, at every shape, at the extremes of frequency, rate and
// Min_Sweep: every sample of every vector is checked.
TEST_F(Validation, FmOverItsWholeRangeAndBeyond) {
    std::vector<double> ramp; // -12 .. +12 octaves and back, then held steps
    for (int k = 0; k <= 24000; ++k)
        ramp.push_back(-12.0 + 24.0 * k / 24000.0);
    for (int k = 24000; k >= 0; --k)
        ramp.push_back(-12.0 + 24.0 * k / 24000.0);
    for (int half_octaves = -26; half_octaves <= 26; ++half_octaves)
        ramp.insert(ramp.end(), 300, 0.5 * half_octaves);
    for (double edge : {10.0, -10.0})
        for (double x : {std::nextafter(edge, 0.0), edge, std::nextafter(edge, 2 * edge)})
            ramp.insert(ramp.end(), 300, x);
    ramp.insert(ramp.end(), 300, 1e6);
    ramp.insert(ramp.end(), 300, -1e6);
    const long n = 64;
    ramp.resize((ramp.size() + n - 1) / n * n, 0.5);
    struct Setting {
        double rate;
        int min_sweep;
    } const settings[] = {{44100, 10}, {192000, 4}, {8000, 100}};
    for (const Setting& setting : settings) {
        for (double freq : {0.0001, 20.0, 440.0, 5000.0, setting.rate / 2}) {
            for (double clip : {0.0, 0.5, 1.0}) {
                for (double skew : {-1.0, 0.0, 1.0}) {
                    const std::string where =
                        "FM ramp, rate " + std::to_string(setting.rate) + ", min sweep " +
                        std::to_string(setting.min_sweep) + ", freq " + std::to_string(freq) +
                        ", clip " + std::to_string(clip) + ", skew " + std::to_string(skew);
                    auto object =
                        created_at(setting.rate, "morvane~ " + std::to_string(setting.min_sweep));
                    object->send_float(0, freq);
                    object->send_float(2, clip);
                    object->send_float(3, skew);
                    object->dsp(setting.rate, n);
                    object->connect(1, true);
                    for (std::size_t start = 0; start < ramp.size(); start += n) {
                        vector(*object, {nullptr, ramp.data() + start}, n, where,
                               static_cast<long long>(start));
                        if (HasFailure())
                            return;
                    }
                }
            }
        }
    }
}

// Every Min_Sweep a creation argument can give (and the random one of 0), at every shape, with
// and without FM and sync.
TEST_F(Validation, EveryMinSweep) {
    const long n = 64;
    const std::size_t length = 4096;
    const auto signals = musical_signals(length + n, 9);
    for (int min_sweep = 0; min_sweep <= 100; min_sweep = min_sweep == 0 ? 4 : min_sweep + 1) {
        for (int connected : {0, 2, 18, 31}) {
            const std::string where =
                "min sweep " + std::to_string(min_sweep) + ", inlets " + std::to_string(connected);
            auto object = create_morvane(std::to_string(min_sweep));
            object->send_float(0, 30.0 + 37.0 * min_sweep);
            object->send_float(2, (min_sweep % 5) / 4.0);
            object->send_float(3, (min_sweep % 3) - 1.0);
            object->dsp(44100, n);
            for (int k = 0; k < 5; ++k)
                object->connect(k, (connected >> k) & 1);
            for (std::size_t start = 0; start < length; start += n) {
                std::vector<const double*> inputs;
                for (const auto& s : signals)
                    inputs.push_back(s.data() + start);
                vector(*object, inputs, n, where);
                if (HasFailure())
                    return;
            }
        }
    }
}

// The values users type: every frequency of two significant digits from 10 Hz to half the
// rate (and the rounded frequencies of the octave and fifth from A 440), against every clip in
// steps of 0.01 and five skews, each held for two cycles so that it plans both halves of one.
TEST_F(Validation, RoundValuesOfFrequencyClipAndSkew) {
    const long n = 1024; // a long vector: the grid is long
    struct Setting {
        double rate;
        int min_sweep;
    } const settings[] = {{44100, 4}, {48000, 10}, {96000, 7}};
    for (const Setting& setting : settings) {
        std::vector<double> freqs;
        for (double decade = 10.0; decade < setting.rate / 2; decade *= 10.0)
            for (int digits = 10; digits <= 99; ++digits)
                if (digits * decade / 10.0 <= setting.rate / 2)
                    freqs.push_back(digits * decade / 10.0);
        for (int semitones = -36; semitones <= 36; ++semitones)
            freqs.push_back(std::round(440.0 * std::pow(2.0, semitones / 12.0)));
        const std::string where = "round values, rate " + std::to_string(setting.rate) +
                                  ", min sweep " + std::to_string(setting.min_sweep);
        auto object = created_at(setting.rate, "morvane~ " + std::to_string(setting.min_sweep));
        object->send_float(2, 0.5); // stands where a grid clip of 0 counts as no signal
        object->dsp(setting.rate, n);
        for (int k : {0, 2, 3})
            object->connect(k, true);
        // The grid as three signals, made one vector at a time: each point held for two cycles.
        const std::size_t length = static_cast<std::size_t>(n);
        std::vector<double> freq(length), clip(length), skew(length);
        std::size_t point = 0, held = 0, filled = 0;
        const std::size_t points = 101 * freqs.size();
        long long at = 0;
        while (point < points) {
            const std::size_t k = point % freqs.size(), step = point / freqs.size();
            freq[filled] = freqs[k];
            clip[filled] = static_cast<double>(step) / 100.0;
            skew[filled] = -1.0 + 0.5 * static_cast<double>((k + step) % 5);
            ++filled;
            if (++held >= static_cast<std::size_t>(std::ceil(2.0 * setting.rate / freqs[k])) + 1) {
                held = 0;
                ++point;
            }
            if (filled == length || point == points) {
                vector(*object, {freq.data(), nullptr, clip.data(), skew.data()}, n, where, at);
                if (HasFailure())
                    return;
                at += n;
                filled = 0;
            }
        }
    }
}

TEST_F(Validation, Dsp64AgainWhileRunningAndLongerVectors) {
    auto object = create_morvane();
    object->send_float(0, 300.0);
    const auto signals = musical_signals(8192, 3);
    std::vector<const double*> inputs;
    for (const auto& s : signals)
        inputs.push_back(s.data());
    struct Step {
        double rate;
        long announced, run;
    } const steps[] = {{44100, 64, 64}, {96000, 16, 512},  {8000, 4096, 4096},
                       {192000, 1, 3},  {48000, 64, 8000}, {44100, 0, 100},
                       {kNaN, 64, 64},  {-1, 64, 64},      {0, 64, 64}};
    int step_index = 0;
    for (const Step& step : steps) {
        object->dsp(step.rate, step.announced);
        for (int k = 0; k < 5; ++k) // another connection pattern at every restart
            object->connect(k, ((step_index + k) % 3) != 0);
        for (int v = 0; v < 4; ++v)
            vector(*object, inputs, step.run,
                   "rate " + std::to_string(step.rate) + ", announced " +
                       std::to_string(step.announced) + ", run " + std::to_string(step.run));
        ++step_index;
    }
}

TEST_F(Validation, MessageThreadsWhileRendering) {
    auto object = create_morvane();
    object->send_float(0, 440.0);
    object->dsp(48000, 64);
    std::atomic<bool> stop(false);
    auto sender = [&](unsigned seed) {
        std::mt19937 rng(seed);
        std::uniform_real_distribution<double> u(-2.0, 2.0);
        while (!stop.load()) {
            const long inlet = static_cast<long>(rng() % 6);
            object->send_float(inlet, inlet == 0 ? 100.0 + 1000.0 * std::fabs(u(rng)) : u(rng));
            if (rng() % 5 == 0)
                object->send_bang(4);
        }
    };
    std::thread a(sender, 11u), b(sender, 12u);
    const auto signals = musical_signals(1024, 5);
    std::vector<const double*> inputs;
    for (const auto& s : signals)
        inputs.push_back(s.data());
    for (int v = 0; v < 3000 && !HasFailure(); ++v) {
        object->connect(1, v % 2 == 0);
        object->connect(4, v % 3 == 0);
        vector(*object, inputs, 64, "while message threads send");
    }
    stop.store(true);
    a.join();
    b.join();
}

// The check itself: one call of every watched family inside a real-time section is seen, under
// its own name. Format strings and texts are not constants, so that the compiler keeps each
// call as written.
TEST(RealtimeGuard, SeesEveryFamilyOfForbiddenCall) {
    if (!realtime_guard::available())
        GTEST_SKIP() << "the sanitizer of this build checks these calls itself";
    const char* volatile format = "%d";
    const char* volatile quiet_format = "%.0s"; // prints nothing
    const char* volatile text = "x";
    const char* volatile null_device = "/dev/null";
    FILE* const sink = std::fopen(null_device, "w");
    FILE* const source = std::fopen(null_device, "r");
    ASSERT_NE(sink, nullptr);
    ASSERT_NE(source, nullptr);
    const int sink_fd = ::open(null_device, O_WRONLY);
    const int spare_fd = ::open(null_device, O_RDONLY);
    std::mutex m;
    void* volatile block = nullptr;
    char line[8];
    struct Case {
        const char* family;
        const char* first; // the name the guard reports
        std::function<void()> call;
    } const cases[] = {
        {"allocation", "malloc", [&] { block = std::malloc(64); }},
        {"allocation", "free", [&] { std::free(block); }},
        {"allocation", "calloc", [&] { std::free(block = std::calloc(4, 16)); }},
        {"lock", "pthread_mutex_lock", [&] { m.lock(); }},
        {"lock", "pthread_mutex_unlock", [&] { m.unlock(); }},
        {"sleep", "nanosleep", [] { std::this_thread::sleep_for(std::chrono::nanoseconds(1)); }},
        {"stdio", "fprintf", [&] { std::fprintf(sink, format, 7); }},
        {"stdio", "printf", [&] { std::printf(quiet_format, text); }},
        {"stdio", "fputs", [&] { std::fputs(text, sink); }},
        {"stdio", "fputc", [&] { std::fputc('x', sink); }},
        {"stdio", "putc", [&] { putc('x', sink); }},
        {"stdio", "puts", [&] { std::puts(""); }},
        {"stdio", "fwrite", [&] { std::fwrite(text, 1, 1, sink); }},
        {"stdio", "fflush", [&] { std::fflush(sink); }},
        {"stdio", "fread", [&] { (void)!std::fread(line, 1, 1, source); }},
        {"stdio", "fgets", [&] { (void)!std::fgets(line, sizeof line, source); }},
        {"file", "fopen", [&] { std::fclose(std::fopen(null_device, "r")); }},
        {"file", "fclose", [&] { std::fclose(source); }},
        {"file", "open", [&] { ::close(::open(null_device, O_RDONLY)); }},
        {"file", "openat", [&] { ::close(::openat(AT_FDCWD, null_device, O_RDONLY)); }},
        {"file", "close", [&] { ::close(spare_fd); }},
        {"file", "write", [&] { (void)!::write(sink_fd, text, 1); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.family) + ": " + c.first);
        std::fflush(stdout);
        realtime_guard::take();
        realtime_guard::enter();
        c.call();
        realtime_guard::leave();
        const realtime_guard::Report report = realtime_guard::take();
        EXPECT_GE(report.calls, 1);
        EXPECT_EQ(report.first, c.first);
    }
    std::fclose(sink);
    ::close(sink_fd);
    // Outside a real-time section nothing is counted.
    std::fprintf(stderr, "%s", "");
    EXPECT_EQ(realtime_guard::take().calls, 0);
}

// An hour of audio (a few minutes in sanitizer builds) at 48 kHz with random automation in
// the musical range, then a steady 480 Hz: exactly 100 samples per cycle.
TEST_F(Validation, Soak) {
    const char* configured = std::getenv("MORVANE_SOAK_SECONDS");
    const double seconds = configured != nullptr ? std::atof(configured) : 3600.0;
    const long n = 64;
    const long long vectors = static_cast<long long>(seconds * 48000.0 / n);
    auto object = created_at(48000, "morvane~ 0");
    object->dsp(48000, n);
    std::mt19937 rng(2026);
    std::uniform_real_distribution<double> u(0.0, 1.0);
    std::vector<std::vector<double>> signals(5, std::vector<double>(static_cast<std::size_t>(n)));
    std::vector<const double*> inputs;
    for (const auto& s : signals)
        inputs.push_back(s.data());
    double fm = 0.0, freq = 440.0;
    for (long long v = 0; v < vectors && !HasFailure(); ++v) {
        if (rng() % 200 == 0)
            object->send_float(0, 20.0 + 4000.0 * u(rng) * u(rng));
        if (rng() % 300 == 0)
            object->send_float(2, u(rng));
        if (rng() % 300 == 0)
            object->send_float(3, 2.0 * u(rng) - 1.0);
        if (rng() % 500 == 0)
            object->send_bang(4);
        if (rng() % 1000 == 0)
            for (int k = 0; k < 5; ++k)
                object->connect(k, rng() % 2 == 0);
        if (rng() % 100 == 0)
            freq = 30.0 + 3000.0 * u(rng);
        for (long i = 0; i < n; ++i) {
            const std::size_t k = static_cast<std::size_t>(i);
            fm = 0.999 * fm + 0.001 * (4.0 * u(rng) - 2.0);
            signals[0][k] = freq;
            signals[1][k] = fm;
            signals[2][k] = 0.5 + 0.5 * std::sin(static_cast<double>(v) * 1e-3);
            signals[3][k] = std::sin(static_cast<double>(v) * 7e-4);
            signals[4][k] = u(rng) < 1e-4 ? 1.0 : 0.0;
        }
        vector(*object, inputs, n, "soak", v * n);
    }

    expect_exact_cycles_at_480_hz(*object, inputs, n, 48000 / n, 100, 60);
}

// Past 2^31 samples (12.4 hours at 48 kHz) in one object, in scenes of 2^24 samples that each
// pick another frequency (LFO rates to bright tones), shape, FM and sync, with every sample of
// every vector checked; then exactly 100 samples per cycle. The release build runs it; the
// environment variable MORVANE_LONG_RENDER_SAMPLES sets another length in any build.
TEST_F(Validation, PastTwoToThe31Samples) {
    const char* configured = std::getenv("MORVANE_LONG_RENDER_SAMPLES");
#if defined(MORVANE_LONG_RENDER_SAMPLES)
    const long long total =
        configured != nullptr ? std::atoll(configured) : MORVANE_LONG_RENDER_SAMPLES;
#else
    if (configured == nullptr)
        GTEST_SKIP() << "the release build runs the long render";
    const long long total = std::atoll(configured);
#endif
    const long n = 4096;
    const long long scene_length = 1LL << 24;
    auto object = created_at(48000, "morvane~ 0");
    object->dsp(48000, n);
    std::mt19937 rng(231);
    std::uniform_real_distribution<double> u(0.0, 1.0);
    std::vector<std::vector<double>> signals(5, std::vector<double>(static_cast<std::size_t>(n)));
    std::vector<const double*> inputs;
    for (const auto& s : signals)
        inputs.push_back(s.data());
    long long rendered = 0;
    while (rendered < total && !HasFailure()) {
        if (rendered % scene_length == 0) {
            const double freq = std::pow(10.0, -1.0 + 4.5 * u(rng)); // 0.1 Hz .. 3 kHz
            object->send_float(0, freq);
            object->send_float(2, u(rng));
            object->send_float(3, 2.0 * u(rng) - 1.0);
            const int connected = static_cast<int>(rng() % 32);
            for (int k = 0; k < 5; ++k)
                object->connect(k, (connected >> k) & 1);
            const double fm_depth = 10.0 * u(rng) * u(rng);
            const double sync_every = 50.0 + 5000.0 * u(rng);
            for (std::size_t k = 0; k < static_cast<std::size_t>(n); ++k) {
                const double t = static_cast<double>(k) / static_cast<double>(n);
                signals[0][k] = freq * (1.0 + 0.5 * std::sin(kTwoPi * t));
                signals[1][k] = fm_depth * std::sin(kTwoPi * 3.0 * t) + 0.001;
                signals[2][k] = 0.5 + 0.5 * std::sin(kTwoPi * 2.0 * t);
                signals[3][k] = std::sin(kTwoPi * 5.0 * t);
                signals[4][k] = std::fmod(static_cast<double>(k), sync_every) < 1.0 ? 1.0 : 0.0;
            }
        }
        if (rng() % 4096 == 0)
            object->send_bang(4);
        vector(*object, inputs, n, "long render", rendered);
        rendered += n;
    }
    EXPECT_GE(rendered, total);

    expect_exact_cycles_at_480_hz(*object, inputs, n, 48000 / n + 1, 4, 160);
}

} // namespace
