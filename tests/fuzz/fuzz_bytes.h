// SPDX-License-Identifier: MIT
// Reads fuzzer input as a stream of decisions; past the end every read gives 0.
//
// Faults hide in narrow regions: at a threshold of the engine (the rate at which a cycle becomes
// one sweep, the FM ceiling, the bounds), one ulp beside a bound, at a power of two, at one
// Min_Sweep, or at the round values users type (3000 Hz, clip 0.25). Uniform random doubles
// almost never land there, and libFuzzer's comparison tracing does not see floating-point
// comparisons, so the decoders below make such values likely: each reads a mode first, then
// the value within that mode, and every mode but one gives a value from a small set.
//
// FuzzWriter is the inverse, for making seed inputs: each of its calls writes the bytes that make
// the FuzzBytes call of the same name return the given value.
#pragma once

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <limits>
#include <vector>

namespace fuzz_values {

inline const double* interesting(std::size_t& count) {
    static const double values[] = {0.0,
                                    -0.0,
                                    1.0,
                                    -1.0,
                                    0.5,
                                    -0.5,
                                    0.25,
                                    0.75,
                                    2.0,
                                    10.0,
                                    -10.0,
                                    440.0,
                                    22050.0,
                                    1e-4,
                                    1e308,
                                    -1e308,
                                    std::numeric_limits<double>::denorm_min(),
                                    std::numeric_limits<double>::min(),
                                    std::numeric_limits<double>::max(),
                                    std::numeric_limits<double>::infinity(),
                                    -std::numeric_limits<double>::infinity(),
                                    std::numeric_limits<double>::quiet_NaN(),
                                    -std::numeric_limits<double>::quiet_NaN(),
                                    3.141592653589793,
                                    6.283185307179586,
                                    0.7853981633974483};
    count = sizeof values / sizeof values[0];
    return values;
}

// The sample rates hosts run at.
constexpr double kRates[] = {8000,  11025, 16000,  22050,  32000,  44100, 48000,
                             88200, 96000, 176400, 192000, 384000, 768000};
constexpr long kRateCount = sizeof kRates / sizeof kRates[0];

} // namespace fuzz_values

class FuzzBytes {
public:
    FuzzBytes(const std::uint8_t* data, std::size_t size) : data_(data), size_(size) {}

    bool empty() const { return position_ >= size_; }

    std::uint64_t bits(int bytes) {
        std::uint64_t value = 0;
        for (int k = 0; k < bytes; ++k)
            value = (value << 8) | (position_ < size_ ? data_[position_++] : 0u);
        return value;
    }

    // lo..hi, both included.
    long range(long lo, long hi) {
        const std::uint64_t span = static_cast<std::uint64_t>(hi - lo) + 1;
        return lo + static_cast<long>(bits(byte_count(span)) % span);
    }

    double unit() { return static_cast<double>(bits(2)) / 65535.0; }

    // The engine's thresholds for the current rate and Min_Sweep; frequency() returns them,
    // exactly or one ulp away, in one of its modes.
    void set_context(double rate, int min_sweep) {
        const double m = static_cast<double>(min_sweep);
        const double values[] = {
            0.0001,             // the lowest frequency
            rate / 2,           // the highest
            rate / (2 * m),     // the cycle becomes one whole-cycle sweep
            rate / (4 * m),     // the fastest sweep a hard sync bends (clip 0, skew 0)
            rate / 8,           // the sweep advance reaches the FM ceiling (clip 0, skew 0)
            rate / (2 * m + 1), // one sample more than a whole-cycle sweep
            1.0,                // half-second segments: the catch-up's threshold at clip 0
            0.5,
            2.0};
        boundary_count_ = sizeof values / sizeof values[0];
        for (std::size_t k = 0; k < boundary_count_; ++k)
            boundaries_[k] = values[k];
    }

