// SPDX-License-Identifier: MIT
// A small LV2 host for the tests, on lilv: loads one bundle (and no other), instantiates a
// plug-in by URI with urid:map and urid:unmap, connects ports by their symbols as the bundle's
// data names them, builds MIDI atom sequences, runs, and saves, restores and applies state and
// presets as real hosts do (through lilv's state functions, the state written to Turtle and
// read back). Not for the audio thread: only run() is, and it calls the plug-in's run alone.
#pragma once

#include <lilv/lilv.h>
#include <lv2/atom/atom.h>
#include <lv2/urid/urid.h>

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace lv2_test {

// The world with the bundle's data alone, and the URID map.
class Lv2World {
public:
    explicit Lv2World(const std::string& bundle_dir);
    ~Lv2World();
    Lv2World(const Lv2World&) = delete;
    Lv2World& operator=(const Lv2World&) = delete;

    const LilvPlugin* plugin(const std::string& uri) const; // null if the bundle has none
    std::vector<std::string> plugin_uris() const;
    // The presets of a plug-in, by URI, with their labels.
    std::map<std::string, std::string> presets(const std::string& plugin_uri) const;

    LV2_URID map(const std::string& uri);
    const char* unmap(LV2_URID urid) const;
    LV2_URID_Map* map_feature() { return &map_; }
    LV2_URID_Unmap* unmap_feature() { return &unmap_; }
    LilvWorld* world() const { return world_; }

private:
    LilvWorld* world_;
    std::vector<std::string> uris_; // URID k + 1 is uris_[k]
    LV2_URID_Map map_;
    LV2_URID_Unmap unmap_;
};

// One instance with a buffer for every port: control ports hold their default, audio and CV
// ports a vector of Max_Frames, the atom input a sequence. CV inputs are optional: they stay
// unconnected (null) until connect_cv.
class Lv2Instance {
public:
    static constexpr std::uint32_t Max_Frames = 1 << 14;

    // Features: urid:map and urid:unmap unless without_map.
    Lv2Instance(Lv2World& world, const std::string& uri, double sample_rate,
                bool without_map = false);
    ~Lv2Instance();
    Lv2Instance(const Lv2Instance&) = delete;
    Lv2Instance& operator=(const Lv2Instance&) = delete;

    bool instantiated() const { return instance_ != nullptr; }
    std::uint32_t index(const std::string& symbol) const; // fails the test if there is none

    // --- Ports ---
    void set(const std::string& symbol, float value) { control(symbol) = value; }
    float get(const std::string& symbol) { return control(symbol); }
    float& control(const std::string& symbol);
    float* vector(const std::string& symbol); // an audio or CV port's buffer
    void connect_cv(const std::string& symbol, bool connected);

    // --- MIDI for the next run ---
    void clear_events();
    void add_midi(std::int64_t frame, std::uint8_t status, std::uint8_t data1, std::uint8_t data2);

    // --- Running ---
    void activate();
    void deactivate();
    void run(std::uint32_t frames);

    // --- State ---
    // The instance's state (its input controls and its own) as the Turtle a host saves.
    std::string save_state();
    void restore_state(const std::string& turtle);
    // Applies a preset, as a host loads it: its port values, through lilv.
    void apply_preset(const std::string& preset_uri);

    const LilvPlugin* plugin() const { return plugin_; }

private:
    struct Port {
        std::string symbol;
        bool control = false, input = false, atom = false, cv = false;
        float value = 0.0f;
        std::vector<float> samples;
        bool connected = true;
    };
    void connect(std::uint32_t k);
    static const void* port_value(const char* symbol, void* self, std::uint32_t* size,
                                  std::uint32_t* type);
    static void set_port_value(const char* symbol, void* self, const void* value,
                               std::uint32_t size, std::uint32_t type);

    Lv2World& world_;
    const LilvPlugin* plugin_;
    LilvInstance* instance_ = nullptr;
    std::vector<Port> ports_;
    std::map<std::string, std::uint32_t> by_symbol_;
    std::vector<std::uint8_t> sequence_; // the atom input's buffer
    LV2_Feature map_feature_, unmap_feature_;
    std::vector<const LV2_Feature*> features_;
    bool active_ = false;
    std::string state_error_; // a fault met in a callback from lilv
};

} // namespace lv2_test
