#include "MessageThreadHold.h"

#include <algorithm>
#include <condition_variable>
#include <mutex>
#include <system_error>
#include <thread>

namespace {

using Clock = std::chrono::steady_clock;

// Who may touch the message loop while the host turns it: the host's thread
// in a turn, or one thread that holds it for a free, never both. A hold that
// waits goes before any new turn, so a host that idles without a pause cannot
// keep it out.
class Gate
{
public:
    static Gate& get()
    {
        static Gate gate;
        return gate;
    }

    void enterTurn()
    {
        std::unique_lock<std::mutex> guard (m);
        changed.wait (guard, [this] { return ! taken && holdsWaiting == 0; });
        taken = true;
    }

    // False when a turn outlasted `deadline`; `hostTurnsLoop` tells, once
    // gained, whether a host turns the loop (and so no other thread can
    // dispatch while the gate is held).
    bool enterForHold (Clock::time_point deadline, bool& hostTurnsLoop)
    {
        std::unique_lock<std::mutex> guard (m);
        ++holdsWaiting;
        const bool gained = changed.wait_until (guard, deadline, [this] { return ! taken; });
        --holdsWaiting;
        if (gained)
        {
            taken = true;
            hostTurnsLoop = hostLoops > 0;
        }
        else
        {
            // A turn that waits for a hold that gave up may go on.
            guard.unlock();
            changed.notify_all();
        }
        return gained;
    }

    void exit()
    {
        {
            const std::lock_guard<std::mutex> guard (m);
            taken = false;
        }
        changed.notify_all();
    }

    // Called by the thread that holds the gate (in a turn).
    void countHostLoop (int change) noexcept { hostLoops = std::max (0, hostLoops + change); }

private:
    std::mutex m;
    std::condition_variable changed;
    bool taken = false;
    int holdsWaiting = 0;
    int hostLoops = 0; // editors through which the host turns the loop
};

// Turns in progress on this thread: a nested turn, or a hold taken within
// one (a free from inside the host's call), takes nothing more.
thread_local int turnDepth = 0;

// The framework's lock, bounded: its own wait has no limit, so a watchdog
// gives up for it.
bool lockWithin (juce::MessageManager::Lock& lock, std::chrono::milliseconds limit)
{
    std::mutex m;
    std::condition_variable settledChanged;
    bool settled = false;
    std::thread watchdog;
    try
    {
        watchdog = std::thread ([&] {
            std::unique_lock<std::mutex> guard (m);
            if (! settledChanged.wait_for (guard, limit, [&] { return settled; }))
                lock.abort();
        });
    }
    catch (const std::system_error&)
    {
        return false; // no thread to bound the wait with: no hold rather than one that may never end
    }

    // False at once when the message loop takes no more messages, false after
    // an abort; an abort that comes after the lock was gained leaves it held.
    const bool gained = lock.tryEnter();

    {
        const std::lock_guard<std::mutex> guard (m);
        settled = true;
    }
    settledChanged.notify_one();
    watchdog.join();
    return gained;
}

} // namespace

MessageThreadHold::MessageThreadHold (std::chrono::milliseconds limit)
{
    const auto* mm = juce::MessageManager::getInstanceWithoutCreating();
    // True on the message thread itself and where a framework lock is held already.
    if (mm == nullptr || mm->currentThreadHasLockedMessageManager() || turnDepth > 0)
        return;

    // The gate first, so that who turns the loop cannot change while the
    // hold lives: a host that begins or ends turning it does so in a turn.
    const auto deadline = Clock::now() + limit;
    bool hostTurnsLoop = false;
    gateHeld = Gate::get().enterForHold (deadline, hostTurnsLoop);
    if (! gateHeld)
        return; // the host's turn outlasted the limit: it may be waiting for this thread
    if (hostTurnsLoop)
    {
        held = true; // no message can be dispatched until the gate opens
        return;
    }

    const auto left = std::chrono::duration_cast<std::chrono::milliseconds> (deadline - Clock::now());
    lockHeld = lockWithin (lock, std::max (left, std::chrono::milliseconds (0)));
    held = lockHeld;
}

MessageThreadHold::~MessageThreadHold()
{
    if (lockHeld)
        lock.exit();
    if (gateHeld)
        Gate::get().exit();
}

MessageThreadHold::LoopTurn::LoopTurn()
{
    if (turnDepth++ > 0)
        return;
    Gate::get().enterTurn();
    entered = true;
}

MessageThreadHold::LoopTurn::~LoopTurn()
{
    --turnDepth;
    if (entered)
        Gate::get().exit();
}

void MessageThreadHold::hostLoopBegan() noexcept
{
    jassert (turnDepth > 0);
    Gate::get().countHostLoop (1);
}

void MessageThreadHold::hostLoopEnded() noexcept
{
    jassert (turnDepth > 0);
    Gate::get().countHostLoop (-1);
}