    // Any double: mostly one of the values that matter to an oscillator, or one ulp beside one,
    // otherwise any bits (NaN payloads, infinities and subnormals included).
    double value() {
        std::size_t count;
        const double* values = fuzz_values::interesting(count);
        switch (range(0, 7)) {
        case 0:
        case 1:
        case 2:
            return values[range(0, static_cast<long>(count) - 1)];
        case 3:
            return beside(values[range(0, static_cast<long>(count) - 1)]);
        case 4:
            return power_of_two();
        default: {
            const std::uint64_t raw = bits(8);
            double d;
            std::memcpy(&d, &raw, sizeof d);
            return d;
        }
        }
    }

    // A frequency in Hz: a round value (one or two significant digits), whole Hz, a note of
    // the equal-tempered scale, a threshold of the engine exactly or one ulp away, or any value.
    double frequency() {
        switch (range(0, 7)) {
        case 0:
            return round_value(9);
        case 1:
            return round_value(99);
        case 2:
            return static_cast<double>(range(0, 24000));
        case 3:
            return 440.0 * std::exp2(static_cast<double>(range(-60, 60)) / 12.0);
        case 4:
            return boundary();
        case 5:
            return beside(boundary());
        default:
            return value();
        }
    }

    // Frequency, clip and skew as a user sets the three knobs: a round frequency of one
    // significant digit, clip in steps of 1/20 in 0..1 and skew in steps of 1/10 in -1..1 (one
    // given frequency and clip come up about once in 1300 presets).
    void preset(double& freq, double& clip, double& skew) {
        freq = static_cast<double>(range(1, 9)) * std::pow(10.0, static_cast<double>(range(-2, 4)));
        clip = static_cast<double>(range(0, 20)) / 20.0;
        skew = static_cast<double>(range(-10, 10)) / 10.0;
    }

    // A clip or skew: a step of 1/20 or of 1/100 in -1.5..1.5, a bound one ulp away, or any.
    double shape() {
        switch (range(0, 5)) {
        case 0:
            return static_cast<double>(range(-30, 30)) / 20.0;
        case 1:
            return static_cast<double>(range(-150, 150)) / 100.0;
        case 2:
            return beside(static_cast<double>(range(-1, 1)));
        default:
            return value();
        }
    }

    // An FM sample in octaves: a quarter-octave step in -12..12, +/-10 one ulp away, or any.
    double octaves() {
        switch (range(0, 5)) {
        case 0:
        case 1:
            return static_cast<double>(range(-48, 48)) / 4.0;
        case 2:
            return beside(range(0, 1) == 0 ? 10.0 : -10.0);
        default:
            return value();
        }
    }

    // A sync sample: mostly 0, a trigger, one ulp short of one, or any.
    double trigger() {
        switch (range(0, 7)) {
        case 0:
            return 1.0;
        case 1:
            return std::nextafter(1.0, 0.0);
        case 2:
            return value();
        default:
            return 0.0;
        }
    }

    // A sample rate: one that hosts use, or any in 1000..768000.
    double rate() {
        if (range(0, 3) != 0)
            return fuzz_values::kRates[range(0, fuzz_values::kRateCount - 1)];
        return 1000.0 + 767000.0 * unit();
    }

    // A vector length: a power of two, one beside it, a short one, or any up to 4096.
    long length() {
        switch (range(0, 3)) {
        case 0:
            return 1L << range(0, 12);
        case 1:
            return (1L << range(1, 12)) + (range(0, 1) == 0 ? -1 : 1);
        case 2:
            return range(0, 17);
        default:
            return range(0, 4096);
        }
    }

    // The n samples of inlet k's signal (0 frequency, 1 FM, 2 clip, 3 skew, 4 sync): a change
    // interval of 1..64 samples, then a held value at the start and at every change, each from
    // the inlet's own decoder.
    void signal(int inlet, double* samples, long n) {
        const long change_every = range(1, 64);
        auto next_value = [&]() {
            switch (inlet) {
            case 0:
                return frequency();
            case 1:
                return octaves();
            case 4:
                return trigger();
            default:
                return shape();
            }
        };
        double held = next_value();
        for (long i = 0; i < n; ++i) {
            if (i % change_every == 0)
                held = next_value();
            samples[i] = held;
        }
    }

