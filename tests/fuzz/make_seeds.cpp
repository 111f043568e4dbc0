// SPDX-License-Identifier: MIT
// Writes seed inputs for both fuzz targets: the oscillator's worked examples (the shapes at
// 441 Hz, the whole-cycle segments, FM, hard sync from sweeps and flats, the low-frequency
// catch-up), encoded with FuzzWriter so that each target decodes them to exactly these
// scenarios. The fuzzers start from them and mutate outwards.
//
//   fuzz-seeds DIRECTORY   (writes DIRECTORY/engine/example-* and DIRECTORY/object/example-*)
#include "fuzz_bytes.h"

#include <array>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

constexpr double kAbsent = std::numeric_limits<double>::quiet_NaN(); // an unconnected inlet

// Inputs of one vector: a constant per inlet (kAbsent: not connected), and optionally the
// index of one sync trigger.
struct VectorInputs {
    double freq = kAbsent, fm = kAbsent, clip = kAbsent, skew = kAbsent;
    long trigger_at = -1;

    // Per inlet: the constant, the sync inlet's 0 when it has a trigger, else kAbsent.
    std::array<double, 5> constants() const {
        return {freq, fm, clip, skew, trigger_at >= 0 ? 0.0 : kAbsent};
    }
    // The connection mask the targets read: a bit per inlet that is not kAbsent.
    long connected() const {
        long mask = 0;
        const auto c = constants();
        for (int inlet = 0; inlet < 5; ++inlet)
            if (!std::isnan(c[static_cast<std::size_t>(inlet)]))
                mask |= 1L << inlet;
        return mask;
    }
};

// Writes a signal as the targets read it: a change interval, then the held values.
void write_signal(FuzzWriter& w, int inlet, long n, double constant, long trigger_at) {
    const bool per_sample = inlet == 4 && trigger_at >= 0;
    w.range(1, 64, per_sample ? 1 : 64);
    const long reads = per_sample ? n + 1 : (n + 63) / 64 + 1;
    for (long r = 0; r < reads; ++r) {
        const long index = per_sample ? r - 1 : -1; // the first read is the held start value
        const double x = per_sample ? (index == trigger_at ? 1.0 : 0.0) : constant;
        switch (inlet) {
        case 0:
            w.frequency(x);
            break;
        case 1:
            w.octaves(x);
            break;
        case 4:
            w.trigger(x);
            break;
        default:
            w.shape(x);
        }
    }
}

class EngineSeed {
public:
    EngineSeed(double rate, int min_sweep) {
        w_.rate(rate);
        w_.range(4, 100, min_sweep);
    }
    EngineSeed& freq(double hz) {
        return step(0, [&] { w_.frequency(hz); });
    }
    EngineSeed& clip(double c) {
        return step(1, [&] { w_.shape(c); });
    }
    EngineSeed& skew(double s) {
        return step(2, [&] { w_.shape(s); });
    }
    EngineSeed& bang() {
        return step(3, [] {});
    }
    EngineSeed& vectors(int count, long n, const VectorInputs& v = VectorInputs()) {
        for (int k = 0; k < count; ++k) {
            step(4, [&] {
                w_.length(n);
                const auto constants = v.constants();
                const long connected = v.connected();
                w_.range(0, 31, connected);
                for (int inlet = 0; inlet < 5; ++inlet)
                    if (((connected >> inlet) & 1) != 0)
                        write_signal(w_, inlet, n, constants[static_cast<std::size_t>(inlet)],
                                     v.trigger_at);
                w_.range(0, 7, 1); // with the sync output
            });
        }
        return *this;
    }
    const std::vector<std::uint8_t>& bytes() const { return w_.bytes(); }

private:
    template <typename Body> EngineSeed& step(long kind, Body body) {
        if (++steps_ <= 64) { // the target reads at most 64 steps
            w_.range(0, 8, kind);
            body();
        }
        return *this;
    }
    FuzzWriter w_;
    int steps_ = 0;
};

class ObjectSeed {
public:
    ObjectSeed(double rate, int min_sweep) {
        w_.range(0, 3, 1);
        w_.rate(rate);
        w_.range(0, 3, min_sweep == 10 ? 0 : 1); // no argument, or this Min_Sweep
        w_.range(4, 100, min_sweep);
        step(3, [&] {
            w_.range(0, 3, 1);
            w_.rate(rate);
            w_.length(64);
        });
    }
    ObjectSeed& send(long inlet, double value) {
        return step(0, [&] {
            w_.range(-2, 7, inlet);
            if (inlet == 0)
                w_.frequency(value);
            else if (inlet == 2 || inlet == 3)
                w_.shape(value);
            else
                w_.value(value);
        });
    }
    ObjectSeed& bang(long inlet) {
        return step(1, [&] { w_.range(-2, 7, inlet); });
    }
    ObjectSeed& vectors(int count, long n, const VectorInputs& v = VectorInputs()) {
        for (int k = 0; k < count; ++k) {
            step(4, [&] {
                w_.length(n);
                const auto constants = v.constants();
                const long connected = v.connected();
                w_.range(0, 31, connected);
                for (int inlet = 0; inlet < 5; ++inlet) // every inlet's signal is read
                    write_signal(w_, inlet, n,
                                 std::isnan(constants[static_cast<std::size_t>(inlet)])
                                     ? 0.0
                                     : constants[static_cast<std::size_t>(inlet)],
                                 v.trigger_at);
            });
        }
        return *this;
    }
    const std::vector<std::uint8_t>& bytes() const { return w_.bytes(); }

private:
    template <typename Body> ObjectSeed& step(long kind, Body body) {
        if (++steps_ <= 48) { // the target reads at most 48 steps
            w_.range(0, 7, kind);
            body();
        }
        return *this;
    }
    FuzzWriter w_;
    int steps_ = 0;
};

