#pragma once

// A small LV2 host on the system's lilv, for the tests that load the built
// bundle as hosts do: instances with the features JUCE's wrapper requires,
// their ports connected to buffers of their own, factory presets restored as
// LV2 presets, and each run's input events (MIDI, the host's time:Position,
// or raw bytes for malformed input) forged into the control port's sequence.
// What the plug-in writes to its notify port is kept for the test to read.

#include <lilv/lilv.h>
#include <lv2/atom/atom.h>
#include <lv2/atom/forge.h>
#include <lv2/atom/util.h>
#include <lv2/buf-size/buf-size.h>
#include <lv2/core/lv2.h>
#include <lv2/midi/midi.h>
#include <lv2/options/options.h>
#include <lv2/parameters/parameters.h>
#include <lv2/patch/patch.h>
#include <lv2/time/time.h>
#include <lv2/urid/urid.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace vornlv2host {

// The host's URID map, safe to use from several threads.
class Urids
{
public:
    LV2_URID map (const char* uri)
    {
        const std::lock_guard<std::mutex> guard (lock);
        const auto found = ids.find (uri);
        if (found != ids.end())
            return found->second;
        names.emplace_back (uri);
        return ids[uri] = (LV2_URID) names.size();
    }
    const char* unmap (LV2_URID id)
    {
        const std::lock_guard<std::mutex> guard (lock);
        return id >= 1 && id <= names.size() ? names[id - 1].c_str() : nullptr;
    }

    LV2_URID_Map mapFeature { this, [] (LV2_URID_Map_Handle h, const char* uri) { return static_cast<Urids*> (h)->map (uri); } };
    LV2_URID_Unmap unmapFeature { this, [] (LV2_URID_Unmap_Handle h, LV2_URID id) { return static_cast<Urids*> (h)->unmap (id); } };

private:
    std::mutex lock;
    std::map<std::string, LV2_URID> ids;
    std::vector<std::string> names;
};

// The lilv world with the system's LV2 vocabularies (the core classes) and
// one bundle.
struct World
{
    World (const std::string& bundlePath, const std::string& pluginUri) : uri (pluginUri)
    {
        ::setenv ("LV2_PATH", "/usr/lib/lv2", 1);
        // Without a display the plug-in's framework tries ":0", where another
        // test's virtual display may come and go: a display that went away
        // ends the process. A display that never exists keeps it headless.
        if (const char* d = std::getenv ("DISPLAY"); d == nullptr || *d == 0)
            ::setenv ("DISPLAY", ":65432", 1);
        world = lilv_world_new();
        lilv_world_load_all (world);
        auto* bundle = lilv_new_file_uri (world, nullptr, (bundlePath + "/").c_str());
        lilv_world_load_bundle (world, bundle);
        lilv_node_free (bundle);
        auto* node = lilv_new_uri (world, uri.c_str());
        plugin = lilv_plugins_get_by_uri (lilv_world_get_all_plugins (world), node);
        lilv_node_free (node);
    }
    ~World() { lilv_world_free (world); }
    World (const World&) = delete;
    World& operator= (const World&) = delete;

    LilvWorld* world = nullptr;
    const LilvPlugin* plugin = nullptr; // null: the bundle holds no such plug-in
    std::string uri;
    Urids urids;
};

// A time:Position as a host sends it: only the fields it sets.
struct Position
{
    std::optional<std::int64_t> frame, bar;
    std::optional<float> speed, barBeat, beatsPerBar, bpm;
    std::optional<double> beat;
    std::optional<std::int32_t> beatUnit;
};

// Ardour's report of a place: frame, speed, bar (from 0), the beat within it,
// the meter and the tempo, no running beat.
inline Position ardourPosition (double quarterNotes, double bpm, double rate, bool playing)
{
    Position p;
    p.frame = (std::int64_t) std::llround (quarterNotes * 60.0 * rate / bpm);
    p.speed = playing ? 1.0f : 0.0f;
    p.bar = (std::int64_t) std::floor (quarterNotes / 4.0);
    p.barBeat = (float) (quarterNotes - 4.0 * (double) *p.bar);
    p.beatUnit = 4;
    p.beatsPerBar = 4.0f;
    p.bpm = (float) bpm;
    return p;
}

class Instance
{
public:
    static constexpr size_t kAtomBytes = 16384;

