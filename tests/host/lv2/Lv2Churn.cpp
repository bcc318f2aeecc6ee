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
//                  [--editor] [--bundle FOLDER] [--uri URI]
//
// --keep holds one more instance for the whole run, so that the plug-in's
// message thread stays up between iterations instead of ending with the last
// instance. --editor opens the editor of one more instance on the main
// thread (an X display is needed), which from then on turns the plug-in's
// message loop through the UI's idle calls instead of the plug-in's own
// thread: in even iterations the main thread idles the editor while the
// host's threads work, in odd ones it only waits for them (a free that waited
// for the loop to turn would then hang the process). The bundle is the
// build's own unless --bundle names another (and --uri its plug-in). Exit
// status 0 when every instance played finite, audible audio.

#include "Lv2ChurnInstance.h"
#include "Lv2Editor.h"
#include "gui/XAtoms.h"

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <memory>
#include <thread>
#include <vector>

int main (int argc, char** argv)
{
    // --editor is this churn's own; the rest are the churns' common arguments.
    bool withEditor = false;
    std::vector<char*> args;
    for (int i = 0; i < argc; ++i)
        if (i > 0 && std::strcmp (argv[i], "--editor") == 0)
            withEditor = true;
        else
            args.push_back (argv[i]);

    vornchurn::Options options;
    options.bundle = VORN_LV2_BUNDLE;
    options.uri = VORN_LV2_URI;
    if (! vornchurn::parse ((int) args.size(), args.data(), options))
        return 2;

    // Before the plug-in's first instance connects to the display.
    if (withEditor && ! vorngui::internWindowManagerAtoms())
    {
        std::fprintf (stderr, "--editor needs an X display\n");
        return 2;
    }

    // The system's LV2 vocabularies (the core classes) and our bundle only.
    vornlv2host::World world (options.bundle, options.uri);
    if (world.plugin == nullptr)
    {
        std::fprintf (stderr, "%s not found in %s\n", options.uri.c_str(), options.bundle.c_str());
        return 2;
    }

    const auto make = [&world] (int iteration, int k) {
        return std::make_unique<vornlv2host::ChurnInstance> (world, vornchurn::programFor (iteration, k));
    };
    if (! withEditor)
        return vornchurn::run (options, make);

    vornlv2host::ChurnInstance shown (world, 0);
    vornlv2host::Editor editor (options.bundle, options.uri, shown.handle(), world.urids.mapFeature);
    if (! editor.open())
    {
        std::fprintf (stderr, "no editor: %s\n", editor.error().c_str());
        return 2;
    }
    editor.idleFor (std::chrono::milliseconds (300));

    return vornchurn::run (options, make, [&editor] (int iteration) {
        const bool idling = iteration % 2 == 0;
        return [&editor, idling] (const std::atomic<bool>& finished) {
            while (idling && ! finished.load())
            {
                editor.idle();
                std::this_thread::sleep_for (std::chrono::milliseconds (2));
            }
        };
    });
}
