/*
 * Moves pattern data between the threads that edit it and the audio thread. Patterns and chain
 * travel together under the spin lock, with a version number telling the audio side whether its
 * copy is stale; the edit, cue, view and chain mode places are separate atomics outside that lock.
 * BulkWrite marks spans of parameter writes through counters and a flag.
 */
#include "state/PatternBank.h"

#include <algorithm>

namespace vornstate {

Bank PatternBank::copy() const
{
    Bank out;
    const juce::SpinLock::ScopedLockType hold (lock);
    out = bank;
    return out;
}

vorn::SeqPattern PatternBank::pattern (int index) const
{
    const juce::SpinLock::ScopedLockType hold (lock);
    return bank.patterns[juce::jlimit (0, kNumPatterns - 1, index)];
}

vorn::SeqBankRecord PatternBank::record() const
{
    vorn::SeqBankRecord out;
    // One copy under one lock, so patterns, chain and length belong to the same write; the places
    // read below may be newer.
    const auto contents = copy();
    std::copy (std::begin (contents.patterns), std::end (contents.patterns), std::begin (out.patterns));
    std::copy (std::begin (contents.chain), std::end (contents.chain), std::begin (out.chain));
    out.chainLength = contents.chainLength;
    out.edit = editPattern();
    out.viewBank = viewBank();
    out.chainOn = chainOn();
    return out;
}

void PatternBank::assign (const vorn::SeqBankRecord& r)
{
    write ([&r] (Bank& b) {
        std::copy (std::begin (r.patterns), std::end (r.patterns), std::begin (b.patterns));
        std::copy (std::begin (r.chain), std::end (r.chain), std::begin (b.chain));
        b.chainLength = juce::jlimit (0, kChainSize, r.chainLength);
    });
    setChainOn (r.chainOn);
    setViewBank (r.viewBank);
}

void PatternBank::refresh (AudioBankCopy& out) const noexcept
{
    if (! lock.tryEnter())
        return; // a writer holds it: keep the previous copy for this block

    // write() raises the version under this lock, so number and contents match here. A fresh copy
    // holds -1 and the bank starts at 0, so the first successful call copies.
    const int now = version.load();
    if (out.version != now)
    {
        static_cast<Bank&> (out) = bank;
        out.version = now;
    }
    lock.exit();
}

void PatternBank::setEditPattern (int index) noexcept
{
    editIndex.exchange (juce::jlimit (0, kNumPatterns - 1, index));
}

void PatternBank::cuePattern (int index) noexcept
{
    cuedIndex.exchange (juce::jlimit (0, kNumPatterns - 1, index));
}

void PatternBank::setViewBank (int shown) noexcept
{
    shownBank.exchange (juce::jlimit (0, vorn::kSeqBanks - 1, shown));
}

BulkWrite::BulkWrite (BulkWrites& w) : writes (w)
{
    ++writes.writeDepth;
    // A lone bracket takes the generation from 4 to 5 here and to 6 on closing; in between it
    // stands still and depth() shows the bracket open.
    ++writes.writeGeneration;
    writes.flag.store (true);
}

void BulkWrite::releaseFlag()
{
    writes.flag.store (false);
    flagReleased = true;
}

BulkWrite::~BulkWrite()
{
    // After an early release the flag is left alone, so one raised since by another bracket stays
    // up.
    if (! flagReleased)
        writes.flag.store (false);
    ++writes.writeGeneration;
    --writes.writeDepth;
}

} // namespace vornstate
