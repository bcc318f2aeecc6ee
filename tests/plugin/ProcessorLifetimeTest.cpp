// A host creates and frees instances on threads of its own while the message
// thread runs the instances' timers and async callbacks. Here the test's main
// thread is the message thread and runs the message loop: as the framework's
// own message thread does, or in turns, as a host does that turns the loop
// itself through an editor's idle calls (the LV2's); the "host" threads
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
#include <optional>
#include <thread>
#include <vector>

namespace {

// A message-thread timer that counts its callbacks.
struct CountingTimer final : juce::Timer
{
    std::atomic<int> calls { 0 };
    void timerCallback() override { ++calls; }
};

// One turn of a host that turns the loop itself: every pending message.
void turnOnce()
{
    const MessageThreadHold::LoopTurn turn;
    while (juce::dispatchNextMessageOnSystemQueue (true))
    {
    }
}

// Turns until `done` holds or `ms` have passed, back to back when `pause`
// is 0 (a host idling flat out); false on the timeout.
template <typename Condition>
bool turnUntil (Condition done, int ms, int pause = 1)
{
    const auto end = juce::Time::getMillisecondCounterHiRes() + ms;
    while (! done())
    {
        if (juce::Time::getMillisecondCounterHiRes() > end)
            return false;
        turnOnce();
        if (pause > 0)
            juce::Thread::sleep (pause);
    }
    return true;
}

// While it lives, the host turns the loop (as while an LV2 editor is open).
struct HostTurnsLoop
{
    HostTurnsLoop()
    {
        const MessageThreadHold::LoopTurn turn;
        MessageThreadHold::hostLoopBegan();
    }
    ~HostTurnsLoop()
    {
        const MessageThreadHold::LoopTurn turn;
        MessageThreadHold::hostLoopEnded();
    }
};

} // namespace

// A hold taken on another thread while a 1 ms timer runs on the message
// loop, which `turnUntil (condition)` keeps turning: whether it held, and the
// timer's callbacks while it lived.
struct HoldSeen
{
    bool held = false;
    int during = -1;
    bool finished = false;
};

template <typename TurnUntil>
HoldSeen holdWhileATimerRuns (TurnUntil turnUntilDone)
{
    CountingTimer timer;
    timer.startTimer (1);

    std::atomic<bool> done { false };
    HoldSeen seen;
    std::thread other ([&] {
        // The message loop must be turning before the hold is taken.
        const int start = timer.calls.load();
        while (timer.calls.load() < start + 3)
            std::this_thread::yield();
        {
            const MessageThreadHold hold;
            seen.held = hold.holding();
            const int before = timer.calls.load();
            std::this_thread::sleep_for (std::chrono::milliseconds (100));
            seen.during = timer.calls.load() - before;
        }
        const int after = timer.calls.load();
        while (timer.calls.load() < after + 3)
            std::this_thread::yield();
        done.store (true);
    });
    seen.finished = turnUntilDone ([&] { return done.load(); });
    other.join();
    timer.stopTimer();
    return seen;
}

