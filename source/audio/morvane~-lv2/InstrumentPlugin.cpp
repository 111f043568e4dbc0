// SPDX-License-Identifier: MIT
#include "InstrumentPlugin.h"

#include <lv2/atom/atom.h>
#include <lv2/atom/util.h>
#include <lv2/midi/midi.h>

#include <new>

// Sets up an instrument instance for the host and turns each run into synth vectors, with MIDI
// placed at its samples. create finds the URID map and turns the MIDI event type and the beat time
// unit into the numbers that run compares with; connect only stores the host's pointers, which run
// reads through afresh. activate arms the min sweep, so the next run takes the port's value before
// it passes on the controls and renders. Within a run one event cursor moves forward across the
// vectors.
InstrumentPlugin* InstrumentPlugin::create(double sample_rate, const LV2_Feature* const* features) {
    const LV2_URID_Map* map = nullptr;
    for (int k = 0; features != nullptr && features[k] != nullptr; ++k)
        if (__builtin_strcmp(features[k]->URI, LV2_URID__map) == 0)
            map = static_cast<const LV2_URID_Map*>(features[k]->data);
    // Checked before the allocation, so this failure leaves nothing to free.
    if (map == nullptr)
        return nullptr;
    auto* plugin = new (std::nothrow) InstrumentPlugin(sample_rate);
    if (plugin == nullptr)
        return nullptr;
    plugin->midi_event_ = map->map(map->handle, LV2_MIDI__MidiEvent);
    plugin->beat_time_ = map->map(map->handle, LV2_ATOM__beatTime);
    plugin->min_sweep_.map_uris(map);
    return plugin;
}

void InstrumentPlugin::connect(std::uint32_t port, void* data) {
    if (port < Port_Count)
        ports_[port] = data;
}

void InstrumentPlugin::activate() {
    // The ports may not be connected yet here, so the synth starts on the default sweep; the first
    // run activates it again with the port's value.
    synth_.activate(sample_rate_, MinSweepActivation::Default);
    min_sweep_.activate();
}

float InstrumentPlugin::control(Port port, float fallback) const {
    const auto* value = static_cast<const float*>(ports_[port]);
    return value != nullptr ? *value : fallback;
}

void InstrumentPlugin::run(std::uint32_t n) {
    if (min_sweep_.pending())
        synth_.activate(sample_rate_,
                        min_sweep_.take(control(Min_Sweep, MinSweepActivation::Default)));
    if (auto* in_use = static_cast<float*>(ports_[Min_Sweep_In_Use]))
        *in_use = static_cast<float>(min_sweep_.in_use());

    const VoiceControls defaults;
    VoiceControls controls;
    controls.bend_range = control(Bend_Range, static_cast<float>(defaults.bend_range));
    controls.glide = control(Glide, static_cast<float>(defaults.glide));
    // Above 0 is on; a NaN compares false and so turns retrigger off.
    controls.retrigger = control(Retrigger, 1.0f) > 0.0f;
    controls.mod_depth = control(Mod_Depth, static_cast<float>(defaults.mod_depth));
    controls.mod_rate = control(Mod_Rate, static_cast<float>(defaults.mod_rate));
    controls.attack = control(Attack, static_cast<float>(defaults.attack));
    controls.decay = control(Decay, static_cast<float>(defaults.decay));
    controls.sustain = control(Sustain, static_cast<float>(defaults.sustain));
    controls.release = control(Release, static_cast<float>(defaults.release));
    controls.velocity = control(Velocity, static_cast<float>(defaults.velocity));
    controls.level = control(Level, static_cast<float>(defaults.level));
    synth_.set_controls(controls);
    synth_.set_shape(control(Clip, 0.0f), control(Skew, 0.0f));

    // The events in frame order (a sequence in beats has none this plug-in can place).
    const auto* sequence = static_cast<const LV2_Atom_Sequence*>(ports_[Midi_In]);
    // beat_time_ is 0 if the host could not map it; without the second test a sequence with unit 0
    // would then be dropped as if it were in beats.
    if (sequence != nullptr && sequence->body.unit == beat_time_ && beat_time_ != 0)
        sequence = nullptr;
    const LV2_Atom_Event* event =
        sequence != nullptr ? lv2_atom_sequence_begin(&sequence->body) : nullptr;
    const auto at_end = [sequence](const LV2_Atom_Event* e) {
        return lv2_atom_sequence_is_end(&sequence->body, sequence->atom.size, e);
    };

    auto* left = static_cast<float*>(ports_[Out_Left]);
    auto* right = static_cast<float*>(ports_[Out_Right]);
    std::uint32_t at = 0;
    // A do loop, so that a run of 0 samples still passes once with length 0 and hands its events
    // to the synth.
    do {
        const std::uint32_t remaining = n - at;
        const int length = remaining < static_cast<std::uint32_t>(MonoSynth::Max_Vector)
                               ? static_cast<int>(remaining)
                               : MonoSynth::Max_Vector;
        const bool last = at + static_cast<std::uint32_t>(length) >= n;
        synth_.begin_vector(length);
        // This vector's events; the last vector also takes any event past the run's end.
        for (; event != nullptr && !at_end(event); event = lv2_atom_sequence_next(event)) {
            // Signed, since an event before this vector gives a negative offset, taken as 0 below.
            // With at = 256, frame 260 becomes 4.
            const std::int64_t frame = event->time.frames - static_cast<std::int64_t>(at);
            // Breaking leaves event where it is, so the next vector starts with it.
            if (frame >= length && !last)
                break;
            if (event->body.type != midi_event_)
                continue;
            synth_.midi_at(frame < 0        ? 0
                           : frame > length ? length
                                            : static_cast<int>(frame),
                           reinterpret_cast<const std::uint8_t*>(event + 1), event->body.size);
        }
        // A null output stays null instead of becoming null plus an offset.
        synth_.end_vector(left != nullptr ? left + at : nullptr,
                          right != nullptr ? right + at : nullptr);
        at += static_cast<std::uint32_t>(length);
    } while (at < n);
}
