// When the plug-in tells its host that the saved state changed: after the
// editor's edits and the bank's places moved, once per gesture; never for
// what the host wrote itself or what the plug-in's own timer changed.

#include "processor/core/SavedStateWatch.h"

#include <gtest/gtest.h>

#include <cstdint>

namespace {

using vorn::SavedStateWatch;

// Ticks of the 50 ms timer; counts the words to the host.
struct Timer
{
    SavedStateWatch watch;
    SavedStateWatch::Look look;
    std::uint32_t nowMs = 1000;
    int told = 0;

    void tick (int n = 1)
    {
        for (int i = 0; i < n; ++i)
        {
            told += watch.tick (look, nowMs) ? 1 : 0;
            watch.settle (look);
            nowMs += 50;
        }
    }
};

TEST (SavedStateWatch, SaysNothingWhileNothingChanges)
{
    Timer t;
    t.tick (200);
    EXPECT_EQ (t.told, 0);
}

TEST (SavedStateWatch, AnEditIsToldOnceAtTheNextTick)
{
    Timer t;
    t.tick();
    t.watch.edited();
    t.watch.edited();
    t.tick();
    EXPECT_EQ (t.told, 1);
    t.tick (20);
    EXPECT_EQ (t.told, 1);
}

TEST (SavedStateWatch, AnEditThatMovesTheBankTooIsToldOnce)
{
    Timer t;
    t.tick();
    t.watch.edited();
    ++t.look.bankRevision;
    t.tick (10);
    EXPECT_EQ (t.told, 1);
}

TEST (SavedStateWatch, AGestureIsToldOnceWhenItEnds)
{
    Timer t;
    t.watch.gesture (true);
    for (int i = 0; i < 10; ++i)
    {
        t.watch.edited();
        t.tick();
    }
    EXPECT_EQ (t.told, 0) << "told while the control is held";
    t.watch.gesture (false);
    t.tick (5);
    EXPECT_EQ (t.told, 1);
}

TEST (SavedStateWatch, AGestureHeldVeryLongIsToldWithoutTheRelease)
{
    Timer t;
    t.watch.gesture (true);
    t.watch.edited();
    t.tick ((int) (SavedStateWatch::kLongGestureMs / 50) + 2);
    EXPECT_EQ (t.told, 1);
    // An end without its start (a lost begin) holds nothing back later.
    t.watch.gesture (false);
    t.watch.gesture (false);
    t.watch.edited();
    t.tick();
    EXPECT_EQ (t.told, 2);
}

TEST (SavedStateWatch, TheBanksPlacesMovedBetweenTicksAreTold)
{
    struct Case
    {
        const char* what;
        void (*move) (SavedStateWatch::Look&);
    };
    const Case cases[] = {
        { "a pattern written", [] (SavedStateWatch::Look& l) { ++l.bankRevision; } },
        { "another edit pattern", [] (SavedStateWatch::Look& l) { l.editPattern = 5; } },
        { "another bank shown", [] (SavedStateWatch::Look& l) { l.viewBank = 2; } },
        { "chain mode", [] (SavedStateWatch::Look& l) { l.chainOn = true; } },
    };
    for (const auto& c : cases)
    {
        Timer t;
        t.tick();
        c.move (t.look);
        t.tick (3);
        EXPECT_EQ (t.told, 1) << c.what;
    }
}

TEST (SavedStateWatch, TheTimersOwnChangesAreNoNews)
{
    Timer t;
    for (int i = 0; i < 10; ++i)
    {
        EXPECT_FALSE (t.watch.tick (t.look, t.nowMs));
        // The tick shows the next pattern playing and saves steps back.
        ++t.look.bankRevision;
        t.look.editPattern = i % 8;
        t.watch.settle (t.look);
        t.nowMs += 50;
    }
}

TEST (SavedStateWatch, WhatTheHostWritesIsNoNews)
{
    Timer t;
    t.tick();
    // A restore on another thread: parameters and the bank change inside it.
    t.watch.hostWriteBegins();
    t.watch.edited();
    t.look.bankRevision += 3;
    t.look.editPattern = 9;
    t.tick(); // a tick while it runs
    t.look.chainOn = true;
    t.watch.hostWriteEnds();
    t.tick (10);
    EXPECT_EQ (t.told, 0);

    // A restore that begins and ends between two ticks, after an edit.
    t.watch.edited();
    t.watch.hostWriteBegins();
    t.look.viewBank = 3;
    t.watch.hostWriteEnds();
    t.tick (10);
    EXPECT_EQ (t.told, 0);

    // The editor's next edit is news again.
    t.watch.edited();
    t.tick();
    EXPECT_EQ (t.told, 1);
}

} // namespace
