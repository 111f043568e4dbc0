// SPDX-License-Identifier: MIT
// The seed writer and the fuzz decoders agree: every value written is the value decoded, so the
// seeds made from the worked examples are those scenarios; and the decoders do make the narrow
// values likely.
#include "fuzz_bytes.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <random>
#include <set>

namespace {

bool same_bits(double a, double b) {
    return std::memcmp(&a, &b, sizeof a) == 0;
}

TEST(FuzzCodec, WhatIsWrittenIsDecoded) {
    const double values[] = {441.0,
                             0.5,
                             -3.0,
                             0.0001,
                             std::nextafter(1.0, 0.0),
                             std::numeric_limits<double>::quiet_NaN(),
                             -std::numeric_limits<double>::infinity(),
                             std::numeric_limits<double>::denorm_min(),
                             1e308,
                             1.0,
                             -0.0};
    FuzzWriter w;
    for (double x : values) {
        w.value(x);
        w.frequency(x);
        w.shape(x);
        w.octaves(x);
        w.trigger(x);
    }
    for (double rate : {44100.0, 48000.0, 768000.0, 1000.0})
        w.rate(rate);
    for (long n : {0L, 1L, 64L, 4095L, 4096L})
        w.length(n);
    w.range(4, 100, 57);
    w.range(-2, 7, -2);
    w.range(0, 65535, 65535);

    FuzzBytes in(w.bytes().data(), w.bytes().size());
    for (double x : values) {
        EXPECT_TRUE(same_bits(in.value(), x)) << x;
        EXPECT_TRUE(same_bits(in.frequency(), x)) << x;
        EXPECT_TRUE(same_bits(in.shape(), x)) << x;
        EXPECT_TRUE(same_bits(in.octaves(), x)) << x;
        EXPECT_TRUE(same_bits(in.trigger(), x)) << x;
    }
    for (double rate : {44100.0, 48000.0, 768000.0, 1000.0})
        EXPECT_EQ(in.rate(), rate);
    for (long n : {0L, 1L, 64L, 4095L, 4096L})
        EXPECT_EQ(in.length(), n);
    EXPECT_EQ(in.range(4, 100), 57);
    EXPECT_EQ(in.range(-2, 7), -2);
    EXPECT_EQ(in.range(0, 65535), 65535);
    EXPECT_TRUE(in.empty());
}

// Random bytes, decoded: the values a fault may hide behind come up often.
TEST(FuzzCodec, NarrowValuesAreLikely) {
    std::mt19937 rng(5);
    std::vector<std::uint8_t> bytes(1 << 22);
    for (auto& b : bytes)
        b = static_cast<std::uint8_t>(rng());
    FuzzBytes in(bytes.data(), bytes.size());
    in.set_context(44100, 10);
    const int draws = 100000;
    int round_3000 = 0, clip_quarter = 0, beside_one = 0, whole_cycle_threshold = 0, fm_edge = 0,
        power_of_two_lengths = 0;
    for (int k = 0; k < draws; ++k) {
        const double f = in.frequency();
        round_3000 += f == 3000.0;
        whole_cycle_threshold += f == 44100.0 / 20;
        const double c = in.shape();
        clip_quarter += c == 0.25;
        beside_one += c == std::nextafter(1.0, 0.0) || c == std::nextafter(1.0, 2.0);
        const double fm = std::fabs(in.octaves());
        fm_edge += fm == std::nextafter(10.0, 0.0) || fm == std::nextafter(10.0, 20.0);
        const long n = in.length();
        power_of_two_lengths += n > 0 && (n & (n - 1)) == 0;
    }
    EXPECT_GT(round_3000, draws / 2000);
    EXPECT_GT(whole_cycle_threshold, draws / 200);
    EXPECT_GT(clip_quarter, draws / 500);
    EXPECT_GT(beside_one, draws / 100);
    EXPECT_GT(fm_edge, draws / 100);
    EXPECT_GT(power_of_two_lengths, draws / 5);
    int preset_hits = 0;
    for (int k = 0; k < draws; ++k) {
        double freq, clip, skew;
        in.preset(freq, clip, skew);
        preset_hits += freq == 3000.0 && clip == 0.25;
    }
    EXPECT_GT(preset_hits, draws / 3000);
    std::set<long> min_sweeps;
    for (int k = 0; k < 5000; ++k)
        min_sweeps.insert(in.range(4, 100));
    EXPECT_EQ(min_sweeps.size(), 97u);
}

} // namespace
