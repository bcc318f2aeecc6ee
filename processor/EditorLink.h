#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include "processor/core/BackgroundJobs.h"
#include "processor/core/PublishedValues.h"
#include "sequencer/SeqRecords.h"
#include "state/HostParameters.h"
#include "state/PatternBank.h"
#include "state/PresetPayload.h"
#include "state/PresetRecord.h"

#include <vector>

// What the editor may do with the processor, and all it sees of it: the
// parameter state its controls bind to, the values the audio thread, the
// tuner thread and the preset apply publish, and the named operations below
// for everything else it reads or changes. Presets are made by the preset
// library (presets/) and handed over whole. Message thread, unless a comment
// says otherwise.
class EditorLink
{
public:
    virtual ~EditorLink() = default;

    // --- what the editor binds to and reads ----------------------------------
    // The parameter state every control of the editor is bound to.
    virtual juce::AudioProcessorValueTreeState& parameterState() noexcept = 0;
    // The host parameters in host order with their raw value cells.
    virtual const vornstate::HostParameters& hostParameters() const noexcept = 0;
    // Read-only values published by the audio and tuner threads and the preset apply.
    virtual const vorn::PublishedValues& published() const noexcept = 0;
    // The high-resolution millisecond counter when the processor was built.
    virtual double builtAtMs() const noexcept = 0;
    // The plug-in as its host sees it (its format, its sample rate).
    juce::AudioProcessor& audioProcessor() noexcept { return parameterState().processor; }

    // --- the view and the free-running clock (any thread) --------------------
    // The editor's scale, 0.6..1.6 (clamped); saved with the state.
    virtual float viewScale() const noexcept = 0;
    virtual void setViewScale (float scale) noexcept = 0;
    // The sequencer page's Preview: while it is on and the host is stopped,
    // the sequence runs on its own clock; the host starting to play ends it.
    virtual bool previewPlaying() const noexcept = 0;
    virtual void setPreviewPlaying (bool on) noexcept = 0;
    // The tempo while the host gives none, 40..250 BPM (non-finite ignored).
    virtual float freeTempo() const noexcept = 0;
    virtual void setFreeTempo (float bpm) noexcept = 0;

    // --- the pattern bank and the step parameters ------------------------------
    // The bank, the edit and cued patterns, the bank shown and chain mode.
    virtual vornstate::PatternBank& patternBank() noexcept = 0;
    virtual const vornstate::PatternBank& patternBank() const noexcept = 0;
    // The 50 ms timer's step, also run at once after a cue: edits of the step
    // parameters saved back into the bank, the pattern playing (or cued)
    // shown in them.
    virtual void updatePatterns() = 0;
    // After a save-back: a bank pattern, and a pattern put into the bank (and
    // into the step parameters when it is the edit pattern).
    virtual vorn::SeqPattern getPattern (int index) = 0;
    virtual void setPattern (int index, const vorn::SeqPattern& pattern) = 0;
    // The bank as a "PATTERNS" tree with its places, and back.
    virtual juce::ValueTree patternsToTree() const = 0;
    virtual void patternsFromTree (const juce::ValueTree& tree) = 0;
    // The eight patterns of bank 0..3 as the bank text.
    virtual juce::String bankToText (int shown) = 0;
    // Randomise (vary false) or Vary the edit pattern; each run can be undone.
    virtual void generatePattern (bool vary, juce::uint32 seed) = 0;
    virtual bool undoPatternChange() = 0;
    virtual bool hasPatternUndo() const = 0;

    // --- exports ---------------------------------------------------------------------
    // The patterns an export or render plays, after a save-back: the chain in
    // order when `chain` is set and the chain is not empty, else the edit pattern.
    virtual std::vector<vorn::SeqPattern> exportRun (bool chain) = 0;
    // "VornSynth Chain A1-B3" or "VornSynth C4": file name, render name and track name.
    virtual juce::String exportName (bool chain) const = 0;
    // Writes the Standard MIDI File of exportRun (chain) to `file`, replacing
    // it only once the new file is complete. "" on success, else a message.
    virtual juce::String writeMidiFile (bool chain, const juce::File& file) = 0;
    // The tempo exports and renders play at: the host's when the last audio
    // block had one, else the free tempo, also before any block ran.
    virtual double exportTempo() const noexcept = 0;
    // Threads the editor starts (the WAV render): they run on when the editor
    // closes and end before the processor does.
    virtual vorn::BackgroundJobs& backgroundJobs() noexcept = 0;

    // --- presets and undo ------------------------------------------------------------
    // The loaded preset as one consistent copy.
    virtual vornstate::PresetIdentity presetIdentity() const = 0;
    // The one road of every preset to the host parameters: an undo step when
    // it leaves one, its identity, then one bulk write in which the step,
    // sequencer and key settings keep their values; patterns, when there are
    // any, go into the bank shown and bring their sequencer settings.
    virtual void applyPreset (const vornstate::PresetPayload& preset) = 0;
    // The sound was just saved as the user preset `name` in `category`: that
    // is now the loaded preset, unmodified.
    virtual void presetSaved (const juce::String& name, const juce::String& category) = 0;
    // Restores the newest whole-state step (taken before each preset load).
    virtual bool undoLastLoad() = 0;
    virtual juce::String undoLabel() const = 0; // the newest step's label, or empty
    virtual size_t undoDepth() const = 0;
    // A copy of the parameter state with one "PARAM" per host parameter, as
    // a user preset file holds it.
    virtual juce::ValueTree fullState() = 0;
};
