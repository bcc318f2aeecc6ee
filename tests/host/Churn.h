#pragma once

// What the LV2 and the VST3 churn share: their arguments, the factory rows
// their instances start from, and the rounds of creating instances on one
// host thread, playing them on another and freeing them on a third.

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <iterator>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace vornchurn {

struct Options
{
    int iterations = 40, count = 16, blocks = 10;
    bool keep = false; // one more instance lives through the whole run
    std::string bundle, uri;
};

// Reads --iterations, --instances, --blocks, --keep, --bundle and --uri over
// the defaults in `options`; false (and a message) for any other argument.
inline bool parse (int argc, char** argv, Options& options)
{
    for (int i = 1; i < argc; ++i)
    {
        const std::string arg = argv[i];
        const auto next = [&] { return i + 1 < argc ? std::string (argv[++i]) : std::string(); };
        if (arg == "--iterations")
            options.iterations = std::atoi (next().c_str());
        else if (arg == "--instances")
            options.count = std::atoi (next().c_str());
        else if (arg == "--blocks")
            options.blocks = std::atoi (next().c_str());
        else if (arg == "--keep")
            options.keep = true;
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

// What an instance has played: samples that were no finite number, and the
// largest of the rest.
struct Heard
{
    long nonFinite = 0;
    float peak = 0.0f;

    void take (const std::vector<float>& samples)
    {
        for (float x : samples)
        {
            if (! std::isfinite (x))
                ++nonFinite;
            else
                peak = std::max (peak, std::fabs (x));
        }
    }
};

// The factory row of instance k of an iteration: a plain sound or one of two
// that bring patterns (the sequencer then plays them).
inline int programFor (int iteration, int k)
{
    constexpr int kRows[] = { 4, 5, 26 };
    return kRows[(size_t) (iteration + k) % std::size (kRows)];
}

// Runs `job` on a thread of its own while the calling thread waits for it
// through `wait (finished)`, then joins it.
template <typename Job, typename Wait>
void onThread (Job job, Wait& wait)
{
    std::atomic<bool> finished { false };
    std::thread thread ([&] {
        job();
        finished.store (true);
    });
    wait ((const std::atomic<bool>&) finished);
    thread.join();
}

// The churn: `make (iteration, k)` builds instance k of an iteration as a
// std::unique_ptr to an Instance with created(), run (block, noteOnBlock,
// noteOffBlock) and `heard`. The main thread waits for each of the host's
// threads through `waitFor (iteration)`, which gives what it calls with the
// thread's finished flag (a host that turns an editor meanwhile). Returns the
// exit status: 0 when every iteration created all its instances and they
// played finite, audible audio.
template <typename Make, typename WaitFor>
int run (const Options& options, Make make, WaitFor waitFor)
{
    using Instance = typename decltype (make (0, 0))::element_type;
    const auto play = [&options] (Instance& instance, int block) {
        if (instance.created())
            instance.run (block, 0, options.blocks / 2);
    };

    std::unique_ptr<Instance> kept;
    if (options.keep)
        kept = make (0, 0);

    int failures = 0;
    for (int iteration = 0; iteration < options.iterations; ++iteration)
    {
        std::vector<std::unique_ptr<Instance>> instances;
        auto wait = waitFor (iteration);
        onThread (
            [&] {
                for (int k = 0; k < options.count; ++k)
                    instances.push_back (make (iteration, k));
            },
            wait);

        onThread (
            [&] {
                for (int b = 0; b < options.blocks; ++b)
                {
                    for (auto& instance : instances)
                        play (*instance, b);
                    if (kept != nullptr)
                        play (*kept, b);
                }
            },
            wait);

        long nonFinite = 0;
        float peak = 0.0f;
        int created = 0;
        for (const auto& instance : instances)
        {
            created += instance->created() ? 1 : 0;
            nonFinite += instance->heard.nonFinite;
            peak = std::max (peak, instance->heard.peak);
        }

        onThread ([&] { instances.clear(); }, wait);

        if (created != options.count || nonFinite > 0 || peak < 1.0e-4f)
        {
            std::printf ("iteration %d: %d of %d instances created, %ld non-finite samples, peak %.5f\n", iteration, created,
                         options.count, nonFinite, (double) peak);
            ++failures;
        }
    }
    kept.reset();

    std::printf ("%d iterations of %d instances%s: %d failed\n", options.iterations, options.count,
                 options.keep ? " beside a kept one" : "", failures);
    return failures == 0 ? 0 : 1;
}

// The churn with a main thread that only joins the host's threads.
template <typename Make>
int run (const Options& options, Make make)
{
    return run (options, make, [] (int) { return [] (const std::atomic<bool>&) {}; });
}

} // namespace vornchurn
