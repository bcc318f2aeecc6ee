#pragma once

// A small LV2 host on the system's lilv, shared by the LV2's host programs:
// the URID map every instance is given, the world with the build's bundle
// loaded, and one instance with its buffers, started from a factory preset
// as hosts restore LV2 presets and played a block at a time.

#include "Churn.h"

#include <lilv/lilv.h>
#include <lv2/atom/atom.h>
#include <lv2/atom/util.h>
#include <lv2/buf-size/buf-size.h>
#include <lv2/core/lv2.h>
#include <lv2/midi/midi.h>
#include <lv2/options/options.h>
#include <lv2/parameters/parameters.h>
#include <lv2/urid/urid.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <mutex>
#include <string>
#include <vector>

namespace vornlv2host {

constexpr double kRate = 48000.0;
constexpr int kBlock = 512;
constexpr size_t kAtomBytes = 8192;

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

class Host
{
public:
    // The system's LV2 vocabularies (the core classes) and the bundle's
    // plug-in `uri`; plugin is null (and a message printed) when it is not there.
    Host (const std::string& bundle, const std::string& pluginUri) : uri (pluginUri)
    {
        ::setenv ("LV2_PATH", "/usr/lib/lv2", 1);
        world = lilv_world_new();
        lilv_world_load_all (world);
        auto* bundleNode = lilv_new_file_uri (world, nullptr, (bundle + "/").c_str());
        lilv_world_load_bundle (world, bundleNode);
        lilv_node_free (bundleNode);
        auto* uriNode = lilv_new_uri (world, uri.c_str());
        plugin = lilv_plugins_get_by_uri (lilv_world_get_all_plugins (world), uriNode);
        lilv_node_free (uriNode);
        if (plugin == nullptr)
            std::fprintf (stderr, "%s not found in %s\n", uri.c_str(), bundle.c_str());
    }

    ~Host() { lilv_world_free (world); }

    Host (const Host&) = delete;
    Host& operator= (const Host&) = delete;

    LilvWorld* world = nullptr;
    const LilvPlugin* plugin = nullptr;
    std::string uri;
    Urids urids;
};

// One instance with its buffers and the features it was given.
class Instance
{
public:
    Instance (Host& h, int presetRow) : host (h)
    {
        auto& u = host.urids;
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
        const LV2_Feature* features[] = { &mapFeature, &unmapFeature, &optionsFeature, &boundedFeature, nullptr };

        instance = lilv_plugin_instantiate (host.plugin, kRate, features);
        if (instance == nullptr)
            return;
        connectPorts();

        // A factory preset, restored as hosts restore LV2 presets: the
        // plug-in applies it as the host's program change.
        auto* preset = lilv_new_uri (host.world, (host.uri + ":preset" + std::to_string (presetRow + 1)).c_str());
        lilv_world_load_resource (host.world, preset);
        if (auto* state = lilv_state_new_from_world (host.world, &u.mapFeature, preset))
        {
            lilv_state_restore (state, instance, nullptr, nullptr, 0, features);
            lilv_state_free (state);
        }
        lilv_node_free (preset);
        lilv_instance_activate (instance);
    }

    ~Instance()
    {
        if (instance == nullptr)
            return;
        lilv_instance_deactivate (instance);
        lilv_instance_free (instance);
    }

    Instance (const Instance&) = delete;
    Instance& operator= (const Instance&) = delete;

    bool created() const { return instance != nullptr; }

    // The plug-in's own handle, as a host hands it to the plug-in's editor
    // through the instance-access feature.
    LV2_Handle handle() const { return instance != nullptr ? lilv_instance_get_handle (instance) : nullptr; }