std::string number(double x) {
    char text[32];
    std::snprintf(text, sizeof text, "%g", x);
    return text;
}

void save(const std::filesystem::path& file, const std::vector<std::uint8_t>& bytes) {
    std::ofstream out(file, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()),
              static_cast<std::streamsize>(bytes.size()));
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: fuzz-seeds DIRECTORY\n");
        return 2;
    }
    const std::filesystem::path root(argv[1]);
    std::filesystem::create_directories(root / "engine");
    std::filesystem::create_directories(root / "object");
    int written = 0;
    auto both = [&](const std::string& name, const EngineSeed& e, const ObjectSeed& o) {
        save(root / "engine" / ("example-" + name), e.bytes());
        save(root / "object" / ("example-" + name), o.bytes());
        written += 2;
    };

    // The shapes at 441 Hz (100 samples per cycle), Min_Sweep 10.
    const double shapes[][2] = {{0, 0}, {1, 0}, {0, -1}, {0, 1}, {0.5, 0.5}, {2, -3}};
    for (const auto& shape : shapes) {
        const std::string name = "shape-clip" + number(shape[0]) + "-skew" + number(shape[1]);
        both(name, EngineSeed(44100, 10).freq(441).clip(shape[0]).skew(shape[1]).vectors(5, 64),
             ObjectSeed(44100, 10).send(0, 441).send(2, shape[0]).send(3, shape[1]).vectors(5, 64));
    }
    // Whole-cycle segments: 441 Hz at Min_Sweep 50 (and 49, just not), 600 Hz at 50.
    for (const auto& [freq, min_sweep] : {std::pair<double, int>{441, 50}, {441, 49}, {600, 50}})
        both("whole-cycle-" + number(freq) + "-" + std::to_string(min_sweep),
             EngineSeed(44100, min_sweep).freq(freq).vectors(4, 64),
             ObjectSeed(44100, min_sweep).send(0, freq).vectors(4, 64));
    // FM on a sweep of 50 samples: +1, -1 and 4 octaves (bounded by the FM ceiling).
    for (double fm : {1.0, -1.0, 4.0}) {
        VectorInputs v;
        v.fm = fm;
        both("fm-" + number(fm), EngineSeed(44100, 10).freq(441).vectors(4, 64, v),
             ObjectSeed(44100, 10).send(0, 441).vectors(4, 64, v));
    }
    // Hard sync: a bang during a sweep of 441 samples, a bang before the first vector, and a
    // sync trigger at the last and the first index of a block during a low flat.
    both("bang-during-sweep", EngineSeed(44100, 10).freq(50).vectors(3, 64).bang().vectors(4, 64),
         ObjectSeed(44100, 10).send(0, 50).vectors(3, 64).bang(4).vectors(4, 64));
    both("bang-before-first-vector", EngineSeed(44100, 10).freq(441).bang().vectors(3, 64),
         ObjectSeed(44100, 10).send(0, 441).bang(4).vectors(3, 64));
    for (long trigger_at : {63L, 56L}) {
        VectorInputs v;
        v.trigger_at = trigger_at;
        both("sync-in-low-flat-" + std::to_string(trigger_at),
             EngineSeed(44100, 10).freq(441).clip(1).vectors(1, 64).vectors(2, 64, v),
             ObjectSeed(44100, 10).send(0, 441).send(2, 1).vectors(1, 64).vectors(2, 64, v));
    }
    // Low-frequency catch-up: 0.5 Hz raised to 100 Hz during a rising sweep and (clip 0.9)
    // during its high flat; 0.01 Hz raised to 1 Hz.
    for (double clip : {0.0, 0.9})
        both("catch-up-clip" + number(clip),
             EngineSeed(44100, 10).freq(0.5).clip(clip).vectors(6, 4096).freq(100).vectors(4, 4096),
             ObjectSeed(44100, 10).send(0, 0.5).send(2, clip).vectors(6, 4096).send(0, 100).vectors(
                 4, 4096));
    both("catch-up-0.01-to-1",
         EngineSeed(44100, 10).freq(0.01).vectors(2, 4096).freq(1).vectors(8, 4096),
         ObjectSeed(44100, 10).send(0, 0.01).vectors(2, 4096).send(0, 1).vectors(8, 4096));
    std::printf("%d seeds written in %s\n", written, root.string().c_str());
    return 0;
}
