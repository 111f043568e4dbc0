// Reads fuzzer input as a stream of decisions; past the end every read gives 0.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <limits>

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
        return lo + static_cast<long>(bits(span > 0xFFFF ? 4 : span > 0xFF ? 2 : 1) % span);
    }

    double unit() { return static_cast<double>(bits(2)) / 65535.0; }

    // A double: mostly one of the values that matter to an oscillator, otherwise any bits
    // (NaN payloads, infinities and subnormals included).
    double value() {
        static const double interesting[] = {0.0,
                                             -0.0,
                                             1.0,
                                             -1.0,
                                             0.5,
                                             440.0,
                                             22050.0,
                                             1e-4,
                                             1e308,
                                             -1e308,
                                             std::numeric_limits<double>::denorm_min(),
                                             std::numeric_limits<double>::infinity(),
                                             -std::numeric_limits<double>::infinity(),
                                             std::numeric_limits<double>::quiet_NaN(),
                                             2.0,
                                             10.0};
        const long pick = range(0, 31);
        if (pick < 16)
            return interesting[pick];
        const std::uint64_t raw = bits(8);
        double d;
        std::memcpy(&d, &raw, sizeof d);
        return d;
    }

private:
    const std::uint8_t* data_;
    std::size_t size_;
    std::size_t position_ = 0;
};
