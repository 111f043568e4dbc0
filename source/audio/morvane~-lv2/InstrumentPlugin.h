// SPDX-License-Identifier: MIT
// The instrument plug-in (urn:morvane:instrument), for DAW tracks: MIDI in, the MonoSynth
// (a monophonic voice with last-note priority playing the engine) and the same samples on a
// left and a right output, so that a stereo track takes it at unity gain.
//
// Each run is one vector of the synth (a run longer than MonoSynth::Max_Vector samples,
// several). The controls are read at the run's start; each MIDI event of the atom sequence
// acts at its frame (sample-accurate); min_sweep takes effect at the next activation.
#pragma once

#include "MinSweepActivation.h"
#include "MonoSynth.h"
#include "Realtime.h"

#include <lv2/core/lv2.h>
#include <lv2/urid/urid.h>

#include <cstdint>

class InstrumentPlugin {
public:
    static constexpr const char* Uri = "urn:morvane:instrument";

    // The ports, by index, as the bundle's instrument.ttl numbers them.
    enum Port : std::uint32_t {
        Midi_In,
        Clip,
        Skew,
        Bend_Range,
        Glide,
        Retrigger,
        Mod_Depth,
        Mod_Rate,
        Attack,
        Decay,
        Sustain,
        Release,
        Velocity,
        Level,
        Min_Sweep,
        Out_Left,
        Out_Right,
        Min_Sweep_In_Use,
        Port_Count
    };

    // Null without urid:map, which the MIDI events' type needs.
    static InstrumentPlugin* create(double sample_rate, const LV2_Feature* const* features);

    void connect(std::uint32_t port, void* data);
    void activate();
    void run(std::uint32_t n) MORVANE_NONBLOCKING;

    MinSweepActivation& min_sweep() { return min_sweep_; }

private:
    explicit InstrumentPlugin(double sample_rate) : sample_rate_(sample_rate) {}
    float control(Port port, float fallback) const;

    double sample_rate_;
    MonoSynth synth_;
    MinSweepActivation min_sweep_;
    void* ports_[Port_Count] = {};
    LV2_URID midi_event_ = 0; // midi:MidiEvent
    LV2_URID beat_time_ = 0;  // atom:beatTime, a sequence's time unit this plug-in does not take
};
