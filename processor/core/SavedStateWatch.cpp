#include "SavedStateWatch.h"

namespace vorn {

void SavedStateWatch::edited() noexcept
{
    if (! hostWriting())
        pending.store (true);
}

void SavedStateWatch::gesture (bool starting) noexcept
{
    if (starting)
        gestures.fetch_add (1);
    else if (gestures.fetch_sub (1) <= 0)
        gestures.store (0); // an end without its start
}

bool SavedStateWatch::tick (const Look& now, std::uint32_t nowMs) noexcept
{
    const int generation = hostGeneration.load();
    if (generation != seenGeneration || (generation & 1) != 0)
    {
        // The host wrote since the last tick (or writes now): what changed
        // is its own doing, and so is anything marked meanwhile.
        seenGeneration = generation;
        last = now;
        pending.store (false);
        waiting = false;
        return false;
    }

    // Both read every tick: a mark left for the next would be told twice.
    const bool marked = pending.exchange (false);
    if (marked || now != last)
    {
        if (! waiting)
            waitingSinceMs = nowMs;
        waiting = true;
    }
    last = now;
    if (! waiting)
        return false;
    // Differences of the 32-bit millisecond counter, as unsigned numbers.
    if (gestures.load() > 0 && nowMs - waitingSinceMs < kLongGestureMs)
        return false;
    waiting = false;
    return true;
}

} // namespace vorn
