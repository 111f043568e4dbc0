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
// ORs the bit patterns of eight samples at a time: no comparison or branch per sample.
template <std::size_t Bytes> struct BitsOfSize;
template <> struct BitsOfSize<8> { using type = std::uint64_t; };
template <> struct BitsOfSize<4> { using type = std::uint32_t; };

template <typename Sample> bool carries_signal(const Sample* vector, long count) {
    using Bits = typename BitsOfSize<sizeof(Sample)>::type;
    const Bits without_sign = static_cast<Bits>(~(Bits{1} << (8 * sizeof(Bits) - 1)));
    long i = 0;
    for (; i + 8 <= count; i += 8) {
        Bits b[8];
        __builtin_memcpy(b, vector + i, sizeof b);
        const Bits any =
            static_cast<Bits>(((b[0] | b[1]) | (b[2] | b[3])) | ((b[4] | b[5]) | (b[6] | b[7])));
        if ((any & without_sign) != 0)
            return true;
    }
    Bits rest = 0;
    for (; i < count; ++i) {
        Bits b;
        __builtin_memcpy(&b, vector + i, sizeof b);
        rest = static_cast<Bits>(rest | b);
    }
    return (rest & without_sign) != 0;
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
    const double* fields[5];
    for (int k = 0; k < 5; ++k)
        fields[k] = (connected >> k & 1u) != 0 && carries_signal(inputs[k], leading_samples(k, n))
                        ? inputs[k]
                        : nullptr;
    osc.freq_in = fields[0];
    osc.fm_in = fields[1];
    osc.clip_in = fields[2];
    osc.skew_in = fields[3];
    osc.sync_in = fields[4];
}

} // namespace inlet_signals
