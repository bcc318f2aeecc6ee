#pragma once

// Work the editor starts on threads of its own (the WAV render) that must not
// outlive the plug-in: the processor owns the jobs, so closing the editor lets
// a job run on to its end, while destroying the processor (the host removing
// the plug-in, the standalone app quitting) first waits for the jobs, then
// asks the ones still running to stop and waits until they have. A host may
// unload the plug-in's code right after that, so no job may run past it.
//
// Any thread may start jobs; finishAll runs on the thread that destroys the owner.

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <list>
#include <mutex>
#include <thread>

namespace vorn {

class BackgroundJobs
{
public:
    // A job polls `stop` and, once it is raised, returns soon, leaving nothing
    // half-done behind it (a partial file deleted).
    using Job = std::function<void (const std::atomic<bool>& stop)>;

    BackgroundJobs() = default;
    ~BackgroundJobs();
    BackgroundJobs (const BackgroundJobs&) = delete;
    BackgroundJobs& operator= (const BackgroundJobs&) = delete;

    // Runs `job` on a new thread. After finishAll has begun, nothing is started
    // and false is returned.
    bool start (Job job);

    // Waits up to `grace` for every job to end, then raises `stop` for the
    // rest and waits for them without a limit. Starts no job afterwards.
    void finishAll (std::chrono::milliseconds grace);

    // Jobs started and not yet ended.
    int running() const;

    static constexpr std::chrono::milliseconds kShutdownGrace { 10000 };

private:
    struct Entry
    {
        std::thread thread;
        bool done = false;
    };

    void reapFinished(); // with `lock` held: joins the threads that have ended

    mutable std::mutex lock;
    std::condition_variable ended;
    std::list<Entry> jobs;
    std::atomic<bool> stop { false };
    bool closed = false;
};

} // namespace vorn
