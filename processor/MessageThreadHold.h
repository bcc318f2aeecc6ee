#pragma once

#include <juce_events/juce_events.h>

#include <chrono>

// Holds the message thread still while it lives, taken on another thread: no
// timer, async or other callback of the framework's message loop is running
// or can start. A plug-in instance that a host destroys on a thread of its
// own takes it before its timers and async updaters go: the framework stops a
// timer without waiting for a callback that is running (and the parameter
// state's callback even restarts its timer), so a callback could otherwise
// run on, or start, in an instance that is being freed.
//
// The loop runs in one of two ways. Usually the framework's own message
// thread turns it, and the hold is the framework's lock: that thread then
// waits inside a message of the lock until the hold ends. But a host may turn
// the loop itself from its GUI thread (the LV2's editor: while one is open,
// messages are dispatched only inside the UI's idle calls), and such a host
// may well wait on that thread for the one freeing the instance, so the lock's
// message would never be dispatched. Every call of such a host that can
// dispatch messages, or hand the loop between the host and the framework's
// thread, runs inside a LoopTurn; while the host turns the loop, the hold
// takes the turns' gate instead, and waits at most for the turn in progress.
//
// On the message thread, on a thread that already holds the lock or is in a
// turn, or without a message manager it takes nothing. The wait is bounded:
// a message loop nobody runs (a test without a loop, a loop that has been told
// to quit, a turn that waits for the freeing thread in its turn) is given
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

    // Taken by a plug-in format's entry on the host's thread around each call
    // into the framework that can dispatch messages or switch who turns the
    // loop (the LV2 editor's idle, creation and cleanup). Waits for a hold of
    // another thread to end; a hold that waits lets no new turn begin first.
    // Nothing inside a turn may wait for a thread that frees an instance.
    // Turns nest on one thread.
    class LoopTurn
    {
    public:
        LoopTurn();
        ~LoopTurn();

    private:
        bool entered = false;

        JUCE_DECLARE_NON_COPYABLE (LoopTurn)
    };

    // Inside a LoopTurn: the host began turning the loop (an editor of the
    // kind was made), or one such editor went. While any is counted, holds
    // take the gate instead of the framework's lock.
    static void hostLoopBegan() noexcept;
    static void hostLoopEnded() noexcept;

private:
    juce::MessageManager::Lock lock;
    bool lockHeld = false, gateHeld = false, held = false;

    JUCE_DECLARE_NON_COPYABLE (MessageThreadHold)
};
