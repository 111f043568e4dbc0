// SPDX-License-Identifier: MIT
// The oscillator plug-in (urn:morvane:oscillator), for modular hosts: the engine's five inputs
// as CV ports, each with a control port beside it for hosts without CV, the audio and the sync
// pulses out.
//
// Each run is one vector of the engine (a run longer than Max_Vector samples, several), with
// LV2's rules for its inputs:
// - A CV input the host has connected (a pointer that is not null) is the engine's signal on
//   every sample, whatever its values; an unconnected one (null: the CV ports are optional)
//   leaves its control port in charge. No leading-zeros test.
// - The frequency, clip and skew controls are the engine's values, stored when they change
//   (never as NaN), as the object's float messages are; the planner bounds them at each segment.
// - The FM control is a constant FM signal over the run (none when it is 0).
// - Sync hard-syncs where it goes from non-positive to positive: the CV per sample, the control
//   at the run's first sample. The first value after an activation is the starting point.
// - min_sweep takes effect at the next activation (MinSweepActivation).
#pragma once

#include "MinSweepActivation.h"
#include "Morvane.h"
#include "Realtime.h"

#include <lv2/core/lv2.h>

#include <cstdint>

class OscillatorPlugin {
public:
    static constexpr const char* Uri = "urn:morvane:oscillator";
    static constexpr int Max_Vector = 4096; // samples in one generate() call

    // The ports, by index, as the bundle's oscillator.ttl numbers them.
    enum Port : std::uint32_t {
        Freq_Cv,
        Freq,
        Fm_Cv,
        Fm,
        Clip_Cv,
        Clip,
        Skew_Cv,
        Skew,
        Sync_Cv,
        Sync,
        Min_Sweep,
        Audio_Out,
        Sync_Out,
        Min_Sweep_In_Use,
        Port_Count
    };

    // Null when a required feature is missing (none is: urid:map serves only the state).
    static OscillatorPlugin* create(double sample_rate, const LV2_Feature* const* features);

    void connect(std::uint32_t port, void* data);
    void activate();
    void run(std::uint32_t n) MORVANE_NONBLOCKING;

    MinSweepActivation& min_sweep() { return min_sweep_; }

private:
    explicit OscillatorPlugin(double sample_rate) : sample_rate_(sample_rate) {}
    // One vector of n <= Max_Vector samples from offset `at` of the run.
    void render(std::uint32_t at, int n, bool first) MORVANE_NONBLOCKING;

    double sample_rate_;
    Morvane osc_;
    MinSweepActivation min_sweep_;
    void* ports_[Port_Count] = {};

    // --- Carried from run to run besides the oscillator ---
    double applied_[3] = {}; // freq, clip, skew last stored (NaN until one is)
    float sync_before_ = 0.0f;
    bool sync_started_ = false; // a first sync value taken since the activation

    // --- One vector's inputs widened, and the engine's outputs ---
    double inputs_[5][Max_Vector];
    double audio_[Max_Vector];
    double pulses_[Max_Vector];
};
