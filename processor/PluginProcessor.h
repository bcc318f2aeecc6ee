#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include "engine/Engine.h"
#include "params/Params.h"
#include "presets/FactoryPresets.h"
#include "processor/core/BlockRenderer.h"
#include "processor/core/NoteHandler.h"
#include "processor/core/SideChain.h"
#include "processor/core/Transport.h"
#include "sequencer/SeqRecords.h"
#include "sequencer/Sequencer.h"

#include <atomic>
#include <map>
#include <mutex>
#include <vector>

// The plug-in as the host sees it: buses, the 581 host parameters bound to the
// patch record, programs and state.
class VornSynthProcessor : public juce::AudioProcessor,
                           public juce::AudioProcessorParameter::Listener,
                           private juce::Timer,
                           // JUCE 7 finds VST3 extensions by casting the processor.
                           public juce::VST3ClientExtensions
{
public:
    // One host parameter's raw value cell and the patch field it feeds.
    struct Binding
    {
        std::atomic<float>* source = nullptr;
        float* floatTarget = nullptr;
        int* intTarget = nullptr;
    };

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

    // Copies every host parameter's current value into the live patch (once per block).
    void applyBindings() noexcept;
    const vorn::Params& livePatch() const noexcept { return params; }

    // --- settings shared by every instance on the machine -----------------
    static juce::File settingsFile();
    static void saveGlobalViewScale (float scale);
    static bool loadGlobalShowInfo();
    static void saveGlobalShowInfo (bool on);
    static float loadGlobalViewScale();

    juce::AudioProcessorValueTreeState apvts;

    // Host order (the registry walk) for bindings; tree order for the flat lists.
    std::vector<Binding> bindings;
    std::vector<juce::RangedAudioParameter*> paramList;
    std::vector<std::atomic<float>*> paramValues;
    std::vector<bool> keepOnPreset;
    std::map<juce::String, size_t> paramIndex;

    double constructEndMs = 0.0;
    std::atomic<float> viewScale { 0.85f };
    std::atomic<bool> presetModified { false };
    std::atomic<bool> bulkApply { false };

    // --- presets, programs and undo ------------------------------------------
    // A row of the factory table; its index is the host program number.
    using Preset = vorn::FactoryPreset;
    static const std::vector<Preset>& presets();

    // One whole-state undo step: everything a preset load replaces.
    struct UndoStep
    {
        juce::String label;
        std::vector<float> values;  // raw value of every host parameter, host order
        vorn::SeqPattern patterns[vorn::kSeqBankPatterns];
        int chain[vorn::kSeqChainSlots] = {};
        int chainLength = 0;
        int edit = 0, cued = 0, viewBank = 0;
        int program = 0;
        bool chainOn = false;
        bool presetModified = false;
        juce::String presetName, presetCategory;
    };

    // One pattern as it was before a generator run changed it.
    struct PatternUndo
    {
        int index = 0;
        vorn::SeqPattern pattern;
        juce::String label;
    };

    static constexpr size_t kMaxUndoSteps = 10;
    static constexpr size_t kMaxPatternUndos = 20;

    // The loaded preset as one consistent copy.
    struct PresetIdentity
    {
        int program = 0;
        juce::String name, category;
        bool modified = false;
    };
    PresetIdentity presetIdentity() const;

    // The host's program change, with the 32-bit millisecond counter given.
    void setCurrentProgramAt (int index, juce::uint32 nowMs);
    // Applies factory row `index`: fromUi is false only for the host's program change.
    void applyProgram (int index, bool fromUi);
    // The one road of every preset to the host parameters: one bulk write in
    // which the step, sequencer and key settings keep their values (keepOnPreset);
    // patterns, when there are any, go into the bank shown and bring their
    // sequencer settings.
    void applyPreset (std::vector<float> values, const std::vector<vorn::SeqPattern>& presetPatterns,
                      float seqRate, float swing, double startMs);

    // One value per host parameter, host order: the patch's values.
    std::vector<float> patchValues (const vorn::Params& patch) const;
    // Whether the live parameters differ from the loaded preset.
    bool differsFromPreset() const;
    // A factory row's values by parameter id, or nothing when `name` is not
    // exactly that row's name (then the preset is a user preset of that name).
    static std::map<juce::String, float> factoryReference (int row, const juce::String& name);
    // Whether any live parameter named in `reference` is off by more than
    // max(|v|, 1) * 0.0001; ids the processor does not know are skipped.
    bool differsFrom (const std::map<juce::String, float>& reference) const;
    // The live parameters as a patch record (for offline rendering).
    vorn::Params snapshotParams() const;

    // --- the state chunk ----------------------------------------------------
    // A copy of the parameter state with one "PARAM" per host parameter.
    juce::ValueTree fullState();
    // Applies a state tree; `report` holds the first line of the log entry.
    void restoreTree (juce::ValueTree tree, juce::String report);
    // A user preset file's values by id, as the comparison with the loaded preset reads them.
    static std::map<juce::String, float> userPresetReference (const juce::File& file);

    // The bank as a "PATTERNS" tree, and back (edit, cued and shown patterns included).
    juce::ValueTree patternsToTree() const;
    void patternsFromTree (const juce::ValueTree& tree, bool unused = false);
    // The eight patterns of bank 0..3 as the bank text.
    juce::String bankToText (int bank);
    // Randomise (vary false) or Vary the edit pattern; the run can be undone.
    void generatePattern (bool vary, juce::uint32 seed);

    // Undo: a whole-state step before a preset load, a pattern step before a generator run.
    void pushUndo (const juce::String& label);
    bool undoLastLoad();                  // restores the newest whole-state step
    bool undoPatternChange();             // restores the newest pattern step
    juce::String undoLabel() const;       // the newest whole-state step's label, or empty
    bool hasPatternUndo() const;
    size_t undoDepth() const;
    size_t patternUndoDepth() const;
    void pushPatternUndo (PatternUndo step);
    std::vector<UndoStep> undoStepsCopy() const;
    std::vector<PatternUndo> patternUndosCopy() const;

    // Writes every value that moves beyond max(|v|, 1) * 1e-6, notifying the
    // host once per written parameter; non-finite values are skipped. Call
    // inside a bulk write. Returns the number written.
    int writeChangedParameters (const std::vector<float>& values);

    std::atomic<int> patternLoadCount { 0 };

    // Guarded by stateLock: the preset identity, the undo stacks, the restore
    // time and the load snapshot. The host may restore state or change programs
    // on its own thread while the editor and the timer read these; the lock is
    // held only while they are copied or replaced, never across a parameter
    // write or a call into the host, and never on the audio thread.
    mutable std::mutex stateLock;
    int program = 0;
    juce::String presetName { "Twang Bass" }, presetCategory { "Bass" };
    bool stateRestored = false;
    juce::uint32 restoreTimeMs = 0;
    std::vector<UndoStep> undoSteps;
    std::vector<PatternUndo> patternUndos;

    // --- card presets (presets/CardPresets.cpp) -----------------------------
    // A card kind's folder name ("osc" -> "Oscillator"; empty: no card presets),
    // its folder under the user's Music folder (not created here), the file a
    // typed preset name saves to (the user presets' rule; the empty file when
    // the name has nothing usable), the check that a file is a card preset of
    // a kind, and the kind's presets newest first.
    static juce::String cardPresetFolderName (const juce::String& kind);
    static juce::File cardPresetFolder (const juce::String& kind);
    static juce::File cardPresetFile (const juce::String& kind, const juce::String& name);
    static std::unique_ptr<juce::XmlElement> readCardPreset (const juce::File& file, const juce::String& kind);
    static std::vector<juce::File> cardPresets (const juce::String& kind);

    // --- pattern bank ------------------------------------------------------
    // Writers (message thread, host state thread) change patterns, chain and
    // chainLength only inside writeBank(); the audio thread try-locks once per
    // block and keeps its own copy when the lock is busy.
    static constexpr int kNumPatterns = vorn::kSeqBankPatterns;
    static constexpr int kChainSize = vorn::kSeqChainSlots;

    struct Bank
    {
        vorn::SeqPattern patterns[kNumPatterns];
        int chain[kChainSize] = {};
        int chainLength = 0;
    };

    template <typename Change>
    void writeBank (Change&& change)
    {
        const juce::SpinLock::ScopedLockType lock (patternLock);
        change();
        ++bankVersion;
    }

    // Consistent copies for any thread but the audio thread (they do not bump the version).
    Bank copyBank() const;
    vorn::SeqPattern lockedPattern (int index) const;

    void resetPatterns (bool unused = false);
    vorn::SeqPattern patternFromParams() const;
    void saveBack();
    void showInParams (int index, bool saveBackFirst);
    void updatePatterns();
    vorn::SeqPattern getPattern (int index);
    void setPattern (int index, const vorn::SeqPattern& pattern);

    // Brackets a write of many host parameters that is not a user edit: the
    // audio thread keeps its step copy and the preset is not marked modified.
    class BulkWrite
    {
    public:
        explicit BulkWrite (VornSynthProcessor& p);
        ~BulkWrite();
        // Clears the modified-guard early while the counters still cover later work.
        void releaseFlag();

    private:
        VornSynthProcessor& proc;
        bool flagReleased = false;
        JUCE_DECLARE_NON_COPYABLE (BulkWrite)
    };

    // Sets one host parameter to a plain value, notifying the host and listeners.
    void setParameterPlain (juce::RangedAudioParameter& param, float plainValue);

    vorn::SeqPattern patterns[kNumPatterns];
    int chain[kChainSize] = {};
    int chainLength = 0;
    mutable juce::SpinLock patternLock;
    std::atomic<int> bankVersion { 0 };
    std::atomic<int> paramWriteGeneration { 0 };
    std::atomic<int> bulkWriteDepth { 0 };
    std::atomic<int> editPattern { 0 }, cuedPattern { 0 }, viewBank { 0 };
    std::atomic<bool> chainOn { false };

    // Published by the audio thread once per block.
    std::atomic<int> playingPattern { -1 }, chainPosition { -1 }, keyTranspose { 0 };
    std::atomic<int> currentStep { -1 };   // step of the playing pattern the sequencer is on, -1 while stopped
    std::atomic<bool> seqRunning { false };
    std::atomic<int> audioBlockCount { 0 };
    std::atomic<int> transportState { -1 }; // -1 no position from the host, 0 stopped, 1 playing
    std::atomic<double> hostPpq { 0.0 };
    std::atomic<int> blockSize { 0 };

    // --- preset list and user preset files (message thread) ---------------
    // One browsable preset: a factory row (program >= 0) or a user file.
    struct PresetInfo
    {
        juce::String name, category;
        juce::File file;              // user presets only
        int program = -1;             // the factory row, -1 for a user preset
        bool isPattern = false;       // brings patterns (the PATTERNS tab)
        juce::String description, modWheel;
        juce::String author { "Plumora" };
        juce::String id;              // "factory/<name>" or "user/<path below the preset folder>"
    };

    // The factory rows in table order, then the user's preset files sorted by
    // category and name; reads the disk anew on every call.
    std::vector<PresetInfo> scanPresets() const;
    // Indices into `list`, in list order, of the entries the browser shows.
    static std::vector<int> browse (const std::vector<PresetInfo>& list, bool patterns, const juce::String& filter,
                                    const juce::String& search, const juce::StringArray& favourites);
    // The categories the save panel offers.
    static juce::StringArray presetCategories (bool patterns);
    static juce::File userPresetFolder();    // <Music>/Plumora/VornSynth/Presets
    static juce::File favouritesFile();      // <Music>/Plumora/VornSynth/favourites/favourites.txt
    // Where the user preset of this name and category lives; always a file
    // inside userPresetFolder(), or the empty file when the name has nothing
    // usable left after trimming and legalising (the save panel refuses it).
    static juce::File userPresetFile (const juce::String& name, const juce::String& category);
    // Applies a list entry: a factory row, or a user file on top of "Init".
    void loadPreset (const PresetInfo& entry);
    // The same for a user preset already parsed (a file's root element).
    // False, with nothing changed, when it is no user preset.
    bool loadPresetXml (const juce::XmlElement& root, const PresetInfo& entry);

    // --- pattern export (message thread) ----------------------------------
    // The patterns an export or render plays, after a save-back: the chain in
    // order when `chain` is set and the chain is not empty, else the edit pattern.
    std::vector<vorn::SeqPattern> exportRun (bool chain);
    // "VornSynth Chain A1-B3" or "VornSynth C4": file name, render name and track name.
    juce::String exportName (bool chain) const;
    // Writes the Standard MIDI File of exportRun (chain) to `file`, replacing
    // it only once the new file is complete. "" on success, else a message.
    juce::String writeMidiFile (bool chain, const juce::File& file);
    // <Music>/Plumora/VornSynth/Patterns (not created here).
    static juce::File patternFolder();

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

    std::atomic<float> kickPitch { 0.0f };      // Hz, 0 until a kick is measured
    std::atomic<bool> sidechainActive { false };
    std::atomic<float> duckMeters[2] {};        // side-chain input peak, duck follower level

    vorn::SideChainAnalyser sideChain;          // audio thread
    vorn::KickStream kickStream;                // audio thread to tuner thread
    vorn::KickPitchTracker kickTracker;         // tuner thread
    TunerThread tunerThread { *this };

    // --- values the audio thread publishes for the editor -------------------
    static constexpr int kNumModViews = vorn::kNumReadouts;
    static constexpr int kScopeColumns = 256;
    std::atomic<float> outputPeak { 0.0f };           // max-hold: the editor takes it with exchange (0)
    std::atomic<float> compMeters[2] {};              // max-hold: gain reduction (dB), input level
    std::atomic<float> pumpScopeMin[kScopeColumns] {}; // two seconds of the pump's lowest gain
    std::atomic<float> pumpScopePeak[kScopeColumns] {};
    std::atomic<int> pumpScopeIndex { 0 };
    std::atomic<float> pumpPhase { 0.0f };
    std::atomic<int> displayNote { -1 };
    std::atomic<float> displayPitchHz { 0.0f };
    std::atomic<float> modViewValue[kNumModViews] {};
    std::atomic<int> modViewKind[kNumModViews] {};
    std::atomic<double> hostTempo { 120.0 };

    // Written by the editor, read by the audio thread.
    std::atomic<float> freeTempo { 120.0f };          // tempo while the host gives none
    std::atomic<bool> previewPlaying { false };       // the sequencer page's preview

    // --- the audio thread's own state ------------------------------------
    vorn::Engine engine;
    vorn::Sequencer sequencer;
    vorn::NoteHandler notes { engine, params };
    vorn::BlockRenderer renderer { engine, notes };
    vorn::TransportClock transportClock;
    vorn::SeqPattern audioPatterns[kNumPatterns];
    int audioChain[kChainSize] = {};
    int audioChainLength = 0;
    int audioBankVersion = -1;
    std::vector<float> pumpGainCurve;
    float scopeColumnMin = 1.0f, scopeColumnPeak = 0.0f;
    int scopeColumnCount = 0;

    // --- diagnostic log steps of the 50 ms timer -------------------------
    void logTransport();
    void checkLoadedState();
    // The same with the 32-bit millisecond counter given (differences wrap).
    void logTransportAt (juce::uint32 nowMs);
    void checkLoadedStateAt (juce::uint32 nowMs);

    // Parameter values right after the last state restore, looked at again 3 s
    // later. Guarded by stateLock.
    std::map<juce::String, float> loadSnapshot;
    juce::uint32 loadSnapshotMs = 0;

private:
    void timerCallback() override;
    static BusesProperties makeBuses();

    // The steps of the audio callback, in the order it takes them.
    void refreshLivePatch() noexcept;
    void takeBankSnapshot() noexcept;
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

    static double constructStartMs;
    bool prepareLogged = false;
    bool seqWasRunning = false; // message thread: seqRunning at the previous tick


    // Transport and stall watch (message thread).
    int loggedTransportState = -2, loggedSeqOn = -1, lastBlockCount = 0;
    juce::uint32 lastBlockChangeMs = juce::Time::getMillisecondCounter();
    bool stallLogged = false;

    // The step parameters, cached at construction: [step][note, oct, gate, acc, slide, mod].
    juce::RangedAudioParameter* stepParams[vorn::kSeqSteps][6] = {};
    std::atomic<float>* stepValues[vorn::kSeqSteps][6] = {};
    juce::RangedAudioParameter* seqLenParam = nullptr;
    std::atomic<float>* seqLenValue = nullptr;
    double sampleRate = 44100.0;

    // The live patch: refilled from the host parameters at the start of every block.
    vorn::Params params;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (VornSynthProcessor)
};