    Instance (World& w, double sampleRate, int maximumBlock) : world (w), rate ((float) sampleRate), maxBlock (maximumBlock)
    {
        auto& u = world.urids;
        const auto atomInt = u.map (LV2_ATOM__Int), atomFloat = u.map (LV2_ATOM__Float);
        options[0] = { LV2_OPTIONS_INSTANCE, 0, u.map (LV2_PARAMETERS__sampleRate), sizeof (float), atomFloat, &rate };
        options[1] = { LV2_OPTIONS_INSTANCE, 0, u.map (LV2_BUF_SIZE__maxBlockLength), sizeof (int32_t), atomInt, &maxBlock };
        options[2] = { LV2_OPTIONS_INSTANCE, 0, u.map (LV2_BUF_SIZE__nominalBlockLength), sizeof (int32_t), atomInt, &maxBlock };
        options[3] = { LV2_OPTIONS_INSTANCE, 0, u.map (LV2_BUF_SIZE__sequenceSize), sizeof (int32_t), atomInt, &sequenceSize };
        options[4] = { LV2_OPTIONS_INSTANCE, 0, 0, 0, 0, nullptr };
        mapFeature = { LV2_URID__map, &u.mapFeature };
        unmapFeature = { LV2_URID__unmap, &u.unmapFeature };
        optionsFeature = { LV2_OPTIONS__options, options };
        boundedFeature = { LV2_BUF_SIZE__boundedBlockLength, nullptr };
        lv2_atom_forge_init (&forge, &u.mapFeature);

        if (world.plugin == nullptr)
            return;
        instance = lilv_plugin_instantiate (world.plugin, sampleRate, features());
        if (instance != nullptr)
            connectPorts();
    }

    ~Instance()
    {
        if (instance == nullptr)
            return;
        if (active)
            lilv_instance_deactivate (instance);
        lilv_instance_free (instance);
    }

    Instance (const Instance&) = delete;
    Instance& operator= (const Instance&) = delete;

    bool created() const { return instance != nullptr; }
    LilvInstance* lilv() const { return instance; }

    // The features the instance was made with (the URID map and unmap, the
    // options, the bounded block length), null-terminated: an editor of the
    // instance gets them too.
    const LV2_Feature* const* features()
    {
        list[0] = &mapFeature;
        list[1] = &unmapFeature;
        list[2] = &optionsFeature;
        list[3] = &boundedFeature;
        list[4] = nullptr;
        return list;
    }

    // The plug-in's own handle, as a host hands it to the plug-in's editor
    // through the instance-access feature.
    LV2_Handle handle() const { return instance != nullptr ? lilv_instance_get_handle (instance) : nullptr; }

    // Factory row `row`, restored as hosts restore an LV2 preset.
    bool restorePreset (int row)
    {
        auto* preset = lilv_new_uri (world.world, (world.uri + ":preset" + std::to_string (row + 1)).c_str());
        lilv_world_load_resource (world.world, preset);
        auto* state = lilv_state_new_from_world (world.world, &world.urids.mapFeature, preset);
        lilv_node_free (preset);
        if (state == nullptr)
            return false;
        lilv_state_restore (state, instance, nullptr, nullptr, 0, features());
        lilv_state_free (state);
        return true;
    }

    void activate()
    {
        lilv_instance_activate (instance);
        active = true;
    }
    void deactivate()
    {
        lilv_instance_deactivate (instance);
        active = false;
    }

    // The lv2:enabled port: 0 makes the plug-in bypassed.
    void setEnabled (bool on)
    {
        if (enabledPort >= 0)
            controls[(size_t) enabledPort] = on ? 1.0f : 0.0f;
    }

    // Events for the next run, at their frame of it.
    void midi (int frame, std::uint8_t status, std::uint8_t data1, std::uint8_t data2)
    {
        Event e;
        e.frame = frame;
        e.midi = { status, data1, data2 };
        pending.push_back (e);
    }
    void position (int frame, const Position& p)
    {
        Event e;
        e.frame = frame;
        e.position = p;
        pending.push_back (e);
    }
    // A patch:Set of parameter `id` (its plain value), as a host's generic
    // control or automation sends it.
    void parameter (int frame, const std::string& id, float value)
    {
        Event e;
        e.frame = frame;
        e.parameter = id;
        e.value = value;
        pending.push_back (e);
    }

    // The next run's control input is these bytes as they stand, however
    // malformed (a sequence whose sizes run past its end, say), in a buffer
    // of their size alone: a read past them is a read past the buffer.
    void rawInput (const void* bytes, size_t size)
    {
        raw.assign ((const std::uint8_t*) bytes, (const std::uint8_t*) bytes + size);
        rawPending = true;
    }

