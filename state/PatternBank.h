#pragma once

#include <juce_core/juce_core.h>

#include "sequencer/PatternCodec.h"
#include "sequencer/SeqRecords.h"

#include <atomic>

namespace vorntest {
struct ProcessorInternals;
}

namespace vornstate {

// The 32 patterns and the chain.
struct Bank
{
    vorn::SeqPattern patterns[vorn::kSeqBankPatterns];
    int chain[vorn::kSeqChainSlots] = {};
    int chainLength = 0;
};

// The audio thread's own copy of the bank.
struct AudioBankCopy : Bank
{
    int version = -1; // the bank's version it holds
};

// The pattern bank the sequencer plays, and where the editor and the audio
// thread stand in it: the pattern shown in the step parameters (edit), the
// one cued to play next, the bank shown on the sequencer page and chain mode.
//
// Writers (the message thread, the host's state thread) change the bank only
// inside write(), under a spin lock, and each write gives the bank a new
// version; the audio thread try-locks once per block and keeps its own copy
// when the lock is busy, so it never waits. The places are atomics; setters
// clamp into range.
class PatternBank
{
public:
    static constexpr int kNumPatterns = vorn::kSeqBankPatterns;
    static constexpr int kChainSize = vorn::kSeqChainSlots;

    // Runs change (Bank&) under the lock and gives the bank a new version,
    // which the audio thread copies in its next block.
    template <typename Change>
    void write (Change&& change)
    {
        const juce::SpinLock::ScopedLockType hold (lock);
        change (bank);
        ++version;
    }

    // Consistent copies for any thread but the audio thread.
    Bank copy() const;
    vorn::SeqPattern pattern (int index) const; // index clamped into 0..31
    // The bank with the edit pattern, the bank shown and chain mode, as the
    // state chunk and the bank files carry it.
    vorn::SeqBankRecord record() const;
    // A record's patterns and chain written (its chain length clamped), its
    // chain mode and its bank shown set; where the edit and the cue go is the
    // caller's.
    void assign (const vorn::SeqBankRecord& r);

    // The audio thread: copies a bank of a newer version when no writer
    // holds the lock, else leaves `copy` as it is. Never waits.
    void refresh (AudioBankCopy& copy) const noexcept;

    // Moves on with every write of the bank.
    int revision() const noexcept { return version.load(); }

    int editPattern() const noexcept { return editIndex.load(); }
    void setEditPattern (int index) noexcept;
    int cuedPattern() const noexcept { return cuedIndex.load(); }
    void cuePattern (int index) noexcept;
    int viewBank() const noexcept { return shownBank.load(); }
    void setViewBank (int shown) noexcept;
    bool chainOn() const noexcept { return chainMode.load(); }
    void setChainOn (bool on) noexcept { chainMode.exchange (on); }

private:
    friend struct vorntest::ProcessorInternals;

    Bank bank;
    mutable juce::SpinLock lock;
    std::atomic<int> version { 0 };
    std::atomic<int> editIndex { 0 }, cuedIndex { 0 }, shownBank { 0 };
    std::atomic<bool> chainMode { false };
};

// The writes of many host parameters that are not a user's edit: a preset, an
// undo, a restore, showing another pattern in the step parameters. While one
// runs the audio thread keeps its copy of the edit pattern's steps (they may
// be half written) and parameter changes do not mark the preset modified.
class BulkWrites
{
public:
    // Brackets are open (they nest).
    int depth() const noexcept { return writeDepth.load(); }
    // Moves on when a bracket opens and when it closes: a reader that sees the
    // same generation before and after its reads read no bracket's writes.
    int generation() const noexcept { return writeGeneration.load(); }
    // Parameter changes are the plug-in's own: no edit of the preset.
    bool quiet() const noexcept { return flag.load(); }

private:
    friend class BulkWrite;
    std::atomic<int> writeGeneration { 0 }, writeDepth { 0 };
    std::atomic<bool> flag { false };
};

// One bracket, open while it lives.
class BulkWrite
{
public:
    explicit BulkWrite (BulkWrites& writes);
    ~BulkWrite();
    // Clears the modified-guard early while the counters still cover later work.
    void releaseFlag();

private:
    BulkWrites& writes;
    bool flagReleased = false;
    JUCE_DECLARE_NON_COPYABLE (BulkWrite)
};

} // namespace vornstate
