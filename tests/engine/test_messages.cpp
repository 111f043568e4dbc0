// SPDX-License-Identifier: MIT
// Message hand-over: values posted on other threads reach the engine whole, between vectors,
// newest last; a bang becomes one hard sync at the next vector.
#include "MorvaneMessages.h"
#include "harness.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

using namespace morvane_test;

namespace {

TEST(Messages, DeliveredOnlyWhenPostedAndLatestWins) {
    MorvaneMessages messages;
    Morvane osc = make_osc(441.0, 0.3, 0.2);
    messages.deliver(osc); // nothing posted: nothing changes
    EXPECT_EQ(osc.freq, 441.0);
    EXPECT_EQ(osc.clip, 0.3);
    EXPECT_EQ(osc.skew, 0.2);

    messages.post_freq(100.0);
    messages.post_freq(220.0);
    messages.post_skew(-0.5);
    messages.deliver(osc);
    EXPECT_EQ(osc.freq, 220.0);
    EXPECT_EQ(osc.clip, 0.3);
    EXPECT_EQ(osc.skew, -0.5);

    // A delivered value is not delivered again over the planner's store-back.
    render(osc, 200);
    osc.freq = 5.0;
    messages.deliver(osc);
    EXPECT_EQ(osc.freq, 5.0);
}

TEST(Messages, BangIsOneHardSyncAtTheNextVector) {
    MorvaneMessages messages;
    Morvane posted = make_osc(100.0);
    Morvane direct = make_osc(100.0);
    render(posted, 64);
    render(direct, 64);
    messages.post_hardsync();
    messages.post_hardsync();
    messages.deliver(posted);
    direct.hardsync_now(0);
    EXPECT_EQ(posted.bend_step, direct.bend_step);
    EXPECT_EQ(posted.bend_depth, direct.bend_depth);
    EXPECT_EQ(render(posted, 300).audio, render(direct, 300).audio);
    messages.deliver(posted); // consumed
    EXPECT_EQ(posted.bend_step, direct.bend_step);
}

TEST(Messages, ConcurrentPostsNeverGoBackInTime) {
    MorvaneMessages messages;
    Morvane osc = make_osc(441.0);
    std::atomic<bool> done(false);
    const int last = 200000;
    std::thread sender([&] {
        for (int v = 1; v <= last; ++v) {
            messages.post_clip(v);
            if (v % 1000 == 0)
                messages.post_hardsync();
        }
        done.store(true);
    });
    double seen = 0.0;
    std::vector<double> out(64), pulses(64);
    while (!done.load()) {
        messages.deliver(osc);
        EXPECT_GE(osc.clip, seen); // the planner's bounded store-back is overwritten here
        seen = osc.clip;
        osc.sync_out = pulses.data();
        osc.generate(out.data(), 64);
        osc.clip = seen; // undo the store-back so that the order of values stays visible
    }
    sender.join();
    messages.deliver(osc);
    EXPECT_EQ(osc.clip, static_cast<double>(last));
}

} // namespace
