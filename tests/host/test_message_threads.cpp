// SPDX-License-Identifier: MIT
// Message threads against the audio thread: two threads send thousands of floats and bangs
// while vectors render. Run under ThreadSanitizer in CI. Afterwards the last float sent on each
// inlet is in force.
#include "loaded_plugins.h"

#include <atomic>
#include <random>
#include <thread>

using namespace host_test;

namespace {

// After `settle` samples, in which any hard sync, catch-up or earlier long segment plays out,
// the cycles are exactly 100 samples long; returns the next 1000 samples.
Outputs cycles_of_100_after(standin::Instance& object, std::size_t settle) {
    run(object, settle);
    const Outputs out = run(object, 1000);
    const auto at = pulses(out.sync);
    EXPECT_GE(at.size(), 9u);
    for (std::size_t k = 1; k < at.size(); ++k)
        EXPECT_EQ(at[k] - at[k - 1], 100u);
    return out;
}

TEST(MessageThreads, FloatsAndBangsWhileRendering) {
    auto object = create_morvane();
    object->send_float(0, 441.0); // as a patch's loadbang would, before the first vector
    object->dsp(44100, 64);
    std::atomic<int> running(2);
    auto sender = [&](unsigned seed, long first_inlet, long second_inlet, double last_first,
                      double last_second) {
        std::mt19937 rng(seed);
        // Musical values: a frequency far below the audio range would leave the oscillator in
        // a segment of minutes, which a bang in its high flat keeps from being cut short.
        auto value = [&rng](long inlet) {
            return inlet == 0 ? std::uniform_real_distribution<double>(20.0, 2000.0)(rng)
                              : std::uniform_real_distribution<double>(-1.5, 1.5)(rng);
        };
        for (int k = 0; k < 5000; ++k) {
            object->send_float(4, value(4)); // ignored by the object
            object->send_float(first_inlet, value(first_inlet));
            object->send_float(second_inlet, value(second_inlet));
            if (k % 7 == 0)
                object->send_bang(static_cast<long>(rng() % 5));
        }
        object->send_float(first_inlet, last_first);
        object->send_float(second_inlet, last_second);
        running.fetch_sub(1);
    };
    // Each thread owns the last word on two inlets: 441 Hz, clip 1, skew 0, FM ignored.
    std::thread a(sender, 1u, 0L, 1L, 441.0, 5.0);
    std::thread b(sender, 2u, 2L, 3L, 1.0, 0.0);
    long vectors = 0;
    while (running.load() > 0 || vectors < 100) {
        run(*object, 64);
        ++vectors;
    }
    a.join();
    b.join();
    // Within a second any hard sync, catch-up or earlier long segment has played out.
    const Outputs out = cycles_of_100_after(*object, 44100);
    const auto at = pulses(out.sync);
    ASSERT_GE(at.size(), 9u);
    // A square wave with 10-sample edges: 80 samples of every cycle at exactly +1 or -1.
    std::size_t held = 0;
    for (std::size_t k = at[0]; k < at[0] + 100; ++k)
        held += std::fabs(out.audio[k]) == 1.0;
    EXPECT_NEAR(static_cast<double>(held), 82.0, 2.0);
}

// "dsp64" from another thread than the audio thread, as a host sends it when it rebuilds its
// signal chain while audio runs: the object hands the announced rate and the connected inlets
// to perform through its mailbox. Under ThreadSanitizer a hand-over without it is a data race.
TEST(MessageThreads, Dsp64FromAnotherThreadWhileRendering) {
    auto object = create_morvane();
    object->send_float(0, 480.0);
    object->send_float(2, 1.0);
    object->dsp(44100, 64);
    run(*object, 64); // every inlet's connection set before the other thread reads them
    std::atomic<bool> done(false);
    std::thread host([&] {
        for (int k = 0; k < 3000; ++k)
            object->dsp(k % 2 == 0 ? 44100.0 : 96000.0, 64);
        object->dsp(48000.0, 64); // the last word: 48 kHz
        done.store(true);
    });
    long vectors = 0;
    while (!done.load() || vectors < 100) {
        run(*object, 64);
        ++vectors;
    }
    host.join();
    // At the last announced rate, 48 kHz, a 480 Hz square has cycles of 100 samples.
    cycles_of_100_after(*object, 48000);
}

} // namespace
