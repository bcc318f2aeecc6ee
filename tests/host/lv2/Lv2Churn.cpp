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
#include "lv2/Lv2Host.h"

#include <cstdio>
#include <memory>
#include <string>

namespace {

constexpr double kRate = 48000.0;
constexpr int kBlock = 512;

// One instance of the churn: a factory preset restored as hosts restore LV2
// presets (the plug-in applies it as the host's program change), then active.
class Instance
{
public:
    Instance (vornlv2host::World& world, int presetRow) : plugin (world, kRate, kBlock)
    {
        if (! plugin.created())
            return;
        plugin.restorePreset (presetRow);
        plugin.activate();
    }

    bool created() const { return plugin.created(); }

    // One block, with a note that starts at `noteOn` blocks and ends at `noteOff`.
    void run (int block, int noteOn, int noteOff)
    {
        if (block == noteOn)
            plugin.midi (0, 0x90, 45, 110);
        if (block == noteOff)
            plugin.midi (0, 0x80, 45, 0);
        plugin.run (kBlock);
        for (size_t c = 0; c < plugin.outputs(); ++c)
            heard.take (plugin.out (c));
    }

    vornchurn::Heard heard;

private:
    vornlv2host::Instance plugin;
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
    vornlv2host::World world (options.bundle, options.uri);
    if (world.plugin == nullptr)
    {
        std::fprintf (stderr, "%s not found in %s\n", options.uri.c_str(), options.bundle.c_str());
        return 2;
    }

    return vornchurn::run (options, [&world] (int iteration, int k) {
        return std::make_unique<Instance> (world, vornchurn::programFor (iteration, k));
    });
}
