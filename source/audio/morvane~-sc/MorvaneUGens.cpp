// SPDX-License-Identifier: MIT
// Morvane for SuperCollider's server: the UGens "Morvane" (the audio) and "MorvaneSync" (the
// audio and the sync pulses), the same engine as the Max and Pd objects, with their inputs taken
// by SuperCollider's rules.
//
// Inputs: freq (Hz), fm (octaves), clip, skew, sync (a trigger), minSweep (initial rate).
// Outputs: the audio, and for MorvaneSync (or any unit given two outputs) the sync pulses. The
// unit runs at audio rate or at control rate (one sample per control block, the control rate
// as its sample rate).
// - An audio-rate input is the engine's signal on every sample, whatever its value: the graph
//   says what is connected.
// - A control-rate or initial-rate freq, clip or skew is the engine's value, applied once per
//   block as the Max object applies a float message: when it changes, and never as NaN.
// - A control-rate or initial-rate fm is a constant signal over the block (none when it is 0).
// - sync hard-syncs where it goes from non-positive to positive, as every trigger input of the
//   server: per sample at audio rate, at the block's first sample at control rate. The first
//   sample's value is the starting point, so a trigger already high at the start does not
//   sync (the oscillator starts at its cycle's start).
// - minSweep follows the creation argument: an integer 4..100, 0 for a random 8..16; anything
//   else keeps 10 and prints the object's message.
// The server's samples are 32-bit: the inputs are widened into buffers taken from the server's
// real-time pool in the constructor, never in the calculation function. The server may hand an
// output the memory of an input, so every input is read before any output is written.
//
// The same source builds for Linux, Windows and macOS. It includes only the plug-in interface's
// plain declarations and calls the server only through its interface table.
#include "Morvane.h"

#include <SC_InterfaceTable.h>
#include <SC_Rate.h>
#include <SC_Unit.h>
#include <SC_Wire.h>

#include <cstdint>
#include <new>

