#pragma once

#include <juce_events/juce_events.h>

#include <chrono>

// Holds the message thread still while it lives, taken on another thread: the
// message thread then waits inside a message of the framework's lock, so none
// of its timer, async or other callbacks is running or can start. A plug-in
// instance that a host destroys on a thread of its own takes it before its
// timers and async updaters go: the framework stops a timer without waiting
// for a callback that is running (and the parameter state's callback even
// restarts its timer), so a callback could otherwise run on, or start, in an
// instance that is being freed.
//
// On the message thread, on a thread that already holds the lock, or without
// a message manager it takes nothing. The wait is bounded: a message loop
// nobody runs (a host driving the loop itself from a thread that waits for
// this one, a test without a loop, a loop that has been told to quit) is given
// `limit`, after which the hold goes on without it.
class MessageThreadHold
{
public:
    static constexpr std::chrono::milliseconds kLimit { 2000 };

    explicit MessageThreadHold (std::chrono::milliseconds limit = kLimit);
    ~MessageThreadHold();

    // Whether the message thread is held (false where no hold was needed or
    // the wait ran out).
    bool holding() const noexcept { return held; }

private:
    juce::MessageManager::Lock lock;
    bool held = false;

    JUCE_DECLARE_NON_COPYABLE (MessageThreadHold)
};
