#include "processor/core/BackgroundJobs.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

using namespace std::chrono_literals;

// A job that ends by itself is waited for, not stopped.
TEST (BackgroundJobs, FinishAllWaitsForAJobThatEnds)
{
    std::atomic<bool> finished { false }, sawStop { false };
    {
        vorn::BackgroundJobs jobs;
        ASSERT_TRUE (jobs.start ([&] (const std::atomic<bool>& stop) {
            std::this_thread::sleep_for (100ms);
            sawStop = stop.load();
            finished = true;
        }));
        jobs.finishAll (5000ms);
        EXPECT_TRUE (finished.load());
        EXPECT_EQ (jobs.running(), 0);
    }
    EXPECT_FALSE (sawStop.load());
}

// A job still running after the grace is asked to stop and is waited for; no
// job starts afterwards.
TEST (BackgroundJobs, AfterTheGraceTheRestAreStopped)
{
    vorn::BackgroundJobs jobs;
    std::atomic<int> stopped { 0 };
    for (int i = 0; i < 3; ++i)
        jobs.start ([&] (const std::atomic<bool>& stop) {
            while (! stop.load())
                std::this_thread::sleep_for (1ms);
            ++stopped;
        });
    EXPECT_EQ (jobs.running(), 3);
    jobs.finishAll (20ms);
    EXPECT_EQ (stopped.load(), 3);
    EXPECT_EQ (jobs.running(), 0);
    EXPECT_FALSE (jobs.start ([] (const std::atomic<bool>&) {}));
}

// The owner's destruction is the end of every job.
TEST (BackgroundJobs, DestructionEndsEveryJob)
{
    std::atomic<bool> ran { false };
    {
        vorn::BackgroundJobs jobs;
        jobs.start ([&] (const std::atomic<bool>&) {
            std::this_thread::sleep_for (50ms);
            ran = true;
        });
    }
    EXPECT_TRUE (ran.load());
}

// Finished jobs are joined as new ones start, so a long session keeps no
// dead threads around.
TEST (BackgroundJobs, ManyShortJobs)
{
    vorn::BackgroundJobs jobs;
    std::atomic<int> count { 0 };
    for (int i = 0; i < 50; ++i)
        jobs.start ([&] (const std::atomic<bool>&) { ++count; });
    jobs.finishAll (5000ms);
    EXPECT_EQ (count.load(), 50);
}