    // Mode numbers, for FuzzWriter.
    enum : long { ValueRaw = 5, FrequencyAny = 6, ShapeAny = 3, OctavesAny = 3, TriggerAny = 2 };

private:
    static int byte_count(std::uint64_t span) { return span > 0xFFFF ? 4 : span > 0xFF ? 2 : 1; }

    // sign x digits x 10^e, digits 1..max_digits, e -4..4.
    double round_value(long max_digits) {
        const double digits = static_cast<double>(range(1, max_digits));
        const double scaled = digits * std::pow(10.0, static_cast<double>(range(-4, 4)));
        return range(0, 15) == 0 ? -scaled : scaled;
    }

    double power_of_two() {
        const double p = std::ldexp(1.0, static_cast<int>(range(-1074, 1023)));
        return range(0, 1) == 0 ? p : -p;
    }

    double boundary() {
        if (boundary_count_ == 0)
            return 440.0;
        return boundaries_[range(0, static_cast<long>(boundary_count_) - 1)];
    }

    double beside(double x) {
        return std::nextafter(x, range(0, 1) == 0 ? -std::numeric_limits<double>::infinity()
                                                  : std::numeric_limits<double>::infinity());
    }

    const std::uint8_t* data_;
    std::size_t size_;
    std::size_t position_ = 0;
    double boundaries_[16] = {};
    std::size_t boundary_count_ = 0;

    friend class FuzzWriter;
};

// Writes the bytes that a FuzzBytes reading the same calls decodes to the given values.
class FuzzWriter {
public:
    const std::vector<std::uint8_t>& bytes() const { return bytes_; }

    void range(long lo, long hi, long v) {
        const std::uint64_t span = static_cast<std::uint64_t>(hi - lo) + 1;
        const int count = FuzzBytes::byte_count(span);
        const std::uint64_t offset = static_cast<std::uint64_t>(v - lo);
        for (int k = count - 1; k >= 0; --k)
            bytes_.push_back(static_cast<std::uint8_t>(offset >> (8 * k)));
    }

    // Exactly this double, through the raw mode of value() and of the typed decoders.
    void value(double x) {
        range(0, 7, FuzzBytes::ValueRaw);
        std::uint64_t raw;
        std::memcpy(&raw, &x, sizeof raw);
        for (int k = 7; k >= 0; --k)
            bytes_.push_back(static_cast<std::uint8_t>(raw >> (8 * k)));
    }
    void frequency(double hz) {
        range(0, 7, FuzzBytes::FrequencyAny);
        value(hz);
    }
    void shape(double x) {
        range(0, 5, FuzzBytes::ShapeAny);
        value(x);
    }
    void octaves(double x) {
        range(0, 5, FuzzBytes::OctavesAny);
        value(x);
    }
    void trigger(double x) {
        if (x == 1.0) {
            range(0, 7, 0); // one byte each: a sync signal is written sample by sample
        } else if (x == 0.0 && !std::signbit(x)) {
            range(0, 7, 3);
        } else {
            range(0, 7, FuzzBytes::TriggerAny);
            value(x);
        }
    }
    // A rate from the hosts' list (44100 is one).
    void rate(double hz) {
        for (long k = 0; k < fuzz_values::kRateCount; ++k) {
            if (fuzz_values::kRates[k] == hz) {
                range(0, 3, 1);
                range(0, fuzz_values::kRateCount - 1, k);
                return;
            }
        }
        range(0, 3, 0);
        const long unit = std::lround((hz - 1000.0) / 767000.0 * 65535.0); // unit() reads 2 bytes
        bytes_.push_back(static_cast<std::uint8_t>(unit >> 8));
        bytes_.push_back(static_cast<std::uint8_t>(unit));
    }
    void length(long n) {
        range(0, 3, 3);
        range(0, 4096, n);
    }

private:
    std::vector<std::uint8_t> bytes_;
};
