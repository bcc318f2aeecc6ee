// A host creates and frees instances on threads of its own while the message
// thread runs the instances' timers and async callbacks. Here the test's main
// thread is the message thread and runs the message loop; the "host" threads
// build, play and free processors beside it. A callback of a freed instance
// rarely crashes here; ThreadSanitizer (vorn_tsan_plugin_tests) sees it
// every time, and the churns (tests/host) crash on it.

#include "processor/MessageThreadHold.h"
#include "support/MessagePump.h"
#include "support/ProcessorRig.h"
#include "support/Signal.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

namespace {

// A message-thread timer that counts its callbacks.
struct CountingTimer final : juce::Timer
{
    std::atomic<int> calls { 0 };
    void timerCallback() override { ++calls; }
};

} // namespace

TEST (MessageThreadHold, NoCallbackRunsWhileItLives)
{
    CountingTimer timer;
    timer.startTimer (1);

    std::atomic<bool> done { false };
    bool held = false;
    int during = -1;
    std::thread host ([&] {
        // The message loop must be turning before the hold is taken.
        const int start = timer.calls.load();
        while (timer.calls.load() < start + 3)
            std::this_thread::yield();
        {
            const MessageThreadHold hold;
            held = hold.holding();
            const int before = timer.calls.load();
            std::this_thread::sleep_for (std::chrono::milliseconds (100));
            during = timer.calls.load() - before;
        }
        const int after = timer.calls.load();
        while (timer.calls.load() < after + 3)
            std::this_thread::yield();
        done.store (true);
    });
    EXPECT_TRUE (vorntest::pumpUntil ([&] { return done.load(); }, 10000));
    host.join();
    timer.stopTimer();

    EXPECT_TRUE (held);
    EXPECT_EQ (during, 0) << "timer callbacks while the message thread was held";
}

TEST (MessageThreadHold, TakesNothingOnTheMessageThreadAndGivesUpOnALoopNobodyRuns)
{
    EXPECT_FALSE (MessageThreadHold().holding()) << "on the message thread there is nothing to hold";

    // The message thread (this one) runs no loop while the other thread waits.
    bool held = true;
    std::thread host ([&] { held = MessageThreadHold (std::chrono::milliseconds (50)).holding(); });
    host.join();
    EXPECT_FALSE (held);

    // The message the hold left behind does not stop the loop when it runs later.
    CountingTimer timer;
    timer.startTimer (1);
    EXPECT_TRUE (vorntest::pumpUntil ([&] { return timer.calls.load() >= 3; }, 5000));
    timer.stopTimer();
}

// Processors built, played and freed on host threads, several at once, while
// the message loop runs their timers (the parameter state's, the 50 ms one)
// and tells the host every value (as the LV2 does after its first prepare and
// after a program change).
TEST (ProcessorLifetime, FreedOnHostThreadsWhileTheMessageThreadRunsTheirCallbacks)
{
    constexpr int kThreads = 4, kRounds = 6, kPerRound = 6;
    std::atomic<int> finished { 0 }, silent { 0 };

    std::vector<std::thread> hosts;
    for (int t = 0; t < kThreads; ++t)
        hosts.emplace_back ([&, t] {
            juce::AudioProcessor::setTypeOfNextNewPlugin (juce::AudioProcessor::wrapperType_LV2);
            for (int round = 0; round < kRounds; ++round)
            {
                std::vector<std::unique_ptr<vorntest::Rig>> rigs;
                for (int k = 0; k < kPerRound; ++k)
                {
                    rigs.push_back (std::make_unique<vorntest::Rig> (48000.0, 512));
                    rigs.back()->proc.setCurrentProgram ((t + round + k) % 2 == 0 ? 4 : 5);
                    rigs.back()->noteOn (45, 110, 0);
                }
                // Long enough for each instance's timers to come round (the
                // parameter state's first comes after 100 ms).
                for (int b = 0; b < 12; ++b)
                    for (auto& rig : rigs)
                        rig->block();
                std::this_thread::sleep_for (std::chrono::milliseconds (100));
                for (auto& rig : rigs)
                    silent += vorntest::peak (rig->left) > 1.0e-4f ? 0 : 1;

                // Each freed just after a program change has given the message
                // thread all its values to pass on.
                for (auto& rig : rigs)
                {
                    rig->proc.setCurrentProgram (26);
                    std::this_thread::sleep_for (std::chrono::milliseconds ((t + round) % 4));
                    rig.reset();
                }
                rigs.clear();
            }
            ++finished;
        });

    EXPECT_TRUE (vorntest::pumpUntil ([&] { return finished.load() == kThreads; }, 120000));
    for (auto& host : hosts)
        host.join();
    EXPECT_EQ (silent.load(), 0);
}
