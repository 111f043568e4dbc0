// SPDX-License-Identifier: MIT
// TriangleLfo: a free-running triangle, -1..1, starting at 0 and rising, for vibrato. Plain
// additions and an absolute value, so its bits are the same everywhere.
#pragma once

class TriangleLfo {
public:
    void reset() { phase_ = 0.0; }

    // One sample at cycles_per_sample (0..0.5): returns the value, then advances.
    double next(double cycles_per_sample) {
        double q = phase_ + 0.25; // a quarter ahead: 0 at phase 0, 1 at a quarter cycle
        if (q >= 1.0)
            q -= 1.0;
        const double offset = q - 0.5;
        const double value = 1.0 - 4.0 * (offset < 0.0 ? -offset : offset);
        phase_ += cycles_per_sample;
        if (phase_ >= 1.0)
            phase_ -= 1.0;
        return value;
    }

private:
    double phase_ = 0.0; // cycles, 0..1
};
