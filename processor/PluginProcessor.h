#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include "processor/AudioCallback.h"
#include "processor/EditorLink.h"
#include "processor/MessageThreadHold.h"
#include "processor/ParameterAnnouncer.h"
#include "processor/TransportWatch.h"
#include "processor/core/BackgroundJobs.h"
#include "processor/core/PublishedValues.h"
#include "processor/core/SavedStateWatch.h"
#include "state/HostParameters.h"
#include "state/PatternBank.h"
#include "state/PresetPayload.h"
#include "state/PresetRecord.h"
#include "state/StepParameters.h"

#include <atomic>
#include <memory>
#include <optional>
#include <vector>

namespace vorntest {
struct ProcessorInternals;
}

// The plug-in as the host sees it: buses, the 581 host parameters bound to the
// patch record, programs and state. Thin glue: the state lives in the objects
// that own it (state/), the audio thread's work in AudioCallback, presets are
// made by the preset library (presets/); the editor sees only EditorLink.
//
// Threads: the host's audio thread runs processBlock; the message thread runs
// the editor and the 50 ms timer; the host may save and restore state and
// change programs on a thread of its own.
class VornSynthProcessor : public juce::AudioProcessor,
                           public juce::AudioProcessorParameter::Listener,
                           public EditorLink,
                           private juce::Timer,
                           // JUCE 7 finds VST3 extensions by casting the processor.
                           public juce::VST3ClientExtensions
{
public:
    VornSynthProcessor();
    ~VornSynthProcessor() override;

    // --- juce::AudioProcessor ---------------------------------------------------------
    const juce::String getName() const override { return "VornSynth"; }

    void prepareToPlay (double sampleRate, int maximumExpectedSamplesPerBlock) override;
    void releaseResources() override;
    void processBlock (juce::AudioBuffer<float>&, juce::MidiBuffer&) override;
    using juce::AudioProcessor::processBlock;
    // Silence, with the host's time followed through the bypass.
    void processBlockBypassed (juce::AudioBuffer<float>&, juce::MidiBuffer&) override;
    using juce::AudioProcessor::processBlockBypassed;

    double getTailLengthSeconds() const override { return 4.0; }
    bool acceptsMidi() const override { return true; }
    bool producesMidi() const override { return false; }
    bool isMidiEffect() const override { return false; }

    juce::AudioProcessorEditor* createEditor() override;
    bool hasEditor() const override { return true; }

    int getNumPrograms() override;
    int getCurrentProgram() override;
    void setCurrentProgram (int index) override;
    const juce::String getProgramName (int index) override;
    void changeProgramName (int, const juce::String&) override {}

    void getStateInformation (juce::MemoryBlock& destData) override;
    void setStateInformation (const void* data, int sizeInBytes) override;

    bool isBusesLayoutSupported (const BusesLayout& layout) const override;

    // The side chain is an aux bus: VST3 hosts must not route the track into it.
    bool getPluginHasMainInput() const override { return false; }

    // Any parameter change outside a bulk write marks the preset modified.
    void parameterValueChanged (int parameterIndex, float newValue) override;
    // The editor's gestures: the host hears of a change once the control is let go.
    void parameterGestureChanged (int, bool gestureIsStarting) override { savedState.gesture (gestureIsStarting); }

    // --- EditorLink (see there) -----------------------------------------------------
    juce::AudioProcessorValueTreeState& parameterState() noexcept override { return apvts; }
    const vornstate::HostParameters& hostParameters() const noexcept override { return hostParams; }
    const vorn::PublishedValues& published() const noexcept override { return publishedValues; }
    double builtAtMs() const noexcept override { return constructEndMs; }

    float viewScale() const noexcept override { return editorScale.load(); }
    void setViewScale (float scale) noexcept override;
    bool previewPlaying() const noexcept override { return previewOn.load(); }
    void setPreviewPlaying (bool on) noexcept override { previewOn.exchange (on); }
    float freeTempo() const noexcept override { return freeTempoBpm.load(); }
    void setFreeTempo (float bpm) noexcept override;

    vornstate::PatternBank& patternBank() noexcept override { return bank; }
    const vornstate::PatternBank& patternBank() const noexcept override { return bank; }
    void updatePatterns() override;
    vorn::SeqPattern getPattern (int index) override;
    void setPattern (int index, const vorn::SeqPattern& pattern) override;
    juce::ValueTree patternsToTree() const override;
    void patternsFromTree (const juce::ValueTree& tree) override;
    juce::String bankToText (int shown) override;
    void generatePattern (bool vary, juce::uint32 seed) override;
    bool undoPatternChange() override;
    bool hasPatternUndo() const override { return record.hasPatternUndo(); }

    std::vector<vorn::SeqPattern> exportRun (bool chain) override;
    juce::String exportName (bool chain) const override;
    juce::String writeMidiFile (bool chain, const juce::File& file) override;
    double exportTempo() const noexcept override;
    vorn::BackgroundJobs& backgroundJobs() noexcept override { return jobs; }

    vornstate::PresetIdentity presetIdentity() const override { return record.identity(); }
    void applyPreset (const vornstate::PresetPayload& preset) override;
    void presetSaved (const juce::String& name, const juce::String& category) override;
    bool undoLastLoad() override;
    juce::String undoLabel() const override { return record.undoLabel(); }
    size_t undoDepth() const override { return record.undoDepth(); }
    juce::ValueTree fullState() override;

private:
    // Tests reach the internal state in one place (tests/support/ProcessorInternals.h).
    friend struct vorntest::ProcessorInternals;

    static BusesProperties makeBuses();
    // Every 50 ms: the announcer's quiet-moment check, the pattern step and the log steps.
    void timerCallback() override;

    // --- presets and the state chunk --------------------------------------------------
    // The host's program change, at the 32-bit millisecond counter `nowMs`.
    void setCurrentProgramAt (int index, juce::uint32 nowMs);
    // A preset's values and patterns, with the sequencer settings its values
    // hold for them, written in one bulk write (see applyPreset).
    void writePreset (std::vector<float> values, const std::vector<vorn::SeqPattern>& presetPatterns, double startMs);
    // Inside writePreset's bulk write: a preset's patterns into the bank shown,
    // the first cued (and edited, unless the sequence runs), and `values` made
    // to show the edit pattern and take the preset's sequencer settings.
    void showPresetPatterns (std::vector<float>& values, const std::vector<float>& presetValues,
                             const std::vector<vorn::SeqPattern>& presetPatterns);
    // Writes every value that moves beyond max(|v|, 1) * 1e-6, notifying the
    // host once per written parameter; non-finite values are skipped. Call
    // inside a bulk write. Returns the number written.
    int writeChangedParameters (const std::vector<float>& values);
    void pushUndo (const juce::String& label);
    // Whether the live parameters differ from the loaded preset's values.
    bool differsFromPreset() const;
    // Applies a state tree; `report` holds the first line of the log entry.
    void restoreTree (juce::ValueTree tree, juce::String report);
    // The log's look at what moved since the last restore, 3 s after it.
    void checkLoadedStateAt (juce::uint32 nowMs);
    // The transport's log line, when it is due.
    void logTransportAt (juce::uint32 nowMs);
    // Tells the host that the state it saves changed where it cannot see it
    // (state:StateChanged for an LV2), when the watch says so.
    void tellHostOfEdits (juce::uint32 nowMs);
    vorn::SavedStateWatch::Look bankLook() const noexcept;

    // --- the bank's edit pattern in the step parameters --------------------------------
    void resetPatterns();
    void saveBack(); // step edits into the bank (skipped during a bulk write)
    void showInParams (int index, bool saveBackFirst);

    // Destroyed off the message thread, the instance holds the message thread
    // still from before its timers stop until its last member has gone: this
    // member is declared first so that it goes last.
    std::optional<MessageThreadHold> messageThreadHeld;

    // The parameter state and the host parameters' table, the step parameters among them.
    juce::AudioProcessorValueTreeState apvts;
    vornstate::HostParameters hostParams { apvts };
    vornstate::StepParameters steps { hostParams };

    // Shared with the editor, the host's state thread and the audio thread.
    vorn::PublishedValues publishedValues;
    std::atomic<float> editorScale { 0.85f };
    std::atomic<float> freeTempoBpm { 120.0f };
    std::atomic<bool> previewOn { false };
    vornstate::PatternBank bank;
    vornstate::BulkWrites writes;
    vornstate::PresetRecord record;   // the loaded preset, the undo stacks, the restore's bookkeeping
    vorn::SavedStateWatch savedState; // what of the saved state changed that the host cannot see

    AudioCallback audio { { *this, apvts, bank, writes, previewOn, freeTempoBpm, publishedValues } };

    // Message thread.
    std::unique_ptr<ParameterAnnouncer> announcer; // what the plug-in sets itself reaches the host from here
    TransportWatch transportWatch;
    bool seqWasRunning = false; // seqRunning at the previous tick
    bool ownChanges = false;    // the timer's changes or the announcer's re-telling run: no edit
    bool prepareLogged = false;
    // Set before the bases are built, so not a member; hosts may build
    // instances on several threads at once, each thread its own.
    static thread_local double constructStartMs;
    double constructEndMs = 0.0;

    vorn::BackgroundJobs jobs;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (VornSynthProcessor)
};