TEST (MessageThreadHold, NoCallbackRunsWhileItLives)
{
    const auto seen = holdWhileATimerRuns ([] (auto done) { return vorntest::pumpUntil (done, 10000); });
    EXPECT_TRUE (seen.finished);
    EXPECT_TRUE (seen.held);
    EXPECT_EQ (seen.during, 0) << "timer callbacks while the message thread was held";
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

// The stall a host met: its GUI thread turns the loop and, between two turns,
// waits for a worker that frees an instance. The framework's lock would wait
// for a turn that cannot come until the free is done.
TEST (MessageThreadHold, ComesAtOnceWhileTheHostThatTurnsTheLoopWaitsForIt)
{
    const HostTurnsLoop host;
    turnOnce();

    bool held = false;
    std::thread worker ([&] { held = MessageThreadHold (std::chrono::milliseconds (3000)).holding(); });
    worker.join(); // no turn meanwhile
    EXPECT_TRUE (held);
}

// A host that idles flat out, turn after turn: the hold gets in between two
// turns and no message is dispatched while it lives.
TEST (MessageThreadHold, NoCallbackRunsWhileItLivesInTheHostsLoop)
{
    const HostTurnsLoop host;
    const auto seen = holdWhileATimerRuns ([] (auto done) { return turnUntil (done, 10000, 0); });
    EXPECT_TRUE (seen.finished);
    EXPECT_TRUE (seen.held);
    EXPECT_EQ (seen.during, 0) << "timer callbacks while the host's loop was held";
}

// A host that waits for the freeing thread inside its turn (a host's own lock
// taken in a callback, say) must not hang: the hold gives up after its limit,
// as it does on a loop nobody turns; later holds work as before.
TEST (MessageThreadHold, GivesUpOnATurnThatWaitsForIt)
{
    const HostTurnsLoop host;
    bool held = true;
    {
        const MessageThreadHold::LoopTurn turn;
        std::thread worker ([&] { held = MessageThreadHold (std::chrono::milliseconds (50)).holding(); });
        worker.join();
    }
    EXPECT_FALSE (held);

    std::thread worker ([&] { held = MessageThreadHold (std::chrono::milliseconds (3000)).holding(); });
    worker.join();
    EXPECT_TRUE (held);
}

// Who turns the loop changes only in a turn, and no turn begins while a hold
// lives: an editor made meanwhile (the host taking the loop over) waits until
// the free is done, whichever way the hold was taken. On a thread in a turn
// the hold takes nothing, and turns nest.
TEST (MessageThreadHold, ATurnWaitsForAHoldAndAHoldInATurnTakesNothing)
{
    for (const bool hostTurns : { false, true })
    {
        SCOPED_TRACE (hostTurns ? "the host turns the loop" : "the framework's thread turns the loop");
        std::optional<HostTurnsLoop> host;
        if (hostTurns)
            host.emplace();

        std::atomic<bool> holding { false }, released { false }, turnBegan { false }, turnWhileHeld { false };
        std::thread freer ([&] {
            const MessageThreadHold hold;
            holding.store (hold.holding());
            std::this_thread::sleep_for (std::chrono::milliseconds (100));
            released.store (true);
        });
        std::thread editor ([&] {
            while (! holding.load() && ! released.load())
                std::this_thread::yield();
            const MessageThreadHold::LoopTurn turn;
            turnWhileHeld.store (! released.load());
            turnBegan.store (true);
            const MessageThreadHold::LoopTurn nested;
            EXPECT_FALSE (MessageThreadHold (std::chrono::milliseconds (3000)).holding());
        });
        const auto began = [&] { return turnBegan.load(); };
        EXPECT_TRUE (hostTurns ? turnUntil (began, 10000) : vorntest::pumpUntil (began, 10000));
        freer.join();
        editor.join();
        EXPECT_TRUE (holding.load());
        EXPECT_FALSE (turnWhileHeld.load());
    }
}

namespace {

// Processors built, played and freed on host threads, several at once, while
// the message loop runs their timers (the parameter state's, the 50 ms one)
// and tells the host every value (as the LV2 does after its first prepare and
// after a program change). The loop is turned by the framework's own message
// thread, or by a host in turns with pauses between them in which it waits
// (as a GUI thread that joins a worker).
void freeOnHostThreadsWhileTheLoopRuns (bool hostTurns)
{
    std::optional<HostTurnsLoop> host;
    if (hostTurns)
        host.emplace();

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

    const auto allFinished = [&] { return finished.load() == kThreads; };
    bool ended = false;
    if (! hostTurns)
        ended = vorntest::pumpUntil (allFinished, 120000);
    else
        for (int turns = 0; ! ended && turns < 12000; ++turns)
        {
            ended = turnUntil (allFinished, 7);
            if (! ended)
                juce::Thread::sleep (3); // waiting for a worker, no turn
        }
    EXPECT_TRUE (ended);
    for (auto& thread : hosts)
        thread.join();
    EXPECT_EQ (silent.load(), 0);
}

} // namespace

TEST (ProcessorLifetime, FreedOnHostThreadsWhileTheMessageThreadRunsTheirCallbacks)
{
    freeOnHostThreadsWhileTheLoopRuns (false);
}

TEST (ProcessorLifetime, FreedOnHostThreadsWhileTheHostTurnsTheLoop)
{
    freeOnHostThreadsWhileTheLoopRuns (true);
}
