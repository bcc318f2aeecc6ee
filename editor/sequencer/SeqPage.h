#pragma once

// The Sequencer tab: the step editor of the 16-step sequencer, the four banks
// of eight patterns, the chain, the transport and generation controls and the
// buttons of pattern exchange. It holds no pattern data of its own: the steps
// are the step host parameters, which mirror the edit pattern of the
// processor's bank, and banks, cue, chain and playback live in the processor.
// A 66 ms tick mirrors that state into the controls, touching them only when
// a hash of what they show has changed.

#include "BankFiles.h"
#include "DragHandle.h"
#include "SeqLanes.h"
#include "SeqWidgets.h"

#include "editor/look/Confirmation.h"
#include "editor/look/ControlBank.h"
#include "editor/look/Page.h"
#include "editor/look/ValueSlider.h"

#include <array>
#include <memory>

class EditorLink;

class SeqPage : public Page,
                public juce::Timer
{
public:
    explicit SeqPage (EditorLink& processor);
    ~SeqPage() override;

    static constexpr int kWidth = 1000, kHeight = 624;
    static constexpr int kStatusTicks = 90; // about 6 s of 66 ms ticks

    // One step's column of controls.
    struct StepControls
    {
        juce::Label* number = nullptr; // owned by the page's ControlBank
        std::unique_ptr<NoteBox> note;
        std::unique_ptr<CycleButton> octave;
        std::unique_ptr<CycleButton> gate;
        std::unique_ptr<juce::TextButton> accent;
        std::unique_ptr<juce::TextButton> slide;
        std::unique_ptr<juce::ButtonParameterAttachment> accentAttachment;
        std::unique_ptr<juce::ButtonParameterAttachment> slideAttachment;
    };

    // The page x of step i's column.
    static int columnX (int step);

    void select (int step);
    void refresh (bool force);
    void pickPattern (int index);
    void timerCallback() override;
    void paint (juce::Graphics&) override;

    // Asks "Replace" or "Cancel" in a dialog in front of the editor; a page
    // that closes first leaves it unanswered (Cancel).
    void askReplaceInDialog (const juce::File& chosen, const juce::File& target, std::function<void (bool)> answer);

    // Shows a message in the status line for kStatusTicks ticks.
    void showStatus (const juce::String& text);
    // Whether exports and renders take the chain rather than the edit pattern.
    bool exportsChain() const { return exportChainButton.getToggleState(); }
    // " (the chain is empty, so this is the pattern)" when the chain is chosen
    // but empty, else empty.
    juce::String chainNote() const;

    // Chain edits: the page's own copy of the entries is written back under
    // the bank lock as a whole.
    void rewriteChain (const std::vector<int>& entries);
    void removeChainEntry (int i);

    // The pattern every step of which is note C at octave 0, gated, plain.
    static vorn::SeqPattern blankPattern();
    static bool isBlank (const vorn::SeqPattern&);

    ControlBank controls;
    EditorLink* processor = nullptr;
    juce::Label statusLabel, nowLabel;
    int statusTicks = 0;
    int blinkPhase = 0;
    juce::uint64 lastStateHash = 0;
    std::array<juce::TextButton, 4> bankButtons;
    std::array<PatternButton, 8> patternButtons;
    std::array<PatternButton, 16> chainButtons;
    juce::TextButton saveBankButton { "Save Bank" }, loadBankButton { "Load Bank" }, copyButton { "Copy" },
        pasteButton { "Paste" }, clearButton { "Clear" }, copyBankButton { "Copy Bank" },
        pasteBankButton { "Paste Bank" };
    juce::ToggleButton chainModeButton { "Chain mode" };
    juce::TextButton addButton { "+ Add" }, removeButton { "Remove" }, clearChainButton { "Clear" };
    DragHandle dragHandle;
    juce::TextButton exportPatternButton { "Pattern" }, exportChainButton { "Chain" };
    juce::TextButton exportMidiButton { "Export MIDI" }, renderButton { "Render WAV" };
    ValueSlider tempo;
    std::unique_ptr<juce::FileChooser> fileChooser;
    // Save Bank's question before it replaces a file the chooser did not warn
    // about; askReplaceInDialog unless a test answers itself.
    exchange::AskReplace askReplace;
    Confirmation replaceQuestion;
    bool rendering = false;
    int stepStateHash = -1;
    int selectedStep = 0;
    SeqView view;
    SeqModLane modLane;
    std::array<StepControls, 16> steps;
    PianoPicker picker;
    PreviewButton preview;
    juce::TextButton randomiseButton { "Randomise" }, varyButton { "Vary" }, undoButton { "Undo" };
    std::array<bool, 16> tieFlags {};

    juce::Label* scaleHint = nullptr; // owned by controls
    bool standalone = false;          // the tempo slider and Render WAV instead of Preview

private:
    void pick (int key);
    void stepDisplay();
    void writeGesture (const juce::String& id, float plainValue);

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SeqPage)
};

// The tab's page for a processor (the main panel's factory).
std::unique_ptr<juce::Component> makeSeqPage (EditorLink&);
