// SPDX-License-Identifier: MIT
// The min_sweep port of both plug-ins, as the object's creation argument: read at the first
// run after each activation (a new instance, or the host's reactivation), never in between, so
// that turning it never changes a sound that is playing. An integer 4..100 is the oscillator's
// shortest sweep in samples; 0 is a random 8..16, drawn once per instance and kept in its LV2
// state, so that a restored project sounds as it was saved; anything else keeps the default 10.
#pragma once

#include <lv2/state/state.h>
#include <lv2/urid/urid.h>

#include <cstdint>

class MinSweepActivation {
public:
    static constexpr std::int32_t Default = 10;   // the object's, without an argument
    static constexpr std::int32_t Random_Low = 8; // the random draw's range
    static constexpr std::int32_t Random_High = 16;

    // Draws the random value (instantiation thread).
    MinSweepActivation();

    // --- Instantiation thread ---
    void activate() { pending_ = true; }

    // --- Audio thread ---
    bool pending() const { return pending_; }
    // At the first run after an activation: the Min_Sweep the port's value asks for, now in use.
    std::int32_t take(float port_value);
    std::int32_t in_use() const { return in_use_; }

    // --- LV2 state (instantiation thread): the random draw ---
    // The URIDs the state needs; without urid:map the state is neither saved nor restored.
    void map_uris(const LV2_URID_Map* map);
    LV2_State_Status save(LV2_State_Store_Function store, LV2_State_Handle handle) const;
    // A value restored takes effect, as the port does, at the next activation.
    LV2_State_Status restore(LV2_State_Retrieve_Function retrieve, LV2_State_Handle handle);

    std::int32_t drawn() const { return drawn_; }

private:
    std::int32_t drawn_;
    std::int32_t in_use_ = Default;
    bool pending_ = true;
    LV2_URID key_ = 0;      // the state's property for the draw
    LV2_URID atom_int_ = 0; // its type
};
