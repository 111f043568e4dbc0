// SPDX-License-Identifier: MIT
// The monophonic voice the LV2 instrument plays: worked examples of its note priority, pitch,
// glide, envelope, vibrato, retrigger and channel messages, at a sample rate of 1000 Hz so that
// times are whole numbers of samples.
#include "MonoSynth.h"
#include "MonoVoice.h"
#include "NoteStack.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <vector>

namespace {

constexpr double Rate = 1000.0;

double hz(double note) {
    return 440.0 * std::pow(2.0, (note - 69.0) / 12.0);
}

// A voice at 1000 Hz with the given controls, and what it renders.
struct Voice {
    MonoVoice voice;
    explicit Voice(VoiceControls c = {}) {
        voice.reset(Rate);
        voice.set_controls(c);
    }
    void midi(std::uint8_t status, std::uint8_t data1, std::uint8_t data2) {
        const std::uint8_t message[3] = {status, data1, data2};
        voice.midi(message, 3);
    }
    struct Samples {
        std::vector<double> freq, fm, sync, gain;
        MonoVoice::Rendered rendered;
    };
    Samples render(int n) {
        Samples s;
        s.freq.resize(static_cast<std::size_t>(n));
        s.fm.resize(s.freq.size());
        s.sync.resize(s.freq.size());
        s.gain.resize(s.freq.size());
        s.rendered = voice.render(n, s.freq.data(), s.fm.data(), s.sync.data(), s.gain.data());
        return s;
    }
};

TEST(NoteStack, LastPressedOfThoseHeldSounds) {
    struct Step {
        bool press;
        int note;
        int top; // after the step
    };
    const std::vector<Step> steps = {
        {true, 60, 60},  {true, 64, 64},  {true, 67, 67},
        {false, 64, 67}, // an older one goes
        {false, 67, 60}, {true, 60, 60},  {true, 62, 62},
        {true, 60, 60}, // pressed again: last
        {false, 60, 62}, {false, 99, 62}, {false, 62, NoteStack::No_Note},
    };
    NoteStack notes;
    for (const Step& s : steps) {
        if (s.press)
            notes.press(s.note);
        else
            notes.release(s.note);
        EXPECT_EQ(notes.top(), s.top) << (s.press ? "press " : "release ") << s.note;
    }
    for (int note = 0; note < 128; ++note)
        notes.press(note);
    EXPECT_EQ(notes.size(), 128);
    EXPECT_EQ(notes.top(), 127);
}

// Which note sounds and whether the envelope goes on, after each sequence of messages.
TEST(MonoVoice, LastNotePriority) {
    struct Case {
        const char* name;
        std::vector<std::vector<std::uint8_t>> messages;
        double note;   // sounding pitch afterwards
        bool released; // the envelope in its release (or silent)
    };
    const Case cases[] = {
        {"one note", {{0x90, 60, 100}}, 60, false},
        {"a newer note takes over", {{0x90, 60, 100}, {0x90, 64, 100}}, 64, false},
        {"an older note's end leaves the newer one",
         {{0x90, 60, 100}, {0x90, 64, 100}, {0x80, 60, 0}},
         64,
         false},
        {"the newer note's end returns to the older",
         {{0x90, 60, 100}, {0x90, 64, 100}, {0x80, 64, 0}},
         60,
         false},
        {"both ended", {{0x90, 60, 100}, {0x90, 64, 100}, {0x80, 64, 0}, {0x80, 60, 0}}, 60, true},
        {"velocity 0 ends a note", {{0x90, 60, 100}, {0x90, 60, 0}}, 60, true},
        {"a note-off for a note not held", {{0x90, 60, 100}, {0x80, 61, 0}}, 60, false},
        {"all notes off", {{0x90, 60, 100}, {0x90, 64, 100}, {0xb0, 123, 0}}, 64, true},
        {"another channel", {{0x93, 60, 100}, {0x8c, 60, 0}}, 60, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Voice v;
        for (const auto& m : c.messages) {
            v.voice.midi(m.data(), m.size());
            v.render(5);
        }
        const auto s = v.render(1);
        EXPECT_EQ(s.freq[0], hz(c.note));
        const auto stage = v.voice.envelope().stage();
        EXPECT_EQ(stage == LinearEnvelope::Stage::Release || stage == LinearEnvelope::Stage::Idle,
                  c.released);
    }
}

TEST(MonoVoice, PitchOfNotesAndBend) {
    struct Case {
        int note;
        int bend; // 14-bit, 8192 centred
        double bend_range;
        double expected_hz;
    };
    const Case cases[] = {
        {69, 8192, 2.0, 440.0},
        {81, 8192, 2.0, 880.0},
        {57, 8192, 2.0, 220.0},
        {69, 0, 2.0, hz(67.0)},
        {69, 0, 12.0, 220.0},
        {69, 4096, 24.0, 220.0},
        {60, 16383, 2.0, hz(60.0 + 2.0 * 8191.0 / 8192.0)},
        {69, 0, 0.0, 440.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << "note " << c.note << ", bend " << c.bend);
        VoiceControls controls;
        controls.bend_range = c.bend_range;
        Voice v(controls);
        v.midi(0xe0, static_cast<std::uint8_t>(c.bend & 0x7f),
               static_cast<std::uint8_t>(c.bend >> 7));
        v.midi(0x90, static_cast<std::uint8_t>(c.note), 100);
        const double f = v.render(1).freq[0];
        EXPECT_NEAR(f, c.expected_hz, c.expected_hz * 1e-15);
    }
}

TEST(MonoVoice, GlideMovesInAStraightLineOfPitch) {
    VoiceControls controls;
    controls.glide = 0.012; // 12 samples
    Voice v(controls);
    v.midi(0x90, 60, 100);
    EXPECT_EQ(v.render(4).freq[0], hz(60)); // into silence: at once
    v.midi(0x90, 72, 100);
    const auto s = v.render(14);
    for (int i = 0; i < 12; ++i)
        EXPECT_NEAR(s.freq[static_cast<std::size_t>(i)], hz(61 + i), hz(61 + i) * 1e-14) << i;
    EXPECT_EQ(s.freq[12], hz(72));
    EXPECT_EQ(s.freq[13], hz(72));
    // Back to the held note when the newer one ends, in the glide time too.
    v.midi(0x80, 72, 0);
    EXPECT_NEAR(v.render(1).freq[0], hz(71), hz(71) * 1e-14);
}

TEST(MonoVoice, EnvelopeWorkedExample) {
    VoiceControls controls;
    controls.attack = 0.004; // 4 samples: 0.25 a sample
    controls.decay = 0.002;  // 2 samples from 1 to the sustain
    controls.sustain = 0.5;
    controls.release = 0.005; // 5 samples from the level at the note's end
    controls.velocity = 0.0;
    controls.level = 1.0;
    Voice v(controls);
    v.midi(0x90, 60, 1);
    const std::vector<double> rising = {0.25, 0.5, 0.75, 1.0, 0.75, 0.5, 0.5, 0.5};
    EXPECT_EQ(v.render(8).gain, rising);
    v.midi(0x80, 60, 0);
    const std::vector<double> falling = {
        0.4, 0.30000000000000004, 0.20000000000000004, 0.10000000000000003, 0.0, 0.0};
    const auto s = v.render(6);
    for (std::size_t i = 0; i < falling.size(); ++i)
        EXPECT_NEAR(s.gain[i], falling[i], 1e-15) << i;
    EXPECT_EQ(v.voice.envelope().stage(), LinearEnvelope::Stage::Idle);

    // A note in the release rises from where the release is.
    v.midi(0x90, 60, 1);
    v.render(2);
    v.midi(0x80, 60, 0);
    v.render(1); // 0.5 * 4/5 = 0.4 after one release step from 0.5
    v.midi(0x90, 62, 1);
    EXPECT_NEAR(v.render(1).gain[0], 0.4 + 0.25, 1e-15);
}

TEST(MonoVoice, VelocityAndLegato) {
    VoiceControls controls;
    controls.attack = 0.0;
    controls.decay = 0.0;
    controls.sustain = 1.0;
    controls.velocity = 0.5;
    controls.level = 1.0;
    Voice v(controls);
    v.midi(0x90, 60, 127);
    EXPECT_EQ(v.render(1).gain[0], 1.0);
    v.midi(0x90, 64, 1); // legato: the envelope and its velocity go on
    EXPECT_EQ(v.render(1).gain[0], 1.0);
    v.midi(0x80, 60, 0);
    v.midi(0x80, 64, 0);
    v.render(2000);
    v.midi(0x90, 60, 0x40); // a new note: 1 - 0.5 + 0.5 * 64 / 127
    EXPECT_EQ(v.render(1).gain[0], 1.0 - 0.5 + 0.5 * (64.0 / 127.0));
}

// With retrigger, a note into silence asks for the oscillator afresh, and a legato note-on
// hard-syncs it at its sample; without, neither.
TEST(MonoVoice, RetriggerRestartsOrSyncsAtEachNoteOn) {
    for (bool retrigger : {true, false}) {
        SCOPED_TRACE(retrigger ? "retrigger on" : "retrigger off");
        VoiceControls controls;
        controls.retrigger = retrigger;
        controls.release = 0.002;
        Voice v(controls);
        v.render(3);
        v.midi(0x90, 60, 100); // into silence
        EXPECT_EQ(v.voice.take_restart(), retrigger);
        EXPECT_FALSE(v.voice.take_restart()) << "taken once";
        auto s = v.render(3);
        EXPECT_FALSE(s.rendered.sync) << "a restart, not a sync";
        v.midi(0x90, 64, 100); // legato
        EXPECT_FALSE(v.voice.take_restart());
        s = v.render(2);
        EXPECT_EQ(s.sync, (std::vector<double>{retrigger ? 1.0 : 0.0, 0.0}));
        EXPECT_EQ(s.rendered.sync, retrigger);
        v.midi(0x80, 64, 0); // returning to a held note is not a note-on
        s = v.render(2);
        EXPECT_EQ(s.sync, (std::vector<double>{0.0, 0.0}));
        EXPECT_FALSE(s.rendered.sync);
        v.midi(0x80, 60, 0);
        v.midi(0x90, 62, 100); // in the release: the voice still sounds, so a sync
        EXPECT_FALSE(v.voice.take_restart());
        EXPECT_EQ(v.render(1).sync[0], retrigger ? 1.0 : 0.0);
        v.midi(0x80, 62, 0);
        v.render(10); // silent again
        v.midi(0x90, 62, 100);
        EXPECT_EQ(v.voice.take_restart(), retrigger);
    }
}

TEST(MonoVoice, ModWheelSetsTheVibratoDepth) {
    VoiceControls controls;
    controls.mod_depth = 12.0; // an octave at full wheel
    controls.mod_rate = 10.0;  // Hz: 100 samples a cycle
    Voice v(controls);
    v.midi(0x90, 69, 100);
    auto s = v.render(4);
    EXPECT_FALSE(s.rendered.fm) << "no vibrato before the wheel moves";
    v.midi(0xb0, 1, 127);
    // One cycle of 10 Hz, free-running since the voice's reset (4 samples ago): 0 at its
    // start, 1 a quarter in, -1 at three quarters.
    s = v.render(100);
    EXPECT_TRUE(s.rendered.fm);
    EXPECT_NEAR(s.fm[21], 1.0, 1e-12);
    EXPECT_NEAR(s.fm[71], -1.0, 1e-12);
    EXPECT_NEAR(s.fm[96], 0.0, 1e-12);
    v.midi(0xb0, 1, 0);
    EXPECT_FALSE(v.render(10).rendered.fm);
    v.midi(0xb0, 1, 64);
    v.midi(0xe0, 0, 0);
    v.midi(0xb0, 121, 0); // reset all controllers: wheel 0, bend centred
    s = v.render(1);
    EXPECT_FALSE(s.rendered.fm);
    EXPECT_EQ(s.freq[0], 440.0);
}

TEST(MonoVoice, AllSoundOffSilencesAtOnce) {
    Voice v;
    v.midi(0x90, 60, 100);
    v.render(50);
    v.midi(0xb0, 120, 0);
    EXPECT_EQ(v.render(1).gain[0], 0.0);
    EXPECT_EQ(v.voice.envelope().stage(), LinearEnvelope::Stage::Idle);
}

// Controls out of their ranges, NaN or infinite, are taken within them: the gain and the
// frequency stay finite, and the gain within 0..1.
TEST(MonoVoice, ControlsOutsideTheirRangesStayBounded) {
    const double nan = std::nan(""), inf = INFINITY;
    for (double x : {nan, inf, -inf, -1.0, 1e300}) {
        SCOPED_TRACE(x);
        VoiceControls c;
        c.bend_range = c.glide = c.mod_depth = c.mod_rate = c.attack = c.decay = c.sustain =
            c.release = c.velocity = c.level = x;
        Voice v(c);
        v.midi(0xb0, 1, 127);
        v.midi(0xe0, 0x7f, 0x7f);
        v.midi(0x90, 60, 100);
        auto s = v.render(300);
        v.midi(0x90, 90, 100);
        v.midi(0x80, 90, 0);
        v.midi(0x80, 60, 0);
        auto t = v.render(300);
        s.freq.insert(s.freq.end(), t.freq.begin(), t.freq.end());
        s.gain.insert(s.gain.end(), t.gain.begin(), t.gain.end());
        for (std::size_t i = 0; i < s.freq.size(); ++i) {
            ASSERT_TRUE(std::isfinite(s.freq[i])) << i;
            ASSERT_TRUE(s.gain[i] >= 0.0 && s.gain[i] <= 1.0) << i << ": " << s.gain[i];
        }
    }
}

// The synth's output is the engine's audio times the voice's gain, and short or malformed
// messages change nothing.
TEST(MonoSynth, ShortMessagesAreIgnored) {
    static MonoSynth a, b;
    a.activate(48000.0, 10);
    b.activate(48000.0, 10);
    std::vector<float> out_a(512), out_b(512);
    const std::uint8_t note[3] = {0x90, 60, 100};
    const std::uint8_t short_note[2] = {0x90, 62};
    const std::uint8_t status_only[1] = {0xe0};
    const std::uint8_t system[3] = {0xf8, 0, 0};
    for (MonoSynth* s : {&a, &b}) {
        s->begin_vector(512);
        s->midi_at(0, note, 3);
        if (s == &b) {
            s->midi_at(100, short_note, 2);
            s->midi_at(200, status_only, 1);
            s->midi_at(300, system, 3);
        }
        s->end_vector(s == &a ? out_a.data() : out_b.data(), nullptr);
    }
    EXPECT_EQ(out_a, out_b);
}

} // namespace