    // One run of n samples (at most the maximum block); the input events are
    // used up, the outputs hold what it played.
    void run (int n)
    {
        writeInput();
        for (auto& port : atomPorts)
            if (! port.input)
            {
                auto* seq = reinterpret_cast<LV2_Atom_Sequence*> (port.buffer.data());
                seq->atom.type = world.urids.map (LV2_ATOM__Chunk);
                seq->atom.size = (uint32_t) (kAtomBytes - sizeof (LV2_Atom));
            }
        const bool rawRun = rawPending;
        rawPending = false;
        if (rawRun)
            lilv_instance_connect_port (instance, (uint32_t) inputPort, raw.data());
        lilv_instance_run (instance, (uint32_t) n);
        if (rawRun)
            lilv_instance_connect_port (instance, (uint32_t) inputPort, inputBuffer);
        readNotify();
        for (size_t c = 0; c < audioOuts.size(); ++c)
            lastOut[c].assign (audioOuts[c]->begin(), audioOuts[c]->begin() + n);
    }

    // The last run's output channel c.
    const std::vector<float>& out (size_t c) const { return lastOut[c]; }
    size_t outputs() const { return lastOut.size(); }

    // The side-chain inputs' samples for the next runs.
    std::vector<float>& sideChain (size_t c) { return *audioIns[c]; }

    // The URIs of the objects the plug-in wrote to its notify port in the last run.
    const std::vector<std::string>& notified() const { return notes; }

private:
    struct Event
    {
        int frame = 0;
        std::vector<std::uint8_t> midi;
        std::optional<Position> position;
        std::string parameter;
        float value = 0.0f;
    };
    struct AtomPort
    {
        bool input = false;
        std::vector<uint64_t> buffer = std::vector<uint64_t> (kAtomBytes / sizeof (uint64_t));
    };

    void forgePosition (const Position& p)
    {
        auto& u = world.urids;
        LV2_Atom_Forge_Frame frame;
        lv2_atom_forge_object (&forge, &frame, 0, u.map (LV2_TIME__Position));
        const auto key = [&] (const char* uri) { lv2_atom_forge_key (&forge, u.map (uri)); };
        if (p.frame)
            key (LV2_TIME__frame), lv2_atom_forge_long (&forge, *p.frame);
        if (p.speed)
            key (LV2_TIME__speed), lv2_atom_forge_float (&forge, *p.speed);
        if (p.bar)
            key (LV2_TIME__bar), lv2_atom_forge_long (&forge, *p.bar);
        if (p.barBeat)
            key (LV2_TIME__barBeat), lv2_atom_forge_float (&forge, *p.barBeat);
        if (p.beat)
            key (LV2_TIME__beat), lv2_atom_forge_double (&forge, *p.beat);
        if (p.beatUnit)
            key (LV2_TIME__beatUnit), lv2_atom_forge_int (&forge, *p.beatUnit);
        if (p.beatsPerBar)
            key (LV2_TIME__beatsPerBar), lv2_atom_forge_float (&forge, *p.beatsPerBar);
        if (p.bpm)
            key (LV2_TIME__beatsPerMinute), lv2_atom_forge_float (&forge, *p.bpm);
        lv2_atom_forge_pop (&forge, &frame);
    }

    void forgeSet (const std::string& id, float value)
    {
        auto& u = world.urids;
        LV2_Atom_Forge_Frame frame;
        lv2_atom_forge_object (&forge, &frame, 0, u.map (LV2_PATCH__Set));
        lv2_atom_forge_key (&forge, u.map (LV2_PATCH__property));
        lv2_atom_forge_urid (&forge, u.map ((world.uri + ":" + id).c_str()));
        lv2_atom_forge_key (&forge, u.map (LV2_PATCH__value));
        lv2_atom_forge_float (&forge, value);
        lv2_atom_forge_pop (&forge, &frame);
    }

    void writeInput()
    {
        for (auto& port : atomPorts)
        {
            if (! port.input)
                continue;
            if (rawPending)
                continue;
            lv2_atom_forge_set_buffer (&forge, reinterpret_cast<uint8_t*> (port.buffer.data()), kAtomBytes);
            LV2_Atom_Forge_Frame frame;
            lv2_atom_forge_sequence_head (&forge, &frame, 0);
            for (const auto& e : pending)
            {
                lv2_atom_forge_frame_time (&forge, e.frame);
                if (e.position)
                    forgePosition (*e.position);
                else if (! e.parameter.empty())
                    forgeSet (e.parameter, e.value);
                else
                {
                    lv2_atom_forge_atom (&forge, (uint32_t) e.midi.size(), world.urids.map (LV2_MIDI__MidiEvent));
                    lv2_atom_forge_write (&forge, e.midi.data(), (uint32_t) e.midi.size());
                }
            }
            lv2_atom_forge_pop (&forge, &frame);
        }
        pending.clear();
    }

