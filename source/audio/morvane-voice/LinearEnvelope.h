// SPDX-License-Identifier: MIT
// LinearEnvelope: an attack-decay-sustain-release gain with straight segments, 0..1.
//
// Every step is a plain addition or subtraction of a step fixed when its segment begins (or,
// for attack and decay, when the times are set), so the same times and events give the same
// bits on every platform. A note starts the attack from the level the envelope has (a note in
// the release rises from there, without a jump); a note's end starts the release from the
// level it has then, reaching 0 in the release time.
#pragma once

class LinearEnvelope {
public:
    enum class Stage { Idle, Attack, Decay, Sustain, Release };

    // Times in samples (0 or more: under one sample, the segment ends at its first sample) and
    // the sustain level, 0..1. Takes effect from the next sample; a release under way keeps
    // its step.
    void set(double attack_samples, double decay_samples, double sustain_level,
             double release_samples) {
        attack_step_ = attack_samples < 1.0 ? 1.0 : 1.0 / attack_samples;
        decay_samples_ = decay_samples;
        sustain_ = sustain_level;
        decay_step_ = decay_samples < 1.0 ? 1.0 : (1.0 - sustain_level) / decay_samples;
        release_samples_ = release_samples;
    }

    // A note: the attack, from the level the envelope has.
    void start() { stage_ = Stage::Attack; }

    // The note's end: the release, from the level the envelope has, to 0 in the release time.
    void stop() {
        if (stage_ == Stage::Idle || stage_ == Stage::Release)
            return;
        stage_ = Stage::Release;
        release_step_ = release_samples_ < 1.0 ? level_ : level_ / release_samples_;
    }

    // At once to 0 (MIDI's all sound off).
    void silence() {
        stage_ = Stage::Idle;
        level_ = 0.0;
    }

    // One sample: advances, then returns the level.
    double next() {
        switch (stage_) {
        case Stage::Idle:
            break;
        case Stage::Attack:
            level_ += attack_step_;
            if (level_ >= 1.0) {
                level_ = 1.0;
                stage_ = decay_samples_ < 1.0 ? Stage::Sustain : Stage::Decay;
                if (stage_ == Stage::Sustain)
                    level_ = sustain_;
            }
            break;
        case Stage::Decay:
            level_ -= decay_step_;
            if (level_ <= sustain_) {
                level_ = sustain_;
                stage_ = Stage::Sustain;
            }
            break;
        case Stage::Sustain:
            level_ = sustain_; // follows the control
            break;
        case Stage::Release:
            level_ -= release_step_;
            if (level_ <= 0.0) {
                level_ = 0.0;
                stage_ = Stage::Idle;
            }
            break;
        }
        return level_;
    }

    double level() const { return level_; }
    Stage stage() const { return stage_; }

private:
    Stage stage_ = Stage::Idle;
    double level_ = 0.0; // 0..1

    // --- Steps per sample ---
    double attack_step_ = 1.0;
    double decay_step_ = 1.0;
    double release_step_ = 0.0; // fixed at the release's start
    // --- As set ---
    double decay_samples_ = 0.0;
    double sustain_ = 1.0; // 0..1
    double release_samples_ = 0.0;
};
