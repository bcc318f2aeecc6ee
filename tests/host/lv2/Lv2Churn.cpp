// A host that creates many instances of the LV2 at once, plays them briefly
// and frees them, over and over, as a host does that opens and closes
// projects or builds instances to probe them. Instances are created (with a
// factory preset restored) on one thread of the host's, played on another and
// freed on a third, while the plug-in's own message thread runs their timers
// and async callbacks. A freed instance whose callback still runs crashes the
// process or hangs it; the test script runs several of these side by side
// under a timeout.
//
//   vorn_lv2_churn [--iterations N] [--instances K] [--blocks B] [--keep]
//                  [--bundle FOLDER] [--uri URI]
//
// --keep holds one more instance for the whole run, so that the plug-in's
// message thread stays up between iterations instead of ending with the last
// instance. The bundle is the build's own unless --bundle names another (and
// --uri its plug-in). Exit status 0 when every instance played finite,
// audible audio.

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
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace {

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

struct Host
{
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

    bool created() const { return instance != nullptr; }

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

} // namespace

int main (int argc, char** argv)
{
    vornchurn::Options options;
    options.bundle = VORN_LV2_BUNDLE;
    options.uri = VORN_LV2_URI;
    if (! vornchurn::parse (argc, argv, options))
        return 2;

    // The system's LV2 vocabularies (the core classes) and our bundle only.
    ::setenv ("LV2_PATH", "/usr/lib/lv2", 1);
    Host host;
    host.uri = options.uri;
    host.world = lilv_world_new();
    lilv_world_load_all (host.world);
    auto* bundle = lilv_new_file_uri (host.world, nullptr, (options.bundle + "/").c_str());
    lilv_world_load_bundle (host.world, bundle);
    lilv_node_free (bundle);
    auto* uri = lilv_new_uri (host.world, host.uri.c_str());
    host.plugin = lilv_plugins_get_by_uri (lilv_world_get_all_plugins (host.world), uri);
    lilv_node_free (uri);
    if (host.plugin == nullptr)
    {
        std::fprintf (stderr, "%s not found in %s\n", options.uri.c_str(), options.bundle.c_str());
        return 2;
    }

    const int status = vornchurn::run (options, [&host] (int iteration, int k) {
        return std::make_unique<Instance> (host, vornchurn::programFor (iteration, k));
    });
    lilv_world_free (host.world);
    return status;
}