    // One block, with a note that starts at `noteOn` blocks and ends at `noteOff`.
    void run (int block, int noteOn, int noteOff)
    {
        for (auto& port : atomPorts)
        {
            auto* seq = reinterpret_cast<LV2_Atom_Sequence*> (port.buffer.data());
            if (port.input)
            {
                seq->atom.type = host.urids.map (LV2_ATOM__Sequence);
                seq->atom.size = sizeof (LV2_Atom_Sequence_Body);
                seq->body.unit = 0;
                seq->body.pad = 0;
                if (block == noteOn || block == noteOff)
                {
                    struct
                    {
                        LV2_Atom_Event event;
                        uint8_t bytes[3];
                    } note {};
                    note.event.time.frames = 0;
                    note.event.body.type = host.urids.map (LV2_MIDI__MidiEvent);
                    note.event.body.size = 3;
                    note.bytes[0] = block == noteOn ? 0x90 : 0x80;
                    note.bytes[1] = 45;
                    note.bytes[2] = block == noteOn ? 110 : 0;
                    lv2_atom_sequence_append_event (seq, (uint32_t) kAtomBytes, &note.event);
                }
            }
            else
            {
                seq->atom.type = host.urids.map (LV2_ATOM__Chunk);
                seq->atom.size = (uint32_t) (kAtomBytes - sizeof (LV2_Atom));
            }
        }

        lilv_instance_run (instance, kBlock);

        for (const auto* out : audioOuts)
            heard.take (*out);
    }

    vornchurn::Heard heard;

private:
    struct AtomPort
    {
        bool input = false;
        std::vector<uint64_t> buffer = std::vector<uint64_t> (kAtomBytes / sizeof (uint64_t));
    };

    void connectPorts()
    {
        auto* audioClass = lilv_new_uri (host.world, LV2_CORE__AudioPort);
        auto* controlClass = lilv_new_uri (host.world, LV2_CORE__ControlPort);
        auto* atomClass = lilv_new_uri (host.world, LV2_ATOM__AtomPort);
        auto* inputClass = lilv_new_uri (host.world, LV2_CORE__InputPort);

        const auto count = lilv_plugin_get_num_ports (host.plugin);
        std::vector<float> minimum (count), maximum (count), defaults (count);
        lilv_plugin_get_port_ranges_float (host.plugin, minimum.data(), maximum.data(), defaults.data());
        controls.assign (count, 0.0f);
        // Buffers are connected by address: no vector may move them.
        audio.reserve (count);
        atomPorts.reserve (count);

        for (uint32_t i = 0; i < count; ++i)
        {
            const auto* port = lilv_plugin_get_port_by_index (host.plugin, i);
            const bool input = lilv_port_is_a (host.plugin, port, inputClass);
            void* buffer = nullptr;
            if (lilv_port_is_a (host.plugin, port, audioClass))
            {
                audio.emplace_back ((size_t) kBlock, 0.0f);
                buffer = audio.back().data();
                if (! input)
                    audioOuts.push_back (&audio.back());
            }
            else if (lilv_port_is_a (host.plugin, port, controlClass))
            {
                controls[i] = std::isnan (defaults[i]) ? 0.0f : defaults[i];
                buffer = &controls[i];
            }
            else if (lilv_port_is_a (host.plugin, port, atomClass))
            {
                atomPorts.push_back ({ input });
                buffer = atomPorts.back().buffer.data();
            }
            lilv_instance_connect_port (instance, i, buffer);
        }

        for (auto* node : { audioClass, controlClass, atomClass, inputClass })
            lilv_node_free (node);
    }

    Host& host;
    LilvInstance* instance = nullptr;
    float rate = (float) kRate;
    int32_t maxBlock = kBlock, sequenceSize = (int32_t) kAtomBytes;
    LV2_Options_Option options[5] {};
    LV2_Feature mapFeature {}, unmapFeature {}, optionsFeature {}, boundedFeature {};
    std::vector<float> controls;
    std::vector<std::vector<float>> audio;
    std::vector<const std::vector<float>*> audioOuts;
    std::vector<AtomPort> atomPorts;
};

} // namespace vornlv2host
