// SPDX-License-Identifier: MIT
// Which inlets carry a signal for one vector: the rule every host binding of the oscillator
// applies before each generate() call. An inlet carries a signal when its leading samples are
// not all 0 (a NaN counts as not 0): the frequency, clip and skew inlets by their first 4
// samples, FM by the first half of the vector (its one sample when the vector has only one),
// sync by the whole vector. Otherwise the engine uses its scalar field, or no FM, or no sync
// input. Allocates nothing; for the audio thread.
#pragma once

#include "Morvane.h"

#include <cstddef>
#include <cstdint>

namespace inlet_signals {

// Whether any of the first count samples is not 0 (a NaN counts as not 0), for 64-bit or
// 32-bit samples. A sample is 0 exactly when its bits without the sign are all 0, so the test
// ORs the bit patterns eight 64-bit words (8 doubles or 16 floats) at a time and masks the
// sign bits off: no comparison or branch per sample.
template <typename Sample> inline bool carries_signal(const Sample* vector, long count) {
    static_assert(sizeof(Sample) == 8 || sizeof(Sample) == 4, "64-bit or 32-bit samples");
    const std::uint64_t without_signs =
        sizeof(Sample) == 8 ? 0x7fffffffffffffffull : 0x7fffffff7fffffffull;
    const long per_word = static_cast<long>(8 / sizeof(Sample));
    const long words = count / per_word;
    const unsigned char* bytes = reinterpret_cast<const unsigned char*>(vector);
    long w = 0;
    for (; w + 8 <= words; w += 8) {
        std::uint64_t b[8];
        __builtin_memcpy(b, bytes + 8 * w, sizeof b);
        if (((((b[0] | b[1]) | (b[2] | b[3])) | ((b[4] | b[5]) | (b[6] | b[7]))) & without_signs) !=
            0)
            return true;
    }
    std::uint64_t rest = 0;
    for (; w < words; ++w) {
        std::uint64_t b;
        __builtin_memcpy(&b, bytes + 8 * w, sizeof b);
        rest |= b;
    }
    if ((rest & without_signs) != 0)
        return true;
    // An odd float at the end.
    for (long i = words * per_word; i < count; ++i) {
        Sample x = vector[i];
        if (!(x == 0))
            return true;
    }
    return false;
}

// The number of leading samples by which inlet k (0 frequency, 1 FM, 2 clip, 3 skew, 4 sync)
// of a vector of n samples is tested.
inline long leading_samples(int k, long n) {
    if (k == 1)
        return n == 1 ? 1 : n / 2; // half of a one-sample vector is no sample: test that one
    if (k == 4)
        return n;
    return n < 4 ? n : 4;
}

// Every inlet connected: the mask to pass when the host does not say.
constexpr unsigned All_Inlets = 0x1f;

// Points the engine's five input fields at the inlets' vectors of n samples that carry a signal
// (inputs in inlet order: frequency, FM, clip, skew, sync), null at the others. An inlet whose
// bit in connected is 0 is not looked at: the host gives an unconnected inlet zeros, which
// carry no signal.
inline void set_inputs(Morvane& osc, const double* const* inputs, long n,
                       unsigned connected = All_Inlets) {
    auto signal = [&](int k) -> const double* {
        return (connected >> k & 1u) != 0 && carries_signal(inputs[k], leading_samples(k, n))
                   ? inputs[k]
                   : nullptr;
    };
    osc.freq_in = signal(0);
    osc.fm_in = signal(1);
    osc.clip_in = signal(2);
    osc.skew_in = signal(3);
    osc.sync_in = signal(4);
}

} // namespace inlet_signals
