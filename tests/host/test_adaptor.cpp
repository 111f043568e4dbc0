// SPDX-License-Identifier: MIT
// The adaptor, seen through the probe plug-in: registration, creation and freeing, setupIO,
// "dsp64" and the message trampolines.
#include "loaded_plugins.h"

#include <cstdio>

using namespace host_test;
using standin::Host;

namespace {

// The list is in order of registration. The probe's main adds assist, float and bang itself, after
// makeMaxClass, so dsp64 has to come from the adaptor and stand first.
TEST(Adaptor, RegistersTheClassAndItsMessages) {
    EXPECT_EQ(probe_plugin().main_result(), 0);
    EXPECT_EQ(Host::class_methods("probe~"),
              (std::vector<std::string>{"dsp64 9", "assist 9", "float 2", "bang"}));
}

// The flags are logged at each outlet_new, so setting them after the first outlet would show. For
// "5 2" the log must be z_dsp_setup 5, then the flags and outlet pair twice.
TEST(Adaptor, SetupIOAsksForInletsThenFlagsThenOutlets) {
    struct Case {
        const char* args;
        // With no arguments the probe's constructor falls back to 0 inlets and 0 outlets, and
        // z_dsp_setup is still expected, with 0.
        int inlets, outlets;
    } const cases[] = {{"5 2", 5, 2}, {"3 0", 3, 0}, {"0 4", 0, 4}, {"", 0, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args);
        probe_plugin();
        Host::clear_call_log();
        auto probe = Host::create(std::string("probe~ ") + c.args);
        ASSERT_NE(probe, nullptr);
        EXPECT_EQ(probe->inlet_count(), c.inlets);
        EXPECT_EQ(probe->outlet_count(), c.outlets);
        EXPECT_EQ(probe->flags(), 1);
        std::vector<std::string> expected = {"z_dsp_setup " + std::to_string(c.inlets)};
        for (int k = 0; k < c.outlets; ++k) {
            expected.push_back("flags 1 at outlet_new");
            expected.push_back("outlet_new signal");
        }
        const auto log = Host::call_log();
        // The first entry is skipped: it is the probe's "constructed" post, made before it calls
        // setupIO.
        EXPECT_EQ(std::vector<std::string>(log.begin() + 1, log.end()), expected);
    }
}

// The host fences every vector it hands to perform: a read or write just outside one stops the
// process at once, in every build, with a message that names the cause.
TEST(StandinHostDeathTest, AccessOutsideASignalVectorStopsAtOnce) {
    // In this style the child process starts the test program afresh, so the statement below loads
    // the plug-in for itself.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    struct Case {
        int stray_access;
        // The lengths cover full, short and empty vectors. For n 0, the write at index 0 is
        // already outside. The write at index -1 uses 512 because 512 doubles are 4096 bytes: with
        // pages of that size the vector fills one, and the index before it falls on the page
        // before.
        long n;
    } const cases[] = {{1, 64}, {2, 64}, {1, 1}, {2, 7}, {1, 512}, {3, 512}, {1, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE("access " + std::to_string(c.stray_access) + ", n " + std::to_string(c.n));
        // The test's own input has n + 1 values, so index n is valid there. A death on reading it
        // therefore shows that perform was given a fenced vector and not this one.
        EXPECT_DEATH(
            {
                probe_plugin();
                auto probe = Host::create("probe~ 1 1 " + std::to_string(c.stray_access));
                probe->dsp(44100, c.n);
                probe->connect(0, true);
                std::vector<double> in(static_cast<std::size_t>(c.n) + 1, 0.5);
                std::vector<std::vector<double>> outs;
                probe->run({in.data()}, outs, c.n);
            },
            "guard page was hit");
    }
    // Without a stray access the same runs are fine.
    probe_plugin();
    // With no third argument stray_access_ stays 0, so perform only does its normal work.
    auto probe = Host::create("probe~ 1 1");
    probe->dsp(44100, 64);
    probe->connect(0, true);
    // run's n need not match the 64 given to dsp: the lengths go from empty to 4096, and the probe
    // must fill exactly n samples with 0.5 + 1000 = 1000.5.
    for (long n : {0L, 1L, 7L, 64L, 512L, 4096L}) {
        std::vector<double> in(static_cast<std::size_t>(n), 0.5);
        std::vector<std::vector<double>> outs;
        ASSERT_TRUE(probe->run({in.data()}, outs, n));
        EXPECT_EQ(outs[0], std::vector<double>(static_cast<std::size_t>(n), 1000.5));
    }
}

// The whole log must be the one failure entry. A "probe constructed" post would mean that the
// constructor ran on memory that was never allocated.
TEST(Adaptor, FailedAllocationConstructsNothing) {
    probe_plugin();
    Host::clear_call_log();
    // Only one allocation fails, so the second create in this test also shows that the failure
    // leaves nothing behind that blocks a later object.
    Host::fail_allocations(1);
    EXPECT_EQ(Host::create("probe~ 1 1"), nullptr);
    EXPECT_EQ(Host::call_log(), std::vector<std::string>{"object_alloc failed"});
    EXPECT_NE(Host::create("probe~ 1 1"), nullptr); // the next one succeeds
}

// z_dsp_free must come first, while the object is still whole: after it the signal chain no longer
// calls perform, so the destructor can end the members' lifetime. The memory is released last.
TEST(Adaptor, FreeTakesTheObjectOutOfTheChainBeforeTheDestructor) {
    probe_plugin();
    auto probe = Host::create("probe~ 2 2");
    probe->dsp(44100, 64);
    // Cleared after dsp, so that the log holds only what free does.
    Host::clear_call_log();
    probe->free();
    EXPECT_EQ(Host::call_log(),
              (std::vector<std::string>{"z_dsp_free", "post probe destroyed", "object freed"}));
}

// dsp_setup must be logged before dsp_add64, so the class has its rate and vector size before its
// perform routine joins the chain. The cases include zero for both, which are passed on unchanged.
TEST(Adaptor, Dsp64AddsThePerformRoutineWithFlagsZeroAndNoUserParameter) {
    struct Case {
        double rate;
        long vector_size;
        bool connect_first;
    } const cases[] = {{44100, 64, false}, {96000, 1, true}, {8000, 4096, true}, {0, 0, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.rate);
        probe_plugin();
        auto probe = Host::create("probe~ 2 2");
        probe->connect(0, c.connect_first);
        Host::clear_call_log();
        probe->dsp(c.rate, c.vector_size);
        char told[100];
        // The same %g and %ld formats as in the probe's post, so the texts match exactly.
        std::snprintf(told, sizeof told, "post probe dsp_setup %g %ld", c.rate, c.vector_size);
        EXPECT_EQ(Host::call_log(),
                  (std::vector<std::string>{told, "dsp_add64 flags 0 user null"}));
        // The routine runs the probe's perform on this object, with outputs of their own.
        std::vector<double> in0 = {1, 2, 3}, in1 = {4, 5, 6};
        // Both inlets are connected only after dsp64, and run uses 3 samples whatever vector size
        // was announced. Output k is input k plus 1000 * (k + 1), so 1 becomes 1001 and 4 becomes
        // 2004; swapped inputs or shared outputs would change these numbers.
        probe->connect(0, true);
        probe->connect(1, true);
        std::vector<std::vector<double>> outs;
        ASSERT_TRUE(probe->run({in0.data(), in1.data()}, outs, 3));
        EXPECT_EQ(outs[0], (std::vector<double>{1001, 1002, 1003}));
        EXPECT_EQ(outs[1], (std::vector<double>{2004, 2005, 2006}));
    }
}

TEST(Adaptor, MessagesCarryTheirInletNumber) {
    probe_plugin();
    auto probe = Host::create("probe~ 5 1");
    Host::clear_call_log();
    // Inlet 7 does not exist on this object with 5 inlets, yet its number reaches the class
    // unchanged: a class built on the adaptor has to check the range itself.
    for (long inlet : {0L, 3L, 4L, 7L}) {
        probe->send_float(inlet, 0.5);
        probe->send_bang(inlet);
    }
    EXPECT_EQ(Host::call_log(),
              (std::vector<std::string>{"post probe float 0 0.5", "post probe bang 0",
                                        "post probe float 3 0.5", "post probe bang 3",
                                        "post probe float 4 0.5", "post probe bang 4",
                                        "post probe float 7 0.5", "post probe bang 7"}));
    std::string text;
    ASSERT_TRUE(probe->assist(2, -3, text));
    EXPECT_EQ(text, "probe null 2 -3"); // box, kind and index passed unchanged
}

} // namespace
