#pragma once

// Running the message loop from a test, which holds the message thread.

#include <juce_events/juce_events.h>

namespace juce {
// The framework's own step of its message loop on this platform.
bool dispatchNextMessageOnSystemQueue (bool returnIfNoPendingMessages);
} // namespace juce

namespace vorntest {

// Runs the message loop until `done` holds or `ms` milliseconds have passed;
// false on the timeout.
template <typename Condition>
bool pumpUntil (Condition done, int ms = 3000)
{
    const auto end = juce::Time::getMillisecondCounterHiRes() + ms;
    while (! done())
    {
        if (juce::Time::getMillisecondCounterHiRes() > end)
            return false;
        if (! juce::dispatchNextMessageOnSystemQueue (true))
            juce::Thread::sleep (1);
    }
    return true;
}

// Runs the message loop for `ms` milliseconds.
inline void pump (int ms)
{
    pumpUntil ([] { return false; }, ms);
}

} // namespace vorntest
