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

#include "Lv2Host.h"

#include <cstdio>
#include <memory>

int main (int argc, char** argv)
{
    vornchurn::Options options;
    options.bundle = VORN_LV2_BUNDLE;
    options.uri = VORN_LV2_URI;
    if (! vornchurn::parse (argc, argv, options))
        return 2;

    vornlv2host::Host host (options.bundle, options.uri);
    if (host.plugin == nullptr)
        return 2;

    return vornchurn::run (options, [&host] (int iteration, int k) {
        return std::make_unique<vornlv2host::Instance> (host, vornchurn::programFor (iteration, k));
    });
}
