// SPDX-License-Identifier: MIT
#include "Lv2TestHost.h"

#include <lv2/atom/util.h>
#include <lv2/midi/midi.h>
#include <lv2/presets/presets.h>
#include <lv2/state/state.h>

#include <cstring>
#include <stdexcept>

namespace lv2_test {

namespace {

// A lilv node freed with its scope.
struct Node {
    LilvNode* node;
    // Takes ownership of the node, so it must be given one the caller would have to free, never
    // one that lilv keeps for itself.
    explicit Node(LilvNode* n) : node(n) {}
    ~Node() { lilv_node_free(node); }
    // A copy would free the same node twice.
    Node(const Node&) = delete;
    Node& operator=(const Node&) = delete;
    // Lets a Node be passed straight to lilv calls that borrow a node; ownership stays here.
    operator const LilvNode*() const { return node; }
};

// A plain function, as the C interface requires; the handle is the Lv2World that was stored beside
// it in the constructor.
LV2_URID map_uri(LV2_URID_Map_Handle handle, const char* uri) {
    return static_cast<Lv2World*>(handle)->map(uri);
}

const char* unmap_urid(LV2_URID_Unmap_Handle handle, LV2_URID urid) {
    return static_cast<Lv2World*>(handle)->unmap(urid);
}

} // namespace

Lv2World::Lv2World(const std::string& bundle_dir) : world_(lilv_world_new()) {
    // Both features hold this object's address, so the world must stay where it is for as long as
    // a plug-in may map URIs.
    map_ = {this, &map_uri};
    unmap_ = {this, &unmap_urid};
    // This bundle alone, read from its folder: neither LV2_PATH nor any system or user folder,
    // so that an installed morvane.lv2 is never the one tested. Running the plug-ins needs none
    // of LV2's own vocabularies: ports, presets and state are named by URI in the bundle's data.
    std::string dir = bundle_dir;
    // lilv takes a bundle's URI with its trailing slash; without it, files named relative to the
    // bundle would resolve against the parent folder.
    if (dir.empty() || dir.back() != '/')
        dir += '/';
    Node bundle(lilv_new_file_uri(world_, nullptr, dir.c_str()));
    lilv_world_load_bundle(world_, bundle);
}

Lv2World::~Lv2World() {
    // Plug-in descriptions belong to the world, so each instance made from it has to be gone
    // before this runs.
    lilv_world_free(world_);
}

const LilvPlugin* Lv2World::plugin(const std::string& uri) const {
    // The node is needed for the lookup alone; the plug-in returned belongs to the world, and is
    // null when the bundle has none with this URI.
    Node node(lilv_new_uri(world_, uri.c_str()));
    return lilv_plugins_get_by_uri(lilv_world_get_all_plugins(world_), node);
}

std::vector<std::string> Lv2World::plugin_uris() const {
    std::vector<std::string> uris;
    const LilvPlugins* all = lilv_world_get_all_plugins(world_);
    LILV_FOREACH(plugins, i, all) {
        uris.push_back(lilv_node_as_uri(lilv_plugin_get_uri(lilv_plugins_get(all, i))));
    }
    return uris;
}

// Maps each preset's URI to its label. An unknown plug-in gives an empty map, and a preset without
// a label stays in the map with an empty string, so a test can notice it.
std::map<std::string, std::string> Lv2World::presets(const std::string& plugin_uri) const {
    std::map<std::string, std::string> found;
    const LilvPlugin* p = plugin(plugin_uri);
    if (p == nullptr)
        return found;
    Node preset_class(lilv_new_uri(world_, LV2_PRESETS__Preset));
    Node label(lilv_new_uri(world_, LILV_NS_RDFS "label"));
    LilvNodes* related = lilv_plugin_get_related(p, preset_class);
    LILV_FOREACH(nodes, i, related) {
        const LilvNode* preset = lilv_nodes_get(related, i);
        // The bundle's manifest may do no more than point to the preset's file, so that file is
        // loaded before the label is looked up.
        lilv_world_load_resource(world_, preset);
        LilvNodes* labels = lilv_world_find_nodes(world_, preset, label, nullptr);
        found[lilv_node_as_uri(preset)] = labels != nullptr && lilv_nodes_size(labels) > 0
                                              ? lilv_node_as_string(lilv_nodes_get_first(labels))
                                              : "";
        // Freed only now, as the label's text belongs to these nodes until the map has its own
        // copy.
        lilv_nodes_free(labels);
    }
    lilv_nodes_free(related);
    return found;
}

// An id is the URI's position plus one: the first URI gets 1, the second 2. Zero is left out
// because LV2 reserves it for failure. Entries are never removed here, so an id keeps its meaning,
// and the same URI gives the same id again.
LV2_URID Lv2World::map(const std::string& uri) {
    for (std::size_t k = 0; k < uris_.size(); ++k)
        if (uris_[k] == uri)
            return static_cast<LV2_URID>(k + 1);
    uris_.push_back(uri);
    return static_cast<LV2_URID>(uris_.size());
}

const char* Lv2World::unmap(LV2_URID urid) const {
    // The inverse of map, with null for 0 and for ids not yet given out.
    return urid >= 1 && urid <= uris_.size() ? uris_[urid - 1].c_str() : nullptr;
}

// Reads the ports from the bundle's data, prepares a buffer for each, then instantiates and
// connects. An unknown URI throws, but a plug-in that refuses to instantiate leaves a null
// instance, so that a test can check the refusal, for example when the map features are withheld.
Lv2Instance::Lv2Instance(Lv2World& world, const std::string& uri, double sample_rate,
                         bool without_map)
    : world_(world), plugin_(world.plugin(uri)) {
    if (plugin_ == nullptr)
        throw std::runtime_error("the bundle has no plug-in " + uri);
    LilvWorld* w = world.world();
    Node input(lilv_new_uri(w, LV2_CORE__InputPort));
    Node control(lilv_new_uri(w, LV2_CORE__ControlPort));
    Node atom(lilv_new_uri(w, LV2_ATOM__AtomPort));
    Node cv(lilv_new_uri(w, LV2_CORE__CVPort));
    const std::uint32_t count = lilv_plugin_get_num_ports(plugin_);
    // Sized once, before any port is connected: the plug-in later holds pointers into these
    // elements, which a resize would leave dangling.
    ports_.resize(count);
    for (std::uint32_t k = 0; k < count; ++k) {
        const LilvPort* port = lilv_plugin_get_port_by_index(plugin_, k);
        Port& p = ports_[k];
        p.symbol = lilv_node_as_string(lilv_port_get_symbol(plugin_, port));
        p.input = lilv_port_is_a(plugin_, port, input);
        p.control = lilv_port_is_a(plugin_, port, control);
        p.atom = lilv_port_is_a(plugin_, port, atom);
        p.cv = lilv_port_is_a(plugin_, port, cv);
        p.connected = !(p.cv && p.input); // CV inputs: left unconnected until connected
        if (p.control) {
            LilvNode* def = nullptr;
            // Hands over a new node for the default, hence the free below; a port without a
            // default starts at 0.
            lilv_port_get_range(plugin_, port, &def, nullptr, nullptr);
            p.value = def != nullptr ? lilv_node_as_float(def) : 0.0f;
            lilv_node_free(def);
        } else if (!p.atom) {
            // Allocated at full length now, so the address given to the plug-in holds for any
            // block size that run accepts.
            p.samples.assign(Max_Frames, 0.0f);
        }
        by_symbol_[p.symbol] = k;
    }
    sequence_.assign(1 << 16, 0);
    // Writes the header of an empty sequence, without which the plug-in would read an atom of type
    // 0.
    clear_events();

    map_feature_ = {LV2_URID__map, world.map_feature()};
    unmap_feature_ = {LV2_URID__unmap, world.unmap_feature()};
    if (!without_map) {
        features_.push_back(&map_feature_);
        features_.push_back(&unmap_feature_);
    }
    // LV2 ends the feature list with a null pointer; with the map withheld this is the list's one
    // entry.
    features_.push_back(nullptr);
    instance_ = lilv_plugin_instantiate(plugin_, sample_rate, features_.data());
    // Ports must be connected before the first run; a null instance has nothing to connect.
    if (instance_ != nullptr)
        for (std::uint32_t k = 0; k < count; ++k)
            connect(k);
}

Lv2Instance::~Lv2Instance() {
    if (instance_ == nullptr)
        return;
    // LV2 asks for deactivate before the instance is freed, but only after an activate, which is
    // what the flag records.
    if (active_)
        lilv_instance_deactivate(instance_);
    lilv_instance_free(instance_);
}

std::uint32_t Lv2Instance::index(const std::string& symbol) const {
    const auto found = by_symbol_.find(symbol);
    // A misspelt symbol ends the test with its name in the message instead of touching some other
    // port.
    if (found == by_symbol_.end())
        throw std::runtime_error("no port " + symbol);
    return found->second;
}

// The reference is to the very float the plug-in is connected to, so a value written here is seen
// at the next run, and an output control can be read after it.
float& Lv2Instance::control(const std::string& symbol) {
    Port& p = ports_[index(symbol)];
    if (!p.control)
        throw std::runtime_error(symbol + " is not a control port");
    return p.value;
}

// The buffer has room for Max_Frames samples. What is written for a CV input has no effect until
// connect_cv has connected it.
float* Lv2Instance::vector(const std::string& symbol) {
    Port& p = ports_[index(symbol)];
    if (p.control || p.atom)
        throw std::runtime_error(symbol + " is not an audio or CV port");
    return p.samples.data();
}

void Lv2Instance::connect_cv(const std::string& symbol, bool connected) {
    const std::uint32_t k = index(symbol);
    if (!ports_[k].cv)
        throw std::runtime_error(symbol + " is not a CV port");
    ports_[k].connected = connected;
    connect(k);
}

// Gives the plug-in the address that fits the port's kind, or null while unconnected. Atom ports
// share the one sequence buffer. The instance must exist.
void Lv2Instance::connect(std::uint32_t k) {
    Port& p = ports_[k];
    void* data = p.control ? static_cast<void*>(&p.value)
                 : p.atom  ? static_cast<void*>(sequence_.data())
                           : static_cast<void*>(p.samples.data());
    lilv_instance_connect_port(instance_, k, p.connected ? data : nullptr);
}

void Lv2Instance::clear_events() {
    auto* seq = reinterpret_cast<LV2_Atom_Sequence*>(sequence_.data());
    seq->atom.type = world_.map(LV2_ATOM__Sequence);
    // An atom's size leaves out its own header, so an empty sequence counts just its body of unit
    // and pad, 8 bytes. Appending an event raises this number, and setting it back is what
    // discards the events.
    seq->atom.size = sizeof(LV2_Atom_Sequence_Body);
    seq->body.unit = 0; // frames
    seq->body.pad = 0;
}

// Appends at the end without sorting, so calls must come in order of frame, as LV2 expects of a
// sequence.
void Lv2Instance::add_midi(std::int64_t frame, std::uint8_t status, std::uint8_t data1,
                           std::uint8_t data2) {
    // The message bytes follow the event header directly, the layout the append call copies from.
    struct {
        LV2_Atom_Event event;
        std::uint8_t message[3];
    } e = {};
    e.event.time.frames = frame;
    e.event.body.type = world_.map(LV2_MIDI__MidiEvent);
    // Program change and channel pressure carry one data byte, so they are 2 bytes long and data2
    // is left out: status 0xC5 masks to 0xC0 and gives 2, while 0x93 masks to 0x90 and gives 3.
    e.event.body.size = (status & 0xf0) == 0xc0 || (status & 0xf0) == 0xd0 ? 2 : 3;
    e.message[0] = status;
    e.message[1] = data1;
    e.message[2] = data2;
    auto* seq = reinterpret_cast<LV2_Atom_Sequence*>(sequence_.data());
    // Returns null when the event does not fit, so a full buffer is reported instead of an event
    // silently lost.
    if (lv2_atom_sequence_append_event(seq, static_cast<std::uint32_t>(sequence_.size()),
                                       &e.event) == nullptr)
        throw std::runtime_error("the test's sequence buffer is full");
}

void Lv2Instance::activate() {
    lilv_instance_activate(instance_);
    active_ = true;
}

void Lv2Instance::deactivate() {
    lilv_instance_deactivate(instance_);
    active_ = false;
}

void Lv2Instance::run(std::uint32_t frames) {
    if (frames > Max_Frames)
        throw std::runtime_error("more frames than the test's buffers hold");
    // Events stay in the sequence afterwards; without clear_events the next run delivers them
    // again.
    lilv_instance_run(instance_, frames);
}

// lilv calls this for the port values while saving. Ports other than control inputs answer null
// with size 0, so outputs do not enter the state.
const void* Lv2Instance::port_value(const char* symbol, void* self, std::uint32_t* size,
                                    std::uint32_t* type) {
    auto* instance = static_cast<Lv2Instance*>(self);
    const auto found = instance->by_symbol_.find(symbol);
    Port* port = found != instance->by_symbol_.end() ? &instance->ports_[found->second] : nullptr;
    if (port == nullptr || !port->control || !port->input) {
        *size = 0;
        return nullptr;
    }
    *size = sizeof(float);
    *type = instance->world_.map(LV2_ATOM__Float);
    // Points at the live value, which stays put while lilv takes it.
    return &port->value;
}

void Lv2Instance::set_port_value(const char* symbol, void* self, const void* value,
                                 std::uint32_t size, std::uint32_t type) {
    // Called from lilv's C code: a fault is noted and thrown once lilv has returned.
    auto* instance = static_cast<Lv2Instance*>(self);
    // Searched directly and not through index, which throws: an exception must not pass through
    // lilv's C frames.
    const auto found = instance->by_symbol_.find(symbol);
    if (found == instance->by_symbol_.end()) {
        instance->state_error_ = std::string("a value for no port: ") + symbol;
        return;
    }
    Port& p = instance->ports_[found->second];
    Lv2World& w = instance->world_;
    // Accepts float, double and 32-bit integer, each only with its exact size so that no read goes
    // past the value, and stores them as float: an integer 3 becomes 3.0. Anything else sets the
    // error, and the port keeps its value.
    if (!p.control || !p.input)
        instance->state_error_ = std::string("a value for the port ") + symbol;
    else if (type == w.map(LV2_ATOM__Float) && size == sizeof(float))
        std::memcpy(&p.value, value, sizeof(float));
    else if (type == w.map(LV2_ATOM__Double) && size == sizeof(double))
        p.value = static_cast<float>(*static_cast<const double*>(value));
    else if (type == w.map(LV2_ATOM__Int) && size == sizeof(std::int32_t))
        p.value = static_cast<float>(*static_cast<const std::int32_t*>(value));
    else
        instance->state_error_ = std::string("a value of another type for ") + symbol;
}

std::string Lv2Instance::save_state() {
    // Control values come through port_value, and the plug-in's own state, if it has any, through
    // the instance.
    LilvState* state = lilv_state_new_from_instance(
        plugin_, instance_, world_.map_feature(), nullptr, nullptr, nullptr, nullptr, &port_value,
        this, LV2_STATE_IS_POD | LV2_STATE_IS_PORTABLE, features_.data());
    if (state == nullptr)
        throw std::runtime_error("no state from the instance");
    char* text = lilv_state_to_string(world_.world(), world_.map_feature(), world_.unmap_feature(),
                                      state, "urn:morvane:test-state", nullptr);
    // The text is copied before it is freed, as lilv allocated it and its memory goes back through
    // lilv_free.
    std::string turtle = text != nullptr ? text : "";
    lilv_free(text);
    lilv_state_free(state);
    return turtle;
}

void Lv2Instance::restore_state(const std::string& turtle) {
    LilvState* state =
        lilv_state_new_from_string(world_.world(), world_.map_feature(), turtle.c_str());
    if (state == nullptr)
        throw std::runtime_error("the saved state does not read back");
    // Cleared first, so a fault from an earlier restore is not thrown again for this one.
    state_error_.clear();
    lilv_state_restore(state, instance_, &set_port_value, this, 0, features_.data());
    // Freed before the check below, so that throwing does not leak the state.
    lilv_state_free(state);
    if (!state_error_.empty())
        throw std::runtime_error(state_error_);
}

void Lv2Instance::apply_preset(const std::string& preset_uri) {
    Node preset(lilv_new_uri(world_.world(), preset_uri.c_str()));
    // Brings in the preset's own file; a state can be made from the world only once its data has
    // been loaded.
    lilv_world_load_resource(world_.world(), preset);
    LilvState* state = lilv_state_new_from_world(world_.world(), world_.map_feature(), preset);
    if (state == nullptr)
        throw std::runtime_error("no preset " + preset_uri);
    state_error_.clear();
    // The same path as restoring a saved state, so a preset value for an unknown port or of an
    // unsupported type is caught in the same way.
    lilv_state_restore(state, instance_, &set_port_value, this, 0, features_.data());
    lilv_state_free(state);
    if (!state_error_.empty())
        throw std::runtime_error(state_error_);
}

} // namespace lv2_test
