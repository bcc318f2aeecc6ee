/*
 * Runs each job on a thread of its own and tracks it in a list guarded by one mutex. A job marks
 * its entry done under that mutex and signals `ended`; its thread is joined later, by the next
 * start or by finishAll.
 */
#include "BackgroundJobs.h"

#include <vector>

namespace vorn {

BackgroundJobs::~BackgroundJobs()
{
    finishAll (kShutdownGrace);
}

bool BackgroundJobs::start (Job job)
{
    std::lock_guard<std::mutex> guard (lock);
    // Tested under the mutex that finishAll sets it under, so no job can slip in once the waiting
    // has begun.
    if (closed)
        return false;
    reapFinished();

    jobs.emplace_back();
    auto entry = std::prev (jobs.end());
    // The entry's place in the list stays valid: only reapFinished and
    // finishAll erase entries, and only ones whose thread has ended.
    entry->thread = std::thread ([this, entry, work = std::move (job)] {
        work (stop);
        // start still holds the mutex while it assigns entry->thread, so even a job that ends at
        // once is marked done only after its handle is stored.
        std::lock_guard<std::mutex> g (lock);
        entry->done = true;
        ended.notify_all();
    });
    return true;
}

void BackgroundJobs::reapFinished()
{
    for (auto it = jobs.begin(); it != jobs.end();)
    {
        if (it->done)
        {
            // `done` was set under the mutex held here, so that thread has already let go of it.
            it->thread.join();
            it = jobs.erase (it);
        }
        else
        {
            ++it;
        }
    }
}

void BackgroundJobs::finishAll (std::chrono::milliseconds grace)
{
    std::unique_lock<std::mutex> guard (lock);
    closed = true;
    const auto allDone = [this] {
        for (const auto& e : jobs)
            if (! e.done)
                return false;
        return true;
    };
    if (! ended.wait_for (guard, grace, allDone))
    {
        stop.store (true);
        ended.wait (guard, allDone);
    }

    std::vector<std::thread> threads;
    for (auto& e : jobs)
        threads.push_back (std::move (e.thread));
    jobs.clear();
    guard.unlock();
    for (auto& t : threads)
        if (t.joinable())
            t.join();
}

int BackgroundJobs::running() const
{
    std::lock_guard<std::mutex> guard (lock);
    int n = 0;
    for (const auto& e : jobs)
        n += e.done ? 0 : 1;
    return n;
}

} // namespace vorn
