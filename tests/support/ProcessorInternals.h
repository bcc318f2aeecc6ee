#pragma once

// The one way tests reach the processor's own state: the audio thread's copy
// of the bank and its engine, the hand-off counters, the values the audio
// thread would publish, and the timer and restore steps with a clock of the
// test's choosing. Everything else goes through the processor's public API.

#include "processor/PluginProcessor.h"

#include <map>
#include <mutex>
#include <vector>

namespace vorntest {

struct ProcessorInternals
{
    VornSynthProcessor& p;

    // A bulk-write bracket: RAII, open while the object lives.
    struct BulkWrite : vornstate::BulkWrite
    {
        explicit BulkWrite (VornSynthProcessor& proc) : vornstate::BulkWrite (proc.writes) {}
    };

    // --- what the audio thread and the tuner thread publish, writable ---
    vorn::PublishedValues& published() { return p.publishedValues; }

    // --- the audio thread's own state ---
    vorn::Engine& engine() { return p.audio.engine; }
    vorn::NoteHandler& notes() { return p.audio.notes; }
    const vorn::TransportClock& transportClock() const { return p.audio.transportClock; }
    // The host's time reports from `feed`, as the LV2 entry hands them over.
    void takeReportsFrom (const vorn::HostReportFeed* feed) { p.audio.takeReportsFrom (feed); }
    const vorn::SeqPattern* audioPatterns() const { return p.audio.bankCopy.patterns; }
    int audioBankVersion() const { return p.audio.bankCopy.version; }
    void applyBindings() { p.audio.applyBindings(); }
    // The patch as the last block played it.
    const vorn::Params& livePatch() const { return p.audio.params; }

    // --- side chain and tuner thread ---
    const vorn::SideChainAnalyser& sideChain() const { return p.audio.sideChain; }
    const vorn::KickStream& kickStream() const { return p.audio.kickStream; }
    bool tunerRunning() const { return p.audio.tunerThread.isThreadRunning(); }

    // --- the bank's hand-off: lock, version, bulk-write bracket ---
    juce::SpinLock& patternLock() { return p.bank.lock; }
    vornstate::Bank& bankUnlocked() { return p.bank.bank; }
    std::atomic<int>& bankVersion() { return p.bank.version; }
    int bulkWriteDepth() const { return p.writes.depth(); }
    int paramWriteGeneration() const { return p.writes.generation(); }
    bool bulkApply() const { return p.writes.quiet(); }
    void saveBack() { p.saveBack(); }
    void showInParams (int index, bool saveBackFirst) { p.showInParams (index, saveBackFirst); }
    void resetPatterns() { p.resetPatterns(); }
    // The pattern the step parameters hold.
    vorn::SeqPattern patternFromParams() const { return p.steps.pattern(); }

    // --- host parameter tables ---
    const auto& bindings() const { return p.audio.bindings; }
    std::vector<bool> keepOnPreset() const
    {
        std::vector<bool> keep;
        for (size_t i = 0; i < p.hostParams.size(); ++i)
            keep.push_back (p.hostParams.keptOnPreset (i));
        return keep;
    }

    // --- presets, restore and undo (message thread and host state thread) ---
    std::mutex& stateLock() { return p.record.lock; }
    bool& stateRestored() { return p.record.stateRestored; } // under stateLock
    juce::uint32& restoreTimeMs() { return p.record.restoreTimeMs; }
    int& program() { return p.record.currentProgram; }
    juce::String& presetName() { return p.record.presetName; }
    std::map<juce::String, float>& loadSnapshot() { return p.record.loadSnapshot; }
    juce::uint32& loadSnapshotMs() { return p.record.restoreTimeMs; }
    // Whether the live parameters differ from the loaded preset's values.
    bool differsFromPreset() const { return p.differsFromPreset(); }

    void setCurrentProgramAt (int index, juce::uint32 nowMs) { p.setCurrentProgramAt (index, nowMs); }
    void writePreset (std::vector<float> values, const std::vector<vorn::SeqPattern>& patterns, double startMs)
    {
        p.writePreset (std::move (values), patterns, startMs);
    }
    void pushUndo (const juce::String& label) { p.pushUndo (label); }
    void pushPatternUndo (vornstate::PatternUndo step) { p.record.pushPatternUndo (std::move (step)); }
    std::vector<vornstate::UndoStep> undoSteps() const { return p.record.undoSteps(); }
    std::vector<vornstate::PatternUndo> patternUndos() const { return p.record.patternUndos(); }
    size_t patternUndoDepth() const { return p.record.patternUndoDepth(); }

    // --- the 50 ms timer's log steps at a given millisecond counter ---
    void logTransportAt (juce::uint32 nowMs) { p.logTransportAt (nowMs); }
    void checkLoadedStateAt (juce::uint32 nowMs) { p.checkLoadedStateAt (nowMs); }
};

inline ProcessorInternals internals (VornSynthProcessor& p) { return { p }; }

} // namespace vorntest
