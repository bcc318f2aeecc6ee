#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include "engine/Engine.h"
#include "params/Params.h"
#include "processor/ParameterAnnouncer.h"
#include "processor/core/BackgroundJobs.h"
#include "processor/core/BlockRenderer.h"
#include "processor/core/NoteHandler.h"
#include "processor/core/PublishedValues.h"
#include "processor/core/SideChain.h"
#include "processor/core/Transport.h"
#include "sequencer/SeqRecords.h"
#include "sequencer/SeqText.h"
#include "sequencer/Sequencer.h"
#include "state/HostParameters.h"
#include "state/PatternBank.h"
#include "state/PresetPayload.h"
#include "state/PresetRecord.h"
#include "state/StepParameters.h"

#include <atomic>
#include <map>
#include <mutex>
#include <vector>

namespace vorntest {
struct ProcessorInternals;
}

// The plug-in as the host sees it: buses, the 581 host parameters bound to the
// patch record, programs and state.
//
// The editor reaches it in three ways: the parameter state `apvts` for its
// controls, the read-only `published()` values for what the audio thread, the
// tuner thread and the preset apply report, and the named operations below
// for everything it changes. Every other member is the processor's own.
class VornSynthProcessor : public juce::AudioProcessor,
                           public juce::AudioProcessorParameter::Listener,
                           private juce::Timer,
                           // JUCE 7 finds VST3 extensions by casting the processor.
                           public juce::VST3ClientExtensions
{
public:
    VornSynthProcessor();
    ~VornSynthProcessor() override;

    const juce::String getName() const override { return "VornSynth"; }

    void prepareToPlay (double sampleRate, int maximumExpectedSamplesPerBlock) override;
    void releaseResources() override;
    void processBlock (juce::AudioBuffer<float>&, juce::MidiBuffer&) override;
    using juce::AudioProcessor::processBlock;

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

    void parameterValueChanged (int parameterIndex, float newValue) override;
    void parameterGestureChanged (int, bool) override {}

    // --- parameter model ---------------------------------------------------
    static juce::AudioProcessorValueTreeState::ParameterLayout createLayout();
    static std::pair<juce::String, juce::String> parameterFolder (const juce::String& id);
    static bool keepsOnPreset (const juce::String& id);

    // The parameter state every control of the editor is bound to.
    juce::AudioProcessorValueTreeState apvts;

    // The host parameters and their raw value cells, in host order.
    const vornstate::HostParameters& hostParameters() const noexcept { return hostParams; }

    // --- what the editor reads and what it sets ----------------------------
    const vorn::PublishedValues& published() const noexcept { return publishedValues; }

    // The high-resolution millisecond counter when construction ended.
    double builtAtMs() const noexcept { return constructEndMs; }

    // The sequencer page's Preview: while it is on and the host is stopped,
    // the sequence runs on its own clock; the host starting to play ends it.
    bool previewPlaying() const noexcept { return previewOn.load(); }
    void setPreviewPlaying (bool on) noexcept { previewOn.exchange (on); }

    // The tempo while the host gives none, 40..250 BPM (non-finite ignored).
    float freeTempo() const noexcept { return freeTempoBpm.load(); }
    void setFreeTempo (float bpm) noexcept;

    // The pattern bank, the edit and cued patterns, the bank shown and chain mode.
    vornstate::PatternBank& patternBank() noexcept { return bank; }
    const vornstate::PatternBank& patternBank() const noexcept { return bank; }

    // The editor's scale, 0.6..1.6 (clamped); saved with the state.
    float viewScale() const noexcept { return editorScale.load(); }
    void setViewScale (float scale) noexcept;

    // --- presets and undo ------------------------------------------------------
    // The loaded preset as one consistent copy.
    vornstate::PresetIdentity presetIdentity() const { return record.identity(); }

    // The one road of every preset (vornpresets makes them) to the host
    // parameters: an undo step when it leaves one, its identity, then one
    // bulk write in which the step, sequencer and key settings keep their
    // values; patterns, when there are any, go into the bank shown and bring
    // their sequencer settings.
    void applyPreset (const vornstate::PresetPayload& preset);
    // The sound was just saved as the user preset `name` in `category`: that
    // is now the loaded preset, unmodified.
    void presetSaved (const juce::String& name, const juce::String& category);

    // The live parameters as a patch record (for offline rendering).
    vorn::Params snapshotParams() const { return hostParams.snapshot(); }

    // --- the state chunk ----------------------------------------------------
    // A copy of the parameter state with one "PARAM" per host parameter.
    juce::ValueTree fullState();
    // Applies a state tree; `report` holds the first line of the log entry.
    void restoreTree (juce::ValueTree tree, juce::String report);

    // The bank as a "PATTERNS" tree, and back (edit, cued and shown patterns included).
    juce::ValueTree patternsToTree() const;
    void patternsFromTree (const juce::ValueTree& tree, bool unused = false);
    // The eight patterns of bank 0..3 as the bank text.
    juce::String bankToText (int shown);
    // Randomise (vary false) or Vary the edit pattern; the run can be undone.
    void generatePattern (bool vary, juce::uint32 seed);

    // Undo: a whole-state step is taken before each preset load, a pattern
    // step before each generator run; the editor pops them.
    bool undoLastLoad();            // restores the newest whole-state step
    bool undoPatternChange();       // restores the newest pattern step
    juce::String undoLabel() const; // the newest whole-state step's label, or empty
    bool hasPatternUndo() const;
    size_t undoDepth() const;

    // --- the patterns in the step parameters ----------------------------------
    // The 50 ms timer's step: edits of the step parameters saved back into the
    // bank, and the pattern playing (or cued) shown in them.
    void updatePatterns();
    // After a save-back: the bank's pattern, and a pattern put into the bank
    // (and the step parameters when it is the edit pattern).
    vorn::SeqPattern getPattern (int index);
    void setPattern (int index, const vorn::SeqPattern& pattern);

    // --- pattern export (message thread) ----------------------------------
    // The patterns an export or render plays, after a save-back: the chain in
    // order when `chain` is set and the chain is not empty, else the edit pattern.
    std::vector<vorn::SeqPattern> exportRun (bool chain);
    // "VornSynth Chain A1-B3" or "VornSynth C4": file name, render name and track name.
    juce::String exportName (bool chain) const;
    // Writes the Standard MIDI File of exportRun (chain) to `file`, replacing
    // it only once the new file is complete. "" on success, else a message.
    juce::String writeMidiFile (bool chain, const juce::File& file);
    // The tempo exports and renders play at: the host's when the last audio
    // block had one, else the free tempo (the standalone app's TEMPO knob),
    // also before any block ran or after the app's audio device stopped.
    double exportTempo() const noexcept;

    // Threads the editor starts (the WAV render): they run on when the editor
    // closes and end before the processor does (see BackgroundJobs).
    vorn::BackgroundJobs& backgroundJobs() noexcept { return jobs; }

private:
    // Tests reach the internal state in one place (tests/support/ProcessorInternals.h).
    friend struct vorntest::ProcessorInternals;

    // One host parameter's raw value cell and the patch field it feeds, in
    // the registry's order.
    struct Binding
    {
        std::atomic<float>* source = nullptr;
        float* floatTarget = nullptr;
        int* intTarget = nullptr;
    };

    void timerCallback() override;
    static BusesProperties makeBuses();

    // --- the audio callback's steps, in the order it takes them ------------
    // Copies every host parameter's current value into the live patch (once per block).
    void applyBindings() noexcept;
    void refreshLivePatch() noexcept;
    vorn::HostPosition readHostPosition (int numSamples) noexcept;
    void analyseSideChain (const juce::AudioBuffer<float>& buffer, int numSamples) noexcept;
    vorn::TransportDecision advanceTransport (const vorn::HostPosition& host, int numSamples,
                                              const juce::MidiBuffer& midi) noexcept;
    void runSequencer (const vorn::TransportDecision& transport, float* left, float* right, int numSamples) noexcept;
    void renderBetweenEvents (const juce::MidiBuffer& midi, int numSamples) noexcept;
    void publishModulation() noexcept;
    void applyPump (const vorn::TransportDecision& transport, float* left, float* right, int numSamples) noexcept;
    void publishPumpScope (int numSamples) noexcept;
    void publishDisplayVoice() noexcept;
    void publishMeters (const juce::AudioBuffer<float>& buffer, int numSamples) noexcept;
    double beatsPerSample() const noexcept;

    // --- presets and undo ----------------------------------------------------
    // The host's program change, with the 32-bit millisecond counter given.
    void setCurrentProgramAt (int index, juce::uint32 nowMs);
    // A preset's values, patterns and their sequencer settings written in one
    // bulk write (see applyPreset).
    void writePreset (std::vector<float> values, const std::vector<vorn::SeqPattern>& presetPatterns,
                      float seqRate, float swing, double startMs);
    void pushUndo (const juce::String& label);
    // Whether the live parameters differ from the loaded preset.
    bool differsFromPreset() const;

    // Writes every value that moves beyond max(|v|, 1) * 1e-6, notifying the
    // host once per written parameter; non-finite values are skipped. Call
    // inside a bulk write. Returns the number written.
    int writeChangedParameters (const std::vector<float>& values);


    // --- pattern bank and the step parameters --------------------------------
    void resetPatterns (bool unused = false);
    void saveBack();
    void showInParams (int index, bool saveBackFirst);

    // --- side chain: duck amount, kick onsets and the kick's pitch ---------
    // The audio thread analyses the side chain and streams the kick to the
    // tuner thread, which measures its pitch.
    class TunerThread : public juce::Thread
    {
    public:
        explicit TunerThread (VornSynthProcessor& p) : juce::Thread ("VornSynth kick tuner"), proc (p) {}
        void run() override;

    private:
        VornSynthProcessor& proc;
    };

    // Stops the tuner, resets the analysis, the stream and the tracker for
    // the rate and starts the tuner again (prepareToPlay).
    void resetSideChain (double newSampleRate, int maximumBlockSize);

    // --- diagnostic log steps of the 50 ms timer -------------------------
    void logTransport();
    void checkLoadedState();
    // The same with the 32-bit millisecond counter given (differences wrap).
    void logTransportAt (juce::uint32 nowMs);
    void checkLoadedStateAt (juce::uint32 nowMs);

    vornstate::HostParameters hostParams { apvts };
    std::vector<Binding> bindings;
    vornstate::StepParameters steps { hostParams };
    // What the plug-in sets itself reaches the host from the message thread.
    std::unique_ptr<ParameterAnnouncer> announcer;

    static double constructStartMs;
    double constructEndMs = 0.0;
    bool prepareLogged = false;

    // --- shared with the editor, the host's state thread and the audio thread ---
    vorn::PublishedValues publishedValues;
    std::atomic<float> editorScale { 0.85f };
    std::atomic<float> freeTempoBpm { 120.0f }; // tempo while the host gives none
    std::atomic<bool> previewOn { false };      // the sequencer page's preview

    // The loaded preset, the undo stacks and the restore's bookkeeping.
    vornstate::PresetRecord record;

    // The pattern bank and its hand-offs.
    vornstate::PatternBank bank;
    vornstate::BulkWrites writes;
    bool seqWasRunning = false; // message thread: seqRunning at the previous tick

    // The side chain's analysis and the kick tuner.
    vorn::SideChainAnalyser sideChain;  // audio thread
    vorn::KickStream kickStream;        // audio thread to tuner thread
    vorn::KickPitchTracker kickTracker; // tuner thread
    TunerThread tunerThread { *this };

    // --- the audio thread's own state ------------------------------------
    vorn::Engine engine;
    vorn::Sequencer sequencer;
    vorn::NoteHandler notes { engine, params };
    vorn::BlockRenderer renderer { engine, notes };
    vorn::TransportClock transportClock;
    vorn::HostReportCarry hostCarry;
    vornstate::AudioBankCopy audioBank;
    std::vector<float> pumpGainCurve;
    float scopeColumnMin = 1.0f, scopeColumnPeak = 0.0f;
    int scopeColumnCount = 0;

    // Transport and stall watch (message thread).
    int loggedTransportState = -2, loggedSeqOn = -1, lastBlockCount = 0;
    juce::uint32 lastBlockChangeMs = juce::Time::getMillisecondCounter();
    bool stallLogged = false;

    double sampleRate = 44100.0;

    // The live patch: refilled from the host parameters at the start of every block.
    vorn::Params params;

    vorn::BackgroundJobs jobs;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (VornSynthProcessor)
};