namespace {

InterfaceTable* ft = nullptr;

// --- The unit's inputs and outputs, in order ---
enum Input { Freq, Fm, Clip, Skew, Sync, MinSweep };
constexpr int Signal_Inputs = 5;     // freq .. sync
constexpr int Buffers_Per_Block = 7; // five inputs widened, the engine's audio and sync
constexpr int Value_Inputs[] = {Freq, Clip, Skew};
constexpr int Sample_Inputs[] = {Freq, Fm, Clip, Skew}; // widened sample by sample

struct MorvaneUnit : public Unit {
    Morvane osc;
    // Samples per block the buffers hold, and the buffers: the five inputs, widened, then the
    // engine's audio and sync outputs; from the server's real-time pool, null if it had none.
    int block;
    double* buffers;
    // What carries over from block to block besides the oscillator: the last control values
    // applied to freq, clip and skew (NaN until one is), and the sync input's last sample.
    struct Inputs {
        double applied[Signal_Inputs];
        float sync_before;
    } held;
};

bool is_nan(double x) {
    return x != x;
}

// SuperCollider's trigger: a change from non-positive to positive (a NaN is neither).
bool rises(float before, float now) {
    return before <= 0.0f && now > 0.0f;
}

double* buffer(MorvaneUnit* unit, int k) {
    return unit->buffers + static_cast<long>(k) * unit->block;
}

// One block of n samples of osc, into audio_out and, unless it is null, sync_out. AudioInputs
// has bit k set where input k runs at audio rate. osc and held are the unit's own, or copies
// of them for the constructor's first sample.
template <unsigned AudioInputs>
void render(MorvaneUnit* unit, Morvane& osc, MorvaneUnit::Inputs& held, int n, float* audio_out,
            float* sync_out) {
    constexpr auto at_audio_rate = [](int k) { return (AudioInputs >> k & 1u) != 0; };
    double* fields[Signal_Inputs] = {&osc.freq, nullptr, &osc.clip, &osc.skew, nullptr};
    for (int k : Value_Inputs) {
        if (at_audio_rate(k))
            continue;
        const double value = IN0(k);
        if (!is_nan(value) && !(value == held.applied[k])) {
            held.applied[k] = value;
            *fields[k] = value;
        }
    }

    const double* signals[Signal_Inputs] = {};
    for (int k : Sample_Inputs) {
        double* widened = buffer(unit, k);
        if (at_audio_rate(k)) {
            const float* vector = IN(k);
            for (int i = 0; i < n; ++i)
                widened[i] = vector[i];
            signals[k] = widened;
        } else if (k == Fm && IN0(Fm) != 0) {
            const double value = IN0(Fm);
            for (int i = 0; i < n; ++i)
                widened[i] = value;
            signals[k] = widened;
        }
    }

    // The sync input as the engine's triggers (1.0 where it rises, else 0); none when it does
    // not rise in this block.
    double* const triggers = buffer(unit, Sync);
    bool triggered = false;
    if (at_audio_rate(Sync)) {
        const float* vector = IN(Sync);
        float before = held.sync_before;
        for (int i = 0; i < n; ++i) {
            const bool trigger = rises(before, vector[i]);
            triggers[i] = trigger ? 1.0 : 0.0;
            triggered = triggered || trigger;
            before = vector[i];
        }
        held.sync_before = before;
    } else {
        const float now = IN0(Sync);
        triggered = rises(held.sync_before, now);
        if (triggered) {
            triggers[0] = 1.0;
            for (int i = 1; i < n; ++i)
                triggers[i] = 0.0;
        }
        held.sync_before = now;
    }
    signals[Sync] = triggered ? triggers : nullptr;

    osc.freq_in = signals[Freq];
    osc.fm_in = signals[Fm];
    osc.clip_in = signals[Clip];
    osc.skew_in = signals[Skew];
    osc.sync_in = signals[Sync];
    double* const audio = buffer(unit, 5);
    double* const sync = buffer(unit, 6);
    osc.sync_out = sync;
    osc.generate(audio, n);
    osc.freq_in = osc.fm_in = osc.clip_in = osc.skew_in = osc.sync_in = nullptr;
    osc.sync_out = nullptr;

    for (int i = 0; i < n; ++i)
        audio_out[i] = static_cast<float>(audio[i]);
    if (sync_out != nullptr)
        for (int i = 0; i < n; ++i)
            sync_out[i] = static_cast<float>(sync[i]);
}

// The sync pulses' output, where the unit has one.
float* sync_output(Unit* unit) {
    return unit->mNumOutputs >= 2 ? OUT(1) : nullptr;
}

template <unsigned AudioInputs> void Morvane_next(Unit* base, int n) {
    auto* unit = static_cast<MorvaneUnit*>(base);
    render<AudioInputs>(unit, unit->osc, unit->held, n, OUT(0), sync_output(unit));
}

// For each combination of audio-rate inputs, bound at compile time: the calculation function,
// and the render of the constructor's first sample (on copies of the unit's oscillator and
// inputs' state, so that the first block renders it again from the same state).
using FirstFunction = void (*)(MorvaneUnit*, Morvane&, MorvaneUnit::Inputs&, int, float*, float*);
template <unsigned... Masks> struct ByAudioInputs {
    static constexpr UnitCalcFunc next[] = {&Morvane_next<Masks>...};
    static constexpr FirstFunction first[] = {&render<Masks>...};
};
template <unsigned... Masks> constexpr UnitCalcFunc ByAudioInputs<Masks...>::next[];
template <unsigned... Masks> constexpr FirstFunction ByAudioInputs<Masks...>::first[];
using Functions = ByAudioInputs<0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18,
                                19, 20, 21, 22, 23, 24, 25, 26, 27, 28, 29, 30, 31>;

// The minSweep input, as the object's creation argument.
void apply_min_sweep(Morvane& osc, float value) {
    // In range first: converting a float beyond int's range (or NaN) is undefined.
    const bool integral = value < 2e9f && value > -2e9f &&
                          value == static_cast<float>(static_cast<std::int32_t>(value));
    if (!integral) {
        Print("morv~ min sweep must be integer (4-100)\n");
        return;
    }
    std::int32_t min_sweep = static_cast<std::int32_t>(value);
    if (min_sweep == 0) // a random 8..16
        min_sweep = static_cast<std::int32_t>(static_cast<std::uint32_t>(RanSeed()) % 9u) + 8;
    if (min_sweep < 4 || min_sweep > 100) {
        Print("morv~ min sweep range: 4-100\n");
        return;
    }
    osc.Min_Sweep = min_sweep;
}

void Morvane_Ctor(Unit* base) {
    auto* unit = static_cast<MorvaneUnit*>(base);
    new (&unit->osc) Morvane;
    unit->block = unit->mBufLength;
    unit->buffers = nullptr;
    for (double& a : unit->held.applied)
        a = __builtin_nan("");
    unit->held.sync_before = IN0(Sync);
    Morvane& osc = unit->osc;
    osc.sample_rate = SAMPLERATE; // the control rate for a control-rate unit
    apply_min_sweep(osc, IN0(MinSweep));

    unit->buffers = static_cast<double*>(
        RTAlloc(unit->mWorld, static_cast<std::size_t>(Buffers_Per_Block) *
                                  static_cast<std::size_t>(unit->block) * sizeof(double)));
    ClearUnitIfMemFailed(unit->buffers);

    unsigned audio_inputs = 0;
    for (int k = 0; k < Signal_Inputs; ++k)
        if (INRATE(k) == calc_FullRate)
            audio_inputs |= 1u << k;
    unit->mCalcFunc = Functions::next[audio_inputs];

    Morvane first = osc;
    MorvaneUnit::Inputs held = unit->held;
    Functions::first[audio_inputs](unit, first, held, 1, OUT(0), sync_output(unit));
}

void Morvane_Dtor(Unit* base) {
    auto* unit = static_cast<MorvaneUnit*>(base);
    if (unit->buffers != nullptr)
        RTFree(unit->mWorld, unit->buffers);
    unit->osc.~Morvane();
}

} // namespace

// Two names for one unit: the class Morvane asks for one output, MorvaneSync for two.
PluginLoad(MorvaneUGens) {
    ft = inTable;
    (*ft->fDefineUnit)("Morvane", sizeof(MorvaneUnit), &Morvane_Ctor, &Morvane_Dtor, 0);
    (*ft->fDefineUnit)("MorvaneSync", sizeof(MorvaneUnit), &Morvane_Ctor, &Morvane_Dtor, 0);
}
