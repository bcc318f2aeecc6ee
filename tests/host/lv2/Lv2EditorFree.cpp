// A host whose GUI thread has the editor of one instance open, and so turns
// the plug-in's message loop through the UI's idle calls, frees other
// instances on a worker thread: first while the GUI thread waits for that
// worker (as a host does that closes a session or removes tracks in the
// background and joins the job), then while the GUI thread goes on idling.
// The instances freed were created on a worker, played, and given time for
// their timers to come round and a program change to be passed on.
//
//   vorn_lv2_editor_free [--frees N] [--limit MS] [--bundle FOLDER] [--uri URI]
//
// Frees one instance, then N (default 3) one after another, in each of the
// two ways, and prints how long each free took. Exit status 0 when every
// free came back within MS milliseconds (default 100) while the GUI thread
// waited, and within MS plus the longest idle call while it idled (a free
// then waits at most for the idle call in progress); 3 when one took longer,
// 2 when the host could not be set up (no display, no bundle), 1 when an
// instance was not created.

#include "Lv2ChurnInstance.h"
#include "Lv2Editor.h"
#include "gui/XAtoms.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace {

using Ms = std::chrono::duration<double, std::milli>;
using vornlv2host::Editor;
using vornlv2host::World;
using Instance = vornlv2host::ChurnInstance;

struct Options
{
    int frees = 3;
    double limitMs = 100.0;
    std::string bundle = VORN_LV2_BUNDLE, uri = VORN_LV2_URI;
};

bool parse (int argc, char** argv, Options& options)
{
    for (int i = 1; i < argc; ++i)
    {
        const std::string arg = argv[i];
        const auto next = [&] { return i + 1 < argc ? std::string (argv[++i]) : std::string(); };
        if (arg == "--frees")
            options.frees = std::max (1, std::atoi (next().c_str()));
        else if (arg == "--limit")
            options.limitMs = std::atof (next().c_str());
        else if (arg == "--bundle")
            options.bundle = next();
        else if (arg == "--uri")
            options.uri = next();
        else
        {
            std::fprintf (stderr, "unknown argument %s\n", arg.c_str());
            return false;
        }
    }
    return true;
}

// Runs `job` on a worker; the GUI thread meanwhile idles the editor or,
// with `idling` false, only waits. Returns the longest idle call.
template <typename Job>
Ms onWorker (Editor& editor, bool idling, Job job)
{
    std::atomic<bool> done { false };
    std::thread worker ([&] {
        job();
        done.store (true);
    });
    Ms longest { 0.0 };
    while (idling && ! done.load())
    {
        longest = std::max (longest, editor.idle());
        std::this_thread::sleep_for (std::chrono::milliseconds (2));
    }
    worker.join();
    return longest;
}

// Creates `count` instances on a worker and plays them there while the GUI
// thread idles, then idles long enough for their timers to come round.
std::vector<std::unique_ptr<Instance>> makeLiveInstances (World& world, Editor& editor, int count)
{
    std::vector<std::unique_ptr<Instance>> instances;
    onWorker (editor, true, [&] {
        for (int k = 0; k < count; ++k)
        {
            instances.push_back (std::make_unique<Instance> (world, vornchurn::programFor (0, k)));
            if (instances.back()->created())
                for (int b = 0; b < 10; ++b)
                    instances.back()->run (b, 0, 5);
        }
    });
    editor.idleFor (std::chrono::milliseconds (300));
    return instances;
}

// Frees them one by one on a worker; returns each free's time and the
// longest idle call meanwhile.
std::vector<Ms> freeOnWorker (Editor& editor, std::vector<std::unique_ptr<Instance>>& instances, bool idling,
                              Ms& longestIdle)
{
    std::vector<Ms> times;
    longestIdle = onWorker (editor, idling, [&] {
        for (auto& instance : instances)
        {
            const auto start = std::chrono::steady_clock::now();
            instance.reset();
            times.push_back (std::chrono::steady_clock::now() - start);
        }
    });
    instances.clear();
    return times;
}

} // namespace

int main (int argc, char** argv)
{
    Options options;
    if (! parse (argc, argv, options))
        return 2;

    // Before the plug-in's first instance connects to the display.
    if (! vorngui::internWindowManagerAtoms())
    {
        std::fprintf (stderr, "no X display: run under xvfb-run\n");
        return 2;
    }
    World world (options.bundle, options.uri);
    if (world.plugin == nullptr)
    {
        std::fprintf (stderr, "%s not found in %s\n", options.uri.c_str(), options.bundle.c_str());
        return 2;
    }
    Instance shown (world, 0);
    if (! shown.created())
    {
        std::fprintf (stderr, "the instance for the editor was not created\n");
        return 2;
    }
    Editor editor (options.bundle, options.uri, shown.handle(), world.urids.mapFeature);
    if (! editor.open())
    {
        std::fprintf (stderr, "no editor: %s\n", editor.error().c_str());
        return 2;
    }
    editor.idleFor (std::chrono::milliseconds (500));

    int failures = 0, created = 0, wanted = 0;
    for (const bool idling : { false, true })
        for (const int count : { 1, options.frees })
        {
            auto instances = makeLiveInstances (world, editor, count);
            wanted += count;
            for (const auto& instance : instances)
                created += instance->created() ? 1 : 0;

            Ms longestIdle { 0.0 };
            const auto times = freeOnWorker (editor, instances, idling, longestIdle);
            Ms total { 0.0 }, longest { 0.0 };
            for (const auto& t : times)
            {
                total += t;
                longest = std::max (longest, t);
            }
            const double allowed = options.limitMs + (idling ? longestIdle.count() : 0.0);
            const bool ok = longest.count() <= allowed;
            failures += ok ? 0 : 1;
            std::printf ("%s: %d freed in %.1f ms, the longest %.1f ms (allowed %.1f ms%s)%s\n",
                         idling ? "while the UI's thread idles" : "while the UI's thread waits", count, total.count(),
                         longest.count(), allowed, idling ? ", with the longest idle call" : "",
                         ok ? "" : ": TOO SLOW");
            editor.idleFor (std::chrono::milliseconds (100));
        }

    if (created != wanted)
    {
        std::printf ("%d of %d instances created\n", created, wanted);
        return 1;
    }
    return failures == 0 ? 0 : 3;
}
