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
    using BulkWrite = VornSynthProcessor::BulkWrite;

    // --- what the audio thread and the tuner thread publish, writable ---
    vorn::PublishedValues& published() { return p.publishedValues; }

    // --- the audio thread's own state ---
    vorn::Engine& engine() { return p.engine; }
    vorn::NoteHandler& notes() { return p.notes; }
    const vorn::TransportClock& transportClock() const { return p.transportClock; }
    const vorn::SeqPattern* audioPatterns() const { return p.audioPatterns; }
    int audioBankVersion() const { return p.audioBankVersion; }
    void applyBindings() { p.applyBindings(); }

    // --- side chain and tuner thread ---
    const vorn::SideChainAnalyser& sideChain() const { return p.sideChain; }
    const vorn::KickStream& kickStream() const { return p.kickStream; }
    bool tunerRunning() const { return p.tunerThread.isThreadRunning(); }

    // --- the bank's hand-off: lock, version, bulk-write bracket ---
    juce::SpinLock& patternLock() { return p.patternLock; }
    VornSynthProcessor::Bank& bankUnlocked() { return p.patternBank; }
    std::atomic<int>& bankVersion() { return p.bankVersion; }
    int bulkWriteDepth() const { return p.bulkWriteDepth.load(); }
    int paramWriteGeneration() const { return p.paramWriteGeneration.load(); }
    bool bulkApply() const { return p.bulkApply.load(); }
    void saveBack() { p.saveBack(); }
    void showInParams (int index, bool saveBackFirst) { p.showInParams (index, saveBackFirst); }
    void resetPatterns() { p.resetPatterns(); }

    // --- host parameter tables ---
    const auto& bindings() const { return p.hostParams.bindings; }
    const std::vector<bool>& keepOnPreset() const { return p.hostParams.keepOnPreset; }

    // --- presets, restore and undo (message thread and host state thread) ---
    std::mutex& stateLock() { return p.stateLock; }
    bool& stateRestored() { return p.stateRestored; } // under stateLock
    juce::uint32& restoreTimeMs() { return p.restoreTimeMs; }
    int& program() { return p.program; }
    juce::String& presetName() { return p.presetName; }
    std::map<juce::String, float>& loadSnapshot() { return p.loadSnapshot; }
    juce::uint32& loadSnapshotMs() { return p.loadSnapshotMs; }

    void setCurrentProgramAt (int index, juce::uint32 nowMs) { p.setCurrentProgramAt (index, nowMs); }
    void applyPreset (std::vector<float> values, const std::vector<vorn::SeqPattern>& patterns, float seqRate,
                      float swing, double startMs)
    {
        p.applyPreset (std::move (values), patterns, seqRate, swing, startMs);
    }
    void pushUndo (const juce::String& label) { p.pushUndo (label); }
    void pushPatternUndo (VornSynthProcessor::PatternUndo step) { p.pushPatternUndo (std::move (step)); }
    std::vector<VornSynthProcessor::UndoStep> undoSteps() const { return p.undoStepsCopy(); }
    std::vector<VornSynthProcessor::PatternUndo> patternUndos() const { return p.patternUndosCopy(); }

    // --- the 50 ms timer's log steps at a given millisecond counter ---
    void logTransportAt (juce::uint32 nowMs) { p.logTransportAt (nowMs); }
    void checkLoadedStateAt (juce::uint32 nowMs) { p.checkLoadedStateAt (nowMs); }
};

inline ProcessorInternals internals (VornSynthProcessor& p) { return { p }; }

} // namespace vorntest
