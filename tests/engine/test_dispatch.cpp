// SPDX-License-Identifier: MIT
// Which instruction set the oscillator really runs. Every set renders the same bits, so only a
// look at the dispatch itself shows a detection, a table or an engine that picks a slower set
// than the CPU has. The engine is compiled into this test with MORVANE_MATH_RECORD_DISPATCH,
// which counts the forms batch_functions hands out.
#include "Morvane.h"
#include "MorvaneMath.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

using morvane_math::InstructionSet;

// The best set this CPU and system support, as the compiler's own CPU detection sees it
// (libgcc's, which also asks the system whether it saves the 256-bit registers).
InstructionSet expected_best() {
#if defined(__x86_64__) || defined(__i386__)
    __builtin_cpu_init();
    if (__builtin_cpu_supports("avx512f"))
        return InstructionSet::avx512;
    if (__builtin_cpu_supports("avx2"))
        return InstructionSet::avx2;
    return __builtin_cpu_supports("sse2") ? InstructionSet::sse2 : InstructionSet::portable;
#else
    return InstructionSet::portable;
#endif
}

std::vector<InstructionSet> supported_sets() {
    std::vector<InstructionSet> sets = {InstructionSet::portable};
    if (expected_best() != InstructionSet::portable)
        sets.push_back(InstructionSet::sse2);
    if (expected_best() == InstructionSet::avx2 || expected_best() == InstructionSet::avx512)
        sets.push_back(InstructionSet::avx2);
    if (expected_best() == InstructionSet::avx512)
        sets.push_back(InstructionSet::avx512);
    return sets;
}

long dispatched(InstructionSet set) {
    return morvane_math::detail::dispatched[static_cast<int>(set)].load();
}

// Renders a few vectors (sweeps, FM, flats) and returns how often each set was handed out.
std::vector<long> render_and_count() {
    for (auto& count : morvane_math::detail::dispatched)
        count.store(0);
    Morvane osc;
    osc.freq = 441.0;
    osc.clip = 0.3;
    std::vector<double> out(64), fm(64, 0.5);
    for (int k = 0; k < 20; ++k) {
        osc.fm_in = k % 2 == 0 ? fm.data() : nullptr;
        osc.generate(out.data(), 64);
    }
    return {dispatched(InstructionSet::portable), dispatched(InstructionSet::sse2),
            dispatched(InstructionSet::avx2), dispatched(InstructionSet::simd128),
            dispatched(InstructionSet::avx512)};
}

TEST(Dispatch, TheBestSetTheCpuHasIsFoundAndUsed) {
    morvane_math::use_instruction_set(morvane_math::supported_instruction_set());
    EXPECT_EQ(morvane_math::supported_instruction_set(), expected_best());
    EXPECT_EQ(morvane_math::instruction_set(), expected_best());
    const std::vector<long> counts = render_and_count();
    for (int set = 0; set < static_cast<int>(counts.size()); ++set) {
        if (set == static_cast<int>(expected_best()))
            EXPECT_GT(counts[static_cast<std::size_t>(set)], 0) << "the best set is not used";
        else
            EXPECT_EQ(counts[static_cast<std::size_t>(set)], 0) << "set " << set << " is used";
    }
}

TEST(Dispatch, EachSetChosenIsTheOneTheOscillatorRuns) {
    for (InstructionSet set : supported_sets()) {
        SCOPED_TRACE(static_cast<int>(set));
        morvane_math::use_instruction_set(set);
        EXPECT_EQ(morvane_math::instruction_set(), set);
        const std::vector<long> counts = render_and_count();
        for (int other = 0; other < static_cast<int>(counts.size()); ++other)
            EXPECT_EQ(counts[static_cast<std::size_t>(other)] > 0, other == static_cast<int>(set));
    }
    morvane_math::use_instruction_set(morvane_math::supported_instruction_set());
}

// Each set's table holds that set's own forms (not another set's under its name).
TEST(Dispatch, EachTableHoldsItsOwnSetsForms) {
    const auto portable = morvane_math::batch_functions(InstructionSet::portable);
    EXPECT_EQ(portable.cos, &morvane_math::portable::cos);
    EXPECT_EQ(portable.exp2, &morvane_math::portable::exp2);
    EXPECT_EQ(portable.cos_of_steps, &morvane_math::portable::cos_of_steps);
    EXPECT_EQ(portable.cos_of_modulated_steps, &morvane_math::portable::cos_of_modulated_steps);
#if defined(__x86_64__) || (defined(__i386__) && defined(__SSE2__))
    const auto sse2 = morvane_math::batch_functions(InstructionSet::sse2);
    EXPECT_EQ(sse2.cos, &morvane_math::sse2::cos);
    EXPECT_EQ(sse2.exp2, &morvane_math::sse2::exp2);
    EXPECT_EQ(sse2.cos_of_steps, &morvane_math::sse2::cos_of_steps);
    EXPECT_EQ(sse2.cos_of_modulated_steps, &morvane_math::sse2::cos_of_modulated_steps);
    if (expected_best() == InstructionSet::avx512) {
        const auto avx512 = morvane_math::batch_functions(InstructionSet::avx512);
        EXPECT_EQ(avx512.cos, &morvane_math::avx512::cos);
        EXPECT_EQ(avx512.exp2, &morvane_math::avx512::exp2);
        EXPECT_EQ(avx512.cos_of_steps, &morvane_math::avx512::cos_of_steps);
        EXPECT_EQ(avx512.cos_of_modulated_steps, &morvane_math::avx512::cos_of_modulated_steps);
    }
    if (expected_best() == InstructionSet::avx2 || expected_best() == InstructionSet::avx512) {
        const auto avx2 = morvane_math::batch_functions(InstructionSet::avx2);
        EXPECT_EQ(avx2.cos, &morvane_math::avx2::cos);
        EXPECT_EQ(avx2.exp2, &morvane_math::avx2::exp2);
        EXPECT_EQ(avx2.cos_of_steps, &morvane_math::avx2::cos_of_steps);
        EXPECT_EQ(avx2.cos_of_modulated_steps, &morvane_math::avx2::cos_of_modulated_steps);
    }
#endif
}

} // namespace
