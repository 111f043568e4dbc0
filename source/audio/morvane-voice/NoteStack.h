// SPDX-License-Identifier: MIT
// NoteStack: the MIDI notes held down, in the order they were pressed, for a monophonic voice
// with last-note priority: the note that sounds is the one pressed last among those still held.
// Fixed storage for all 128 notes; no allocation.
#pragma once

#include <cstdint>

class NoteStack {
public:
    static constexpr int No_Note = -1;

    // Presses note (0..127): it becomes the last one pressed, wherever it was before. Each
    // note is held once, so the 128 places always suffice.
    void press(int note) {
        remove(note);
        if (count_ < Notes)
            held_[count_++] = static_cast<std::uint8_t>(note & 0x7f);
    }

    // Releases note; a note not held is ignored (a note-off without its note-on).
    void release(int note) { remove(note); }

    void clear() { count_ = 0; }

    // The note that sounds: the last pressed of those held, or No_Note.
    int top() const { return count_ == 0 ? No_Note : held_[count_ - 1]; }
    bool empty() const { return count_ == 0; }
    int size() const { return count_; }

private:
    void remove(int note) {
        int k = 0;
        while (k < count_ && held_[k] != note)
            ++k;
        if (k == count_)
            return;
        for (; k + 1 < count_; ++k)
            held_[k] = held_[k + 1];
        --count_;
    }

    static constexpr int Notes = 128;
    std::uint8_t held_[Notes] = {}; // oldest first
    int count_ = 0;                 // notes held, 0..128
};
