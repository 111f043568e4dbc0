// Which inlets carry a signal for one vector: the rule every host binding of the oscillator
// applies before each generate() call. An inlet carries a signal when its leading samples are
// not all 0 (a NaN counts as not 0): the frequency, clip and skew inlets by their first 4
// samples, FM by the first half of the vector (its one sample when the vector has only one),
// sync by the whole vector. Otherwise the engine
// uses its scalar field, or no FM, or no sync input. Allocates nothing; for the audio thread.
#pragma once

#include "Morvane.h"

namespace inlet_signals {

// The vector, if any of its first count samples is not 0 (a NaN counts as not 0), else null.
inline const double* check_input(const double* vector, long count) {
    for (long i = 0; i < count; i++)
        if (!(vector[i] == 0.0))
            return vector;
    return nullptr;
}

// Points the engine's five input fields at the inlets' vectors of n samples that carry a signal
// (inputs in inlet order: frequency, FM, clip, skew, sync), null at the others.
inline void set_inputs(Morvane& osc, const double* const* inputs, long n) {
    const long leading = n < 4 ? n : 4;
    osc.freq_in = check_input(inputs[0], leading);
    // Half of a one-sample vector is no sample at all: there the FM inlet is tested on its
    // sample, so that FM acts at every vector size.
    osc.fm_in = check_input(inputs[1], n == 1 ? 1 : n / 2);
    osc.clip_in = check_input(inputs[2], leading);
    osc.skew_in = check_input(inputs[3], leading);
    osc.sync_in = check_input(inputs[4], n);
}

} // namespace inlet_signals
