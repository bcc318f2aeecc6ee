#pragma once

// Whether to tell the host that the state it saves with the project changed
// where it cannot see it: an edit in the plug-in's own editor, a pattern, a
// preset or a bank file loaded there, a place in the pattern bank moved.
// Hosts mark a project modified on that word (an LV2's state:StateChanged),
// and some on nothing else, so without it such a change is lost when the
// project is closed.
//
// What the host did itself (a restore, a program change, parameter changes
// it sent) and what the plug-in does by itself (showing the playing pattern
// in the step parameters, saving step edits back into the bank) is no news
// to the host. The word is given once per gesture: while a control is held
// it waits for the release (or for a gesture held very long), and changes
// that come close together share one word.
//
// No allocation, no lock; the marks come from any thread, tick() from the
// thread of the plug-in's timer.

#include <atomic>
#include <cstdint>

namespace vorn {

class SavedStateWatch
{
public:
    // The places of the pattern bank that the saved state holds, besides its
    // patterns (counted by the bank's revision).
    struct Look
    {
        int bankRevision = 0;
        int editPattern = 0;
        int viewBank = 0;
        bool chainOn = false;

        bool operator== (const Look& o) const noexcept
        {
            return bankRevision == o.bankRevision && editPattern == o.editPattern && viewBank == o.viewBank
                && chainOn == o.chainOn;
        }
        bool operator!= (const Look& o) const noexcept { return ! (*this == o); }
    };

    // A gesture held longer than this gets its word without waiting for the release.
    static constexpr std::uint32_t kLongGestureMs = 2000;

    // Any thread: the plug-in's editor changed something the state holds
    // (ignored while the host writes).
    void edited() noexcept;
    // Any thread: a control's gesture starts or ends.
    void gesture (bool starting) noexcept;

    // Any thread: the host writes the state (a restore, a program change)
    // from begin to end; what changes meanwhile is its own doing.
    void hostWriteBegins() noexcept { hostGeneration.fetch_add (1); }
    void hostWriteEnds() noexcept { hostGeneration.fetch_add (1); }
    bool hostWriting() const noexcept { return (hostGeneration.load() & 1) != 0; }

    // The timer's thread, at the start of each tick, with the bank's places
    // as they stand: whether to tell the host now.
    bool tick (const Look& now, std::uint32_t nowMs) noexcept;
    // ... and at the end of the tick, after its own changes to the bank.
    void settle (const Look& after) noexcept { last = after; }

    // A host's write, from its start to its end.
    class HostWrite
    {
    public:
        explicit HostWrite (SavedStateWatch& w) noexcept : watch (w) { watch.hostWriteBegins(); }
        ~HostWrite() { watch.hostWriteEnds(); }
        HostWrite (const HostWrite&) = delete;
        HostWrite& operator= (const HostWrite&) = delete;

    private:
        SavedStateWatch& watch;
    };

private:
    std::atomic<bool> pending { false };
    std::atomic<int> gestures { 0 };
    std::atomic<int> hostGeneration { 0 };

    // The timer's thread.
    Look last;
    int seenGeneration = 0;
    bool waiting = false;
    std::uint32_t waitingSinceMs = 0;
};

} // namespace vorn