    void readNotify()
    {
        notes.clear();
        for (auto& port : atomPorts)
        {
            if (port.input)
                continue;
            const auto* seq = reinterpret_cast<const LV2_Atom_Sequence*> (port.buffer.data());
            if (seq->atom.type != world.urids.map (LV2_ATOM__Sequence))
                continue;
            LV2_ATOM_SEQUENCE_FOREACH (seq, ev)
            {
                if (ev->body.type != world.urids.map (LV2_ATOM__Object))
                    continue;
                const auto* object = reinterpret_cast<const LV2_Atom_Object*> (&ev->body);
                if (const char* type = world.urids.unmap (object->body.otype))
                    notes.emplace_back (type);
            }
        }
    }

    void connectPorts()
    {
        auto* w = world.world;
        auto* audioClass = lilv_new_uri (w, LV2_CORE__AudioPort);
        auto* controlClass = lilv_new_uri (w, LV2_CORE__ControlPort);
        auto* atomClass = lilv_new_uri (w, LV2_ATOM__AtomPort);
        auto* inputClass = lilv_new_uri (w, LV2_CORE__InputPort);
        auto* enabledDesignation = lilv_new_uri (w, LV2_CORE__enabled);
        auto* designation = lilv_new_uri (w, LV2_CORE__designation);

        const auto count = lilv_plugin_get_num_ports (world.plugin);
        std::vector<float> minimum (count), maximum (count), defaults (count);
        lilv_plugin_get_port_ranges_float (world.plugin, minimum.data(), maximum.data(), defaults.data());
        controls.assign (count, 0.0f);
        // Buffers are connected by address: no vector may move them.
        audio.reserve (count);
        atomPorts.reserve (count);

        for (uint32_t i = 0; i < count; ++i)
        {
            const auto* port = lilv_plugin_get_port_by_index (world.plugin, i);
            const bool input = lilv_port_is_a (world.plugin, port, inputClass);
            void* buffer = nullptr;
            if (lilv_port_is_a (world.plugin, port, audioClass))
            {
                audio.emplace_back ((size_t) maxBlock, 0.0f);
                buffer = audio.back().data();
                (input ? audioIns : audioOuts).push_back (&audio.back());
            }
            else if (lilv_port_is_a (world.plugin, port, controlClass))
            {
                controls[i] = std::isnan (defaults[i]) ? 0.0f : defaults[i];
                buffer = &controls[i];
                if (auto* d = lilv_port_get (world.plugin, port, designation))
                {
                    if (lilv_node_equals (d, enabledDesignation))
                        enabledPort = (int) i;
                    lilv_node_free (d);
                }
            }
            else if (lilv_port_is_a (world.plugin, port, atomClass))
            {
                atomPorts.push_back ({ input });
                buffer = atomPorts.back().buffer.data();
                if (input)
                    inputPort = (int) i, inputBuffer = buffer;
            }
            lilv_instance_connect_port (instance, i, buffer);
        }
        lastOut.resize (audioOuts.size());

        for (auto* node : { audioClass, controlClass, atomClass, inputClass, enabledDesignation, designation })
            lilv_node_free (node);
    }

    World& world;
    LilvInstance* instance = nullptr;
    bool active = false;
    float rate;
    int32_t maxBlock, sequenceSize = (int32_t) kAtomBytes;
    LV2_Options_Option options[5] {};
    LV2_Feature mapFeature {}, unmapFeature {}, optionsFeature {}, boundedFeature {};
    const LV2_Feature* list[5] {};
    LV2_Atom_Forge forge {};
    std::vector<float> controls;
    int enabledPort = -1;
    std::vector<std::vector<float>> audio;
    std::vector<std::vector<float>*> audioIns, audioOuts;
    std::vector<std::vector<float>> lastOut;
    std::vector<AtomPort> atomPorts;
    std::vector<Event> pending;
    std::vector<std::uint8_t> raw;
    bool rawPending = false;
    int inputPort = -1;
    void* inputBuffer = nullptr;
    std::vector<std::string> notes;
};

} // namespace vornlv2host
