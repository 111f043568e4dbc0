// SPDX-License-Identifier: MIT
// MorvaneMessages: hands parameter changes, sample-rate changes and hard-sync requests from
// message threads to the audio thread without a lock.
//
// The engine's scalar fields are read and written back by the segment planner on the audio
// thread, and a hard sync rewrites several fields at once. Writing them from another thread
// while generate() runs could tear a change or let the planner's store-back overwrite a newer
// message. Instead, message threads post here (any thread, any time), and the audio thread
// delivers the pending messages into the engine just before each generate() call, so that every
// change lands whole, between two samples. The latest value of each parameter wins; bangs posted
// during one vector act as one hard sync, as further ones would be refused by the running bend.
#pragma once

#include "Morvane.h"

#include <atomic>
#include <cstdint>

class MorvaneMessages {
public:
    MorvaneMessages()
        : freq_(0.0), clip_(0.0), skew_(0.0), sample_rate_(0.0), pending_(0), hardsync_requests_(0),
          connected_slot_(0x1f), connected_(0x1f) {}

    // --- Message threads ---
    void post_freq(double hz) { post(freq_, hz, Freq); }
    void post_clip(double clip) { post(clip_, clip, Clip); }
    void post_skew(double skew) { post(skew_, skew, Skew); }
    void post_sample_rate(double rate) { post(sample_rate_, rate, SampleRate); }
    // The inlets that the host has connected, one bit each (bit k: inlet k).
    void post_connected_inlets(std::uint32_t mask) {
        connected_slot_.store(mask, std::memory_order_relaxed);
        pending_.fetch_or(Connections, std::memory_order_release);
    }
    void post_hardsync() { hardsync_requests_.fetch_add(1, std::memory_order_release); }

    // --- Audio thread, between generate() calls ---
    // Stores every parameter posted since the last delivery into the engine's scalar fields,
    // then starts the hard sync if one was requested.
    // Nothing posted (the usual case) costs two plain loads: the exchanges, which lock the bus,
    // are made only when there is something to take.
    void deliver(Morvane& osc) {
        if (pending_.load(std::memory_order_relaxed) != 0)
            deliver_parameters(osc);
        if (hardsync_requests_.load(std::memory_order_relaxed) != 0 &&
            hardsync_requests_.exchange(0, std::memory_order_acquire) != 0)
            osc.hardsync_now(0);
    }

    // Audio thread: the connected inlets as last delivered (all until the host has said).
    std::uint32_t connected_inlets() const { return connected_; }

private:
    void deliver_parameters(Morvane& osc) {
        const std::uint32_t pending = pending_.exchange(0, std::memory_order_acquire);
        if ((pending & Freq) != 0)
            osc.freq = freq_.load(std::memory_order_relaxed);
        if ((pending & Clip) != 0)
            osc.clip = clip_.load(std::memory_order_relaxed);
        if ((pending & Skew) != 0)
            osc.skew = skew_.load(std::memory_order_relaxed);
        if ((pending & SampleRate) != 0)
            osc.sample_rate = sample_rate_.load(std::memory_order_relaxed);
        if ((pending & Connections) != 0)
            connected_ = connected_slot_.load(std::memory_order_relaxed);
    }

    enum : std::uint32_t { Freq = 1, Clip = 2, Skew = 4, SampleRate = 8, Connections = 16 };

    // The value is stored before its flag is raised (release), and read after the flag has been
    // taken (acquire): a delivery never sees a flag without its value. A value that arrives
    // between the two is delivered now and once more, harmlessly, at the next vector.
    void post(std::atomic<double>& slot, double value, std::uint32_t flag) {
        slot.store(value, std::memory_order_relaxed);
        pending_.fetch_or(flag, std::memory_order_release);
    }

    static_assert(std::atomic<double>::is_always_lock_free, "message slots must be lock-free");
    static_assert(std::atomic<std::uint32_t>::is_always_lock_free, "flags must be lock-free");

    std::atomic<double> freq_;                     // Hz, latest posted
    std::atomic<double> clip_;                     // latest posted
    std::atomic<double> skew_;                     // latest posted
    std::atomic<double> sample_rate_;              // samples per second, latest posted
    std::atomic<std::uint32_t> pending_;           // flags of the values posted since delivery
    std::atomic<std::uint32_t> hardsync_requests_; // bangs posted since delivery
    std::atomic<std::uint32_t> connected_slot_;    // connected inlets, latest posted
    std::uint32_t connected_;                      // audio thread: as last delivered
};
