/*
 * Builds the sequencer page and keeps it in step with the processor: pattern banks, chain, sixteen
 * step columns, lanes, key picker and export. Controls change the pattern bank or the step
 * parameters, and a 66 ms timer reads both back, through refresh() for patterns and chain and
 * stepDisplay() for the step cells. Each compares a hash of what it shows with the last one and
 * returns early when they match. refresh (true) or a stepStateHash of -1 asks for a redraw
 * regardless. selectedStep links the note cells, both lanes and the picker, so it is changed
 * through select().
 */
#include "SeqPage.h"

#include "BankFiles.h"
#include "MidiExportActions.h"
#include "PatternClipboard.h"
#include "WavRender.h"

#include "editor/look/Fonts.h"
#include "editor/look/Palette.h"
#include "params/ChoiceLists.h"
#include "processor/EditorLink.h"
#include "sequencer/Scales.h"
#include "sequencer/SeqText.h"

#include <cmath>

namespace {

// Seed and multiplier of the running hash with which refresh() detects a change in what it shows.
// The hash lives only in memory, so the values can change without affecting saved data.
constexpr juce::uint64 kHashStart = 1469598103934665603ull;
constexpr juce::uint64 kHashPrime = 1099511628211ull;

// Folds one value into the hash. The xor comes before the multiply, so the order of the values
// counts: a chain of 2, 5 hashes differently from 5, 2. The offset turns the common "none" value
// -1 into 6, and the cast through a signed 64-bit type gives lower values a defined bit pattern
// too.
void mix (juce::uint64& h, int v)
{
    h = (h ^ (juce::uint64) (juce::int64) (v + 7)) * kHashPrime;
}

juce::String nameOf (int index)
{
    return juce::String (vorn::seqPatternName (index));
}

juce::String stepParamId (int step, vorn::SeqField field)
{
    return juce::String (vorn::stepId (step, field));
}

// Tints a button with `colour` (its text too), or takes the tint away.
void setLit (juce::Button& button, juce::Colour colour, juce::Colour textColour)
{
    // An ARGB of 0 is the signal to remove the tint, so a fully transparent black can't be used as
    // one. The text colour is set for both toggle states because a note cell is toggled on while
    // its step is selected and must keep its tint then.
    if (colour.getARGB() != 0)
    {
        button.getProperties().set ("lit", (int) colour.getARGB());
        button.setColour (juce::TextButton::textColourOffId, textColour);
        button.setColour (juce::TextButton::textColourOnId, textColour);
    }
    else
    {
        // The property is removed rather than set to 0, and the colours are removed rather than
        // reset, so the button falls back to whatever its look and feel gives an untinted button.
        button.getProperties().remove ("lit");
        button.removeColour (juce::TextButton::textColourOffId);
        button.removeColour (juce::TextButton::textColourOnId);
    }
    button.repaint();
}

// ARGB 0, the value setLit() takes as "no tint".
const juce::Colour noTint { 0u };

} // namespace

// The lanes start at x 32 and a step's controls sit 4 px inside its lane cell, hence 36. Step 3
// gives 176 + 36 = 212. The controls are 50 px wide in a cell of 58 or 59 px, which leaves the gap
// that paint() bridges for ties. Moving the lanes means changing this offset as well.
int SeqPage::columnX (int step)
{
    return seqStepLeft (step) + 36;
}

// The pattern that Clear writes and isBlank() compares with. Octave is an index, so 1 here is the
// middle one, shown as "0" on the octave button; 0 would be an octave down.
vorn::SeqPattern SeqPage::blankPattern()
{
    vorn::SeqPattern p;
    for (auto& s : p.steps)
        s = vorn::SeqStep { 0, 1, vorn::kGateNote, 0, 0, 0 };
    p.len = vorn::kSeqSteps;
    return p;
}

// Blank means equal to what Clear writes, not silent, so the two can't drift apart when the
// default step changes.
bool SeqPage::isBlank (const vorn::SeqPattern& p)
{
    return p == blankPattern();
}

// The two lambdas given to the view are called when it needs a step, so they read the processor
// and selectedStep as they are at that moment. They capture this page, which has to stay alive as
// long as the view does.
SeqPage::SeqPage (EditorLink& link)
    : controls (link.parameterState(), *this),
      processor (&link),
      view (
          link.parameterState(), [this] { return processor->published().currentStep(); }, [this] { return selectedStep; }),
      modLane (link.parameterState())
{
    // Read by the blocks below to choose between the host preview button and the standalone tempo
    // and render controls, so it has to be set before they run.
    standalone = processor->audioProcessor().wrapperType == juce::AudioProcessor::wrapperType_Standalone;
    setSize (kWidth, kHeight);

    const int tagX = addHeading (16, 0, "Sequencer", "16 steps, 4 banks of 8 patterns, a chain", 50);
    addTag ({ tagX, -3, 56, 26 });

    statusLabel.setFont (sans (12.0f, true));
    statusLabel.setColour (juce::Label::textColourId, col::coral);
    statusLabel.setJustificationType (juce::Justification::centredRight);
    statusLabel.setBounds (520, 0, 464, 18);
    addAndMakeVisible (statusLabel);

    // --- Patterns ---
    addCard ({ 16, 26, 476, 150 }, "Patterns", col::gold);
    dividers.push_back ({ 236, 146, 168 });

    nowLabel.setFont (sans (15.0f, true));
    nowLabel.setJustificationType (juce::Justification::centredRight);
    nowLabel.setBounds (200, 46, 276, 22);
    addAndMakeVisible (nowLabel);

    for (int b = 0; b < 4; ++b)
    {
        auto& button = bankButtons[(size_t) b];
        button.setButtonText (juce::String::charToString ((juce::juce_wchar) ('A' + b)));
        button.setBounds (32 + 46 * b, 76, 42, 26);
        button.setTooltip ("Show bank " + button.getButtonText()
                           + ". C-2 to G-2 on the keyboard pick patterns 1-8 of the bank shown");
        // Only the bank on show changes here. The pattern being edited stays the same until a
        // pattern button is clicked, so the shown bank may have no button marked as current.
        button.onClick = [this, b] {
            processor->patternBank().setViewBank (b);
            refresh (true);
        };
        addAndMakeVisible (button);
    }

    saveBankButton.setBounds (300, 76, 84, 26);
    saveBankButton.setTooltip ("Save all 4 banks and the chain as a .vornpattern file");
    saveBankButton.onClick = [this] {
        exchange::SaveBank::choose (*processor, fileChooser, askReplace, [this] (const juce::String& s) { showStatus (s); });
    };
    // Saving asks through this member at click time, so it may be assigned after the button's
    // handler as long as both are set before the page is used.
    askReplace = [this] (const juce::File& chosen, const juce::File& target, std::function<void (bool)> answer) {
        askReplaceInDialog (chosen, target, std::move (answer));
    };
    addAndMakeVisible (saveBankButton);
    loadBankButton.setBounds (392, 76, 84, 26);
    loadBankButton.setTooltip ("Load a .vornpattern file (replaces all 4 banks and the chain)");
    loadBankButton.onClick = [this] {
        exchange::LoadBank::choose (*processor, fileChooser, [this] (const juce::String& s) {
            showStatus (s);
            refresh (true);
        });
    };
    addAndMakeVisible (loadBankButton);

    for (int k = 0; k < 8; ++k)
    {
        auto& button = patternButtons[(size_t) k];
        button.setButtonText (juce::String (k + 1));
        button.setBounds (32 + 56 * k, 110, 52, 28);
        button.setTooltip ("Pick this pattern. While playing, it starts when the playing pattern ends");
        // Patterns are numbered through all banks. With bank C shown (index 2), the button
        // labelled 4 picks 2 * 8 + 3 = 19. The bank is read on the click, so the handler follows
        // later bank changes.
        button.onClick = [this, k] { pickPattern (processor->patternBank().viewBank() * 8 + k); };
        addAndMakeVisible (button);
    }

    const struct
    {
        juce::TextButton* button;
        int x, w;
        const char* tip;
    } smallButtons[] = {
        { &copyButton, 32, 60, "Copy the pattern being edited" },
        { &pasteButton, 98, 60, "Paste over the pattern being edited" },
        { &clearButton, 164, 60, "Clear the pattern being edited (16 C notes, no accents or slides)" },
        { &copyBankButton, 248, 84, "Copy the 8 patterns of the bank shown" },
        { &pasteBankButton, 338, 84, "Paste 8 patterns over the bank shown" },
    };
    for (const auto& s : smallButtons)
    {
        s.button->setBounds (s.x, 146, s.w, 22);
        s.button->setTooltip (s.tip);
        addAndMakeVisible (*s.button);
    }
    copyButton.onClick = [this] { showStatus (exchange::PatternClipboard::copy (*processor)); };
    pasteButton.onClick = [this] {
        showStatus (exchange::PatternClipboard::paste (*processor));
        refresh (true);
    };
    copyBankButton.onClick = [this] { showStatus (exchange::PatternClipboard::copyBank (*processor)); };
    pasteBankButton.onClick = [this] {
        showStatus (exchange::PatternClipboard::pasteBank (*processor));
        refresh (true);
    };
    // No refresh is forced here: the next timer tick compares the new state with what is drawn and
    // updates the page.
    clearButton.onClick = [this] {
        const int edit = processor->patternBank().editPattern();
        processor->setPattern (edit, blankPattern());
        showStatus ("Cleared " + nameOf (edit));
    };

    // --- Chain ---
    addCard ({ 504, 26, 480, 150 }, "Chain", col::gold);
    notes.push_back ({ { 520, 146, 456, 24 }, "Add patterns in the order they play. Right-click a slot to remove it.", 11.5f });

    chainModeButton.setBounds (600, 46, 130, 24);
    chainModeButton.setTooltip ("Play the chain's patterns in order, looping");
    chainModeButton.onClick = [this] {
        const bool on = chainModeButton.getToggleState();
        processor->patternBank().setChainOn (on);
        if (! on)
        {
            // Leaving the chain keeps the pattern that plays.
            const int playing = processor->published().playingPattern();
            // Done after chain mode is off, so the cue is what decides the next pattern. A
            // negative playing pattern means none is playing, and the pattern being edited is cued
            // instead.
            processor->patternBank().cuePattern (playing >= 0 ? playing : processor->patternBank().editPattern());
        }
        refresh (true);
    };
    addAndMakeVisible (chainModeButton);

    addButton.setBounds (740, 46, 70, 24);
    addButton.setTooltip ("Add the pattern being edited to the end of the chain");
    addButton.onClick = [this] {
        const auto bank = processor->patternBank().copy();
        if (bank.chainLength >= vorn::kSeqChainSlots)
        {
            showStatus ("The chain is full (16 patterns)");
            return;
        }
        // The check above bounds the length from above and jmax bounds it from below, so the
        // copied range stays inside the chain array.
        std::vector<int> entries (bank.chain, bank.chain + juce::jmax (0, bank.chainLength));
        entries.push_back (processor->patternBank().editPattern());
        rewriteChain (entries);
    };
    addAndMakeVisible (addButton);

    removeButton.setBounds (816, 46, 72, 24);
    removeButton.setTooltip ("Remove the last pattern in the chain");
    removeButton.onClick = [this] {
        const auto bank = processor->patternBank().copy();
        // Limits the length at both ends because, unlike Add, this handler has no earlier check
        // for a full chain. An empty chain skips the pop and is written back empty.
        std::vector<int> entries (bank.chain, bank.chain + juce::jlimit (0, vorn::kSeqChainSlots, bank.chainLength));
        if (! entries.empty())
            entries.pop_back();
        rewriteChain (entries);
    };
    addAndMakeVisible (removeButton);

    clearChainButton.setBounds (894, 46, 72, 24);
    clearChainButton.setTooltip ("Empty the chain");
    clearChainButton.onClick = [this] {
        // Setting the length is enough to empty the chain. The slots keep their old pattern
        // numbers, but the page reads only the slots below chainLength.
        processor->patternBank().write ([] (vornstate::Bank& b) { b.chainLength = 0; });
        refresh (true);
    };
    addAndMakeVisible (clearChainButton);

    for (int i = 0; i < 16; ++i)
    {
        auto& button = chainButtons[(size_t) i];
        button.setBounds (520 + 56 * (i % 8), i < 8 ? 80 : 112, 52, 28);
        button.setTooltip ("Click to edit this pattern (when stopped). Right-click to remove it from the chain");
        button.onClick = [this, i] {
            // The bank is copied afresh on the click, since the chain may have become shorter
            // after refresh() last enabled this slot.
            const auto bank = processor->patternBank().copy();
            if (i >= bank.chainLength)
                return;
            const int entry = bank.chain[i];
            if (chainButtons[(size_t) i].rightClick)
            {
                juce::PopupMenu menu;
                menu.addItem (1, "Remove " + nameOf (entry) + " from the chain");
                // The menu answers later, when the page may already be gone. The safe pointer
                // turns null in that case and the answer is dropped. The slot number is passed on
                // rather than the pattern, because a pattern can stand in the chain more than
                // once.
                juce::Component::SafePointer<SeqPage> page (this);
                menu.showMenuAsync (juce::PopupMenu::Options().withTargetComponent (&chainButtons[(size_t) i]),
                                    [page, i] (int result) {
                                        if (result == 1 && page != nullptr)
                                            page->removeChainEntry (i);
                                    });
                return;
            }
            pickPattern (entry);
        };
        addAndMakeVisible (button);
    }

    // --- Step sequencer ---
    addCard ({ 16, 186, 968, 436 }, "Step sequencer", col::gold);

    controls.toggle ("seq_on", "Seq on", 32, 242, 78);
    if (! standalone)
    {
        preview.setBounds (112, 242, 34, 24);
        preview.setTooltip ("Preview: play the pattern at the host's tempo while the host is stopped (turns Seq on). "
                            "Pressing Play in the host takes over");
        // Starting the preview first switches seq_on on, as a complete gesture so that the host
        // sees it as one edit. The order matters because timerCallback() stops a preview whenever
        // it finds seq_on off. Stopping the preview leaves seq_on as it is.
        preview.onClick = [this] {
            bool on = false;
            if (! processor->previewPlaying())
            {
                if (auto* seqOn = processor->parameterState().getParameter ("seq_on"); seqOn != nullptr && seqOn->getValue() < 0.5f)
                {
                    seqOn->beginChangeGesture();
                    seqOn->setValueNotifyingHost (1.0f);
                    seqOn->endChangeGesture();
                }
                on = true;
            }
            processor->setPreviewPlaying (on);
            preview.setToggleState (on, juce::dontSendNotification);
        };
        addAndMakeVisible (preview);
    }
    controls.combo ("seq_rate", 150, 242, 84, "Rate", true, 26);
    controls.combo ("seq_keys", 242, 242, 98, "Key mode", true, 26);
    for (auto [id, caption, x] : { std::tuple { "seq_len", "Length", 820 }, std::tuple { "seq_swing", "Swing", 890 },
                                   std::tuple { "seq_gate", "Gate", 750 } })
        controls.knob (id, caption, x, 192, 54)->getProperties().set ("gold", true);

    if (standalone)
    {
        tempo.setSliderStyle (juce::Slider::RotaryHorizontalVerticalDrag);
        tempo.setTextBoxStyle (juce::Slider::TextBoxBelow, false, 48, 21);
        tempo.setRange (40.0, 250.0, 1.0);
        // Set without notification and before onValueChange is assigned, so opening the page shows
        // the processor's tempo without writing it back.
        tempo.setValue (processor->freeTempo(), juce::dontSendNotification);
        tempo.setDoubleClickReturnValue (true, 120.0, juce::ModifierKeys::altModifier);
        tempo.onValueChange = [this] {
            processor->setFreeTempo (juce::jlimit (40.0f, 250.0f, (float) tempo.getValue()));
        };
        tempo.setBounds (680, 206, 54, 74);
        addAndMakeVisible (tempo);
        controls.addLabel ("TEMPO", 672, 192, 70, 13, sans (10.5f, true), col::text, juce::Justification::centred);
    }

    controls.addLabel ("EXPORT", 352, 226, 104, 13, sans (10.5f, true), col::caption, juce::Justification::centredLeft);
    dragHandle.setBounds (352, 242, 104, 28);
    dragHandle.setTooltip ("Drag onto a MIDI track (Ardour, REAPER) to drop the pattern (or chain)");
    // Runs when a drag needs its file, so it uses the pattern or chain choice of that moment. The
    // status is shown whatever file comes back, which lets a failure tell its reason.
    dragHandle.makeFile = [this] {
        juce::String status;
        auto file = exchange::ExportMidi::forDrag (*processor, exportsChain(), status);
        showStatus (status);
        return file;
    };
    addAndMakeVisible (dragHandle);
    exportPatternButton.setBounds (462, 244, 58, 24);
    exportPatternButton.setTooltip ("Export the pattern being edited");
    exportChainButton.setBounds (524, 244, 58, 24);
    exportChainButton.setTooltip ("Export the whole chain, played once");
    for (auto* b : { &exportPatternButton, &exportChainButton })
    {
        // Buttons with the same group id under one parent switch each other off, and a click can't
        // switch the active one off. Together with the initial state set below, this keeps exactly
        // one export source selected.
        b->setRadioGroupId (91);
        b->setClickingTogglesState (true);
        addAndMakeVisible (*b);
    }
    exportPatternButton.setToggleState (true, juce::dontSendNotification);

    exportMidiButton.setBounds (588, 242, 86, 28);
    exportMidiButton.setTooltip ("Save a .mid file in Music/Plumora/VornSynth/Patterns");
    exportMidiButton.onClick = [this] {
        showStatus (exchange::ExportMidi::toPatternFolder (*processor, exportsChain()));
    };
    addAndMakeVisible (exportMidiButton);
    if (standalone)
    {
        renderButton.setBounds (588, 202, 86, 28);
        renderButton.setTooltip ("Render at the current tempo to a WAV in Music/Plumora/VornSynth/Patterns");
        renderButton.onClick = [this] {
            // The flag turns further presses away until the completion clears it. Two messages are
            // shown for a render: the text returned by start() at once, and the completion's text
            // at the end.
            if (rendering)
                return;
            rendering = true;
            renderButton.setEnabled (false);
            // The completion runs on the message thread, and only while this page exists.
            showStatus (exchange::RenderWav::start (*processor, exportsChain(), *this, [this] (const juce::String& s) {
                rendering = false;
                renderButton.setEnabled (true);
                showStatus (s);
            }));
        };
        addAndMakeVisible (renderButton);
    }

    view.setBounds (32, 286, 936, 76);
    addAndMakeVisible (view);

    auto& apvts = processor->parameterState();
    // Builds one column per step. The octave, gate, accent and slide parameters of all 16 steps
    // must exist in the state, since they are passed on by reference. The note cell has no
    // attachment: pick() writes its parameter and stepDisplay() sets its text.
    for (int i = 0; i < 16; ++i)
    {
        auto& s = steps[(size_t) i];
        const int x = columnX (i);
        s.number = controls.addLabel (juce::String (i + 1).paddedLeft ('0', 2), x, 368, 50, 12, sans (10.5f, true),
                                      col::caption, juce::Justification::centred);

        s.note = std::make_unique<NoteBox>();
        s.note->setBounds (x, 382, 50, 32);
        s.note->setTooltip ("Select this step, then pick its note on the keys below");
        s.note->onClick = [this, i] { select (i); };

        s.octave = std::make_unique<CycleButton> (*apvts.getParameter (stepParamId (i, vorn::SeqField::oct)),
                                                  juce::StringArray { "-1", "0", "+1" });
        s.octave->setBounds (x, 418, 50, 18);
        s.octave->setTooltip ("Octave: -1, 0 or +1");

        s.gate = std::make_unique<CycleButton> (*apvts.getParameter (stepParamId (i, vorn::SeqField::gate)),
                                                juce::StringArray { "Note", "Rest", "Tie" });
        s.gate->setBounds (x, 440, 50, 18);
        s.gate->setTooltip ("Note, Rest, or Tie (holds the note before it)");

        s.accent = std::make_unique<juce::TextButton> ("A");
        s.accent->setBounds (x, 462, 50, 18);
        s.accent->setTooltip ("Accent");
        s.slide = std::make_unique<juce::TextButton> ("S");
        s.slide->setBounds (x, 484, 50, 18);
        s.slide->setTooltip ("Slide into the next step");
        for (auto* b : { s.accent.get(), s.slide.get() })
        {
            b->setClickingTogglesState (true);
            b->getProperties().set ("acid", true);
            b->setColour (juce::TextButton::textColourOnId, col::body);
        }
        // An attachment keeps a reference to its button and updates the button when the parameter
        // changes from elsewhere, so the button has to outlive it. This is also why stepDisplay()
        // needn't set the accent and slide states.
        s.accentAttachment = std::make_unique<juce::ButtonParameterAttachment> (*apvts.getParameter (stepParamId (i, vorn::SeqField::acc)),
                                                                                *s.accent);
        s.slideAttachment = std::make_unique<juce::ButtonParameterAttachment> (*apvts.getParameter (stepParamId (i, vorn::SeqField::slide)),
                                                                               *s.slide);

        for (juce::Component* c : std::initializer_list<juce::Component*> { s.note.get(), s.octave.get(), s.gate.get(),
                                                                            s.accent.get(), s.slide.get() })
            addAndMakeVisible (c);
    }

    modLane.setBounds (32, 508, 936, 24);
    // Drawing in the modulation lane moves the selection along, so the picker and the framed step
    // follow the pointer.
    modLane.onStep = [this] (int step) { select (step); };
    addAndMakeVisible (modLane);

    // Created empty and before the picker, which is given a pointer to it. stepDisplay() fills in
    // the scale's name and decides whether the label is visible.
    scaleHint = controls.addLabel ({}, 32, 537, 420, 12, sans (10.0f, true), col::caption,
                                   juce::Justification::centredLeft);
    picker.setBounds (32, 552, 420, 62);
    picker.setTooltip ("Step keys\nPick the selected step's note. Gold numbers are scale degrees. The lower octave is "
                       "the step's octave (-1 or 0), the upper one is +1.");
    picker.hint = scaleHint;
    picker.onPick = [this] (int key) { pick (key); };
    addAndMakeVisible (picker);

    controls.combo ("seq_root", 468, 554, 62, "Root", true, 26);
    controls.combo ("seq_scale", 538, 554, 142, "Scale", true, 26);
    controls.toggle ("seq_chrom", "Chromatic transpose", 468, 588, 212);

    randomiseButton.setBounds (700, 554, 120, 26);
    randomiseButton.setTooltip ("Randomise\nA new acid pattern in the Root and Scale: mostly roots, octaves, 5ths, "
                                "minor 3rds and flat 7ths, accents on the off-beats, slides between near notes. "
                                "Density sets how busy it is.");
    varyButton.setBounds (700, 588, 56, 26);
    varyButton.setTooltip ("Vary\nChanges 2 to 4 steps of the pattern: a new note, an accent or slide, or a rest.");
    undoButton.setBounds (762, 588, 58, 26);
    undoButton.setTooltip ("Undo\nPuts back the pattern from before the last Randomise or Vary.");
    for (auto [button, vary] : { std::pair { &randomiseButton, false }, std::pair { &varyButton, true } })
    {
        // The init-capture copies vary because C++17 doesn't let a lambda capture a structured
        // binding directly.
        button->onClick = [this, vary = vary] {
            // Never 0: the generator takes 0 as "no seed".
            const auto seed = (juce::uint32) juce::Random::getSystemRandom().nextInt() | 1u;
            processor->generatePattern (vary, seed);
            // Forgets the state last drawn, so the next tick's stepDisplay() rebuilds the step
            // cells.
            stepStateHash = -1;
        };
        addAndMakeVisible (*button);
    }
    undoButton.onClick = [this] {
        if (processor->hasPatternUndo())
            processor->undoPatternChange();
        stepStateHash = -1;
    };
    addAndMakeVisible (undoButton);

    // Its caption clears the modulation lane above by 6 px, so the knob is
    // shorter than the others: a smaller dial, the box level with the keys'
    // and the buttons' bottom.
    auto* density = controls.knob ("seq_density", "Density", 846, 538, 64);
    density->setBounds (846, 552, 64, 62);
    density->getProperties().set ("gold", true);

    // The first display runs only now, when the step cells, the hint and the picker exist. The
    // forced refresh makes sure the pattern and chain buttons are filled in whatever hash was
    // remembered, and the timer starts last so that no tick meets a half-built page.
    select (0);
    timerCallback();
    refresh (true);
    startTimer (66);
}

SeqPage::~SeqPage()
{
    // Ends the ticks before the members that timerCallback() uses are destroyed.
    stopTimer();
}

// Both names go into the text because the file written is not the one the user chose: its
// extension has been changed, so the file chooser's own question may not have covered it.
void SeqPage::askReplaceInDialog (const juce::File& chosen, const juce::File& target, std::function<void (bool)> answer)
{
    replaceQuestion.ask (*this, "Replace \"" + target.getFileName() + "\"?",
                         "Pattern bank files end in .vornpattern, so \"" + chosen.getFileName() + "\" is saved as \""
                             + target.getFileName() + "\", and a file of that name is already in this folder.",
                         "Replace", std::move (answer));
}

// Each message restarts the countdown, so a new one gets its full time even if it replaces
// another. timerCallback() counts the ticks and clears the text.
void SeqPage::showStatus (const juce::String& text)
{
    statusLabel.setText (text, juce::dontSendNotification);
    statusTicks = kStatusTicks;
}

juce::String SeqPage::chainNote() const
{
    return exchange::chainNote (*processor, exportsChain());
}

// Limits the step to 0-15, so the other methods can index the step arrays with selectedStep
// unchecked. Toggling without notification keeps the note cells from calling back, and clearing
// the hash makes the picker follow on the next tick.
void SeqPage::select (int step)
{
    selectedStep = juce::jlimit (0, 15, step);
    for (int i = 0; i < 16; ++i)
        if (steps[(size_t) i].note != nullptr)
            steps[(size_t) i].note->setToggleState (i == selectedStep, juce::dontSendNotification);
    stepStateHash = -1;
}

// Replaces the whole chain in one write, so other users of the bank don't see it half edited
// between separate writes. Entries past the last slot are dropped and pattern numbers are limited
// to the bank. The lambda refers to the caller's vector, so it must run before write() returns.
void SeqPage::rewriteChain (const std::vector<int>& entries)
{
    processor->patternBank().write ([&entries] (vornstate::Bank& b) {
        b.chainLength = 0;
        for (int e : entries)
            if (b.chainLength < vorn::kSeqChainSlots)
                b.chain[b.chainLength++] = juce::jlimit (0, vorn::kSeqBankPatterns - 1, e);
    });
    refresh (true);
}

// Checks the slot again because the chain may have changed while the menu was open. Later entries
// move up one place: removing slot 1 from 2, 5, 7 leaves 2, 7.
void SeqPage::removeChainEntry (int i)
{
    const auto bank = processor->patternBank().copy();
    if (i < 0 || i >= bank.chainLength)
        return;
    std::vector<int> entries (bank.chain, bank.chain + juce::jmin (bank.chainLength, vorn::kSeqChainSlots));
    entries.erase (entries.begin() + i);
    rewriteChain (entries);
}

// A pick is refused only if chain mode is on, the sequencer is running and the chain has entries;
// with an empty chain, picking still works. The pattern is cued in either case. When stopped,
// updatePatterns() applies the cue at once, and when running the switch waits for the playing
// pattern to end.
void SeqPage::pickPattern (int index)
{
    const bool running = processor->published().seqRunning();
    if (processor->patternBank().chainOn() && running && processor->patternBank().copy().chainLength > 0)
    {
        showStatus ("The chain is playing: turn Chain mode off to pick patterns");
        return;
    }

    processor->patternBank().cuePattern (juce::jlimit (0, vorn::kSeqBankPatterns - 1, index));
    if (! running)
        processor->updatePatterns();
    else
        showStatus (nameOf (index) + " starts when " + nameOf (processor->published().playingPattern()) + " ends");
    refresh (true);
}

void SeqPage::refresh (bool force)
{
    // Eight calls make one blink, four lit and four dark, which is about half a second at 66 ms a
    // tick. Forced calls advance the phase as well.
    blinkPhase = (blinkPhase + 1) % 8;
    const bool lit = blinkPhase < 4;

    const auto& pub = processor->published();
    const bool running = pub.seqRunning();
    const int playing = pub.playingPattern();
    const int edit = processor->patternBank().editPattern();
    const int cued = processor->patternBank().cuedPattern();
    const bool chainMode = processor->patternBank().chainOn();
    const int shownBank = processor->patternBank().viewBank();
    const int chainPosition = pub.chainPosition();

    // The save-back: step edits reach the bank before it is copied.
    processor->getPattern (edit);

    // The bank and the chain as one consistent copy: a host may restore the
    // state on its own thread while the page looks.
    const auto bank = processor->patternBank().copy();
    // The length is limited once here, and the loops and the modulo below rely on n staying within
    // the chain's slots.
    const int n = juce::jlimit (0, vorn::kSeqChainSlots, bank.chainLength);

    // While running, the page marks the pattern that is heard, which can differ from the one being
    // edited. Stopped, or with no playing pattern reported, it marks the edited one.
    const int shown = running && playing >= 0 ? playing : edit;
    int next = -1;
    if (running)
    {
        // Without a usable chain the next pattern is the cued one, unless that is already playing.
        // In a chain it is the following slot, wrapping round: position 2 of 3 gives (2 + 3 + 1) %
        // 3 = 0, and position -1 gives slot 0. A chain of one has no next, since it repeats
        // itself.
        if (! chainMode || n < 1)
            next = cued == playing ? -1 : cued;
        else if (n > 1)
            next = bank.chain[((chainPosition + n + 1) % n + n) % n];
    }
    const int position = running ? chainPosition : -1;

    bool blank[vorn::kSeqBankPatterns];
    for (int i = 0; i < vorn::kSeqBankPatterns; ++i)
        blank[i] = isBlank (bank.patterns[i]);

    juce::uint64 h = kHashStart;
    // The blink phase counts only when there is a next pattern to blink. Mixing it in
    // unconditionally would redraw all the buttons twice per blink cycle while nothing is queued.
    for (int v : { shown, next, shownBank, position, (int) running, (int) chainMode, (int) (next >= 0 && lit) })
        mix (h, v);
    for (int i = 0; i < n; ++i)
        mix (h, bank.chain[i]);
    for (bool b : blank)
        mix (h, (int) b);

    // Anything new that is drawn below has to be mixed into the hash above, or its changes won't
    // show until something else changes.
    if (! force && h == lastStateHash)
        return;
    lastStateHash = h;

    for (int b = 0; b < 4; ++b)
        bankButtons[(size_t) b].setToggleState (b == shownBank, juce::dontSendNotification);

    for (int k = 0; k < 8; ++k)
    {
        auto& slot = patternButtons[(size_t) k];
        const int index = shownBank * 8 + k;
        slot.current = index == shown;
        slot.next = index == next;
        slot.blink = lit;
        slot.blank = juce::isPositiveAndBelow (index, vorn::kSeqBankPatterns) && blank[index];
        slot.repaint();
    }

    for (int i = 0; i < 16; ++i)
    {
        auto& slot = chainButtons[(size_t) i];
        const auto text = i < n ? nameOf (bank.chain[i]) : juce::String ("-");
        if (slot.getButtonText() != text)
            slot.setButtonText (text);
        slot.blank = i >= n;
        // The position is checked against n as well because it is published separately from the
        // bank copy, and the chain may have been shortened in between.
        slot.current = i == position && i < n;
        slot.next = false;
        slot.setEnabled (i < n);
        slot.repaint();
    }

    chainModeButton.setToggleState (chainMode, juce::dontSendNotification);

    auto now = juce::String (running ? "NOW " : "EDITING ") + nameOf (shown);
    if (next >= 0)
        now << "     NEXT " << nameOf (next);
    nowLabel.setText (now, juce::dontSendNotification);
    nowLabel.setColour (juce::Label::textColourId, running ? col::coral : col::text);
}

void SeqPage::timerCallback()
{
    if (statusTicks > 0)
    {
        // The text is cleared on the tick that takes the count from 1 to 0. After that the label
        // is left alone until the next showStatus().
        if (statusTicks == 1)
            statusLabel.setText ({}, juce::dontSendNotification);
        --statusTicks;
    }

    refresh (false);

    const bool canUndo = processor->hasPatternUndo();
    undoButton.setEnabled (canUndo);
    undoButton.setAlpha (canUndo ? 1.0f : 0.35f);

    // seq_on can be switched off by its own toggle or by host automation, and either ends the
    // preview. The button is then matched to the processor, because a preview can also end without
    // a click on it.
    if (processor->previewPlaying() && processor->parameterState().getRawParameterValue ("seq_on")->load() < 0.5f)
        processor->setPreviewPlaying (false);
    if (preview.getToggleState() != processor->previewPlaying())
        preview.setToggleState (processor->previewPlaying(), juce::dontSendNotification);

    stepDisplay();
}

// Reads the step parameters and, if something shown has changed, rebuilds the note names, degrees,
// tints, fading, tie bars and picker. Values are limited on reading, so the array lookups below
// stay in range.
void SeqPage::stepDisplay()
{
    auto& apvts = processor->parameterState();
    auto raw = [&apvts] (const juce::String& id) { return (int) apvts.getRawParameterValue (id)->load(); };

    // A length of at least 1 keeps n from being 0, which the modulo in the tie search can't take.
    const int len = juce::jmax (1, raw ("seq_len"));
    const int n = juce::jmin (len, 16);

    int note[16], oct[16], gate[16];
    juce::uint32 h = (juce::uint32) n;
    for (int i = 0; i < 16; ++i)
    {
        note[i] = juce::jlimit (0, 12, raw (stepParamId (i, vorn::SeqField::note)));
        oct[i] = juce::jlimit (0, 2, raw (stepParamId (i, vorn::SeqField::oct)));
        gate[i] = juce::jlimit (0, 2, raw (stepParamId (i, vorn::SeqField::gate)));
        // Packs a step into one number from 0 to 116: note 4, octave index 2 and gate 1 give 36 +
        // 6 + 1 = 43, and the largest is 108 + 6 + 2. Multiplying by 117 keeps neighbouring steps
        // apart. The sum is unsigned, so overflow over 16 steps wraps in a defined way.
        h = 117u * h + (juce::uint32) (9 * note[i] + 3 * oct[i] + gate[i]);
    }

    const int rawScale = raw ("seq_scale");
    const int root = juce::jlimit (0, 11, raw ("seq_root"));
    const int scale = juce::jlimit (0, 9, rawScale);
    // Set on every tick, ahead of the early return; the picker's repaint waits for the hash, which
    // includes both values.
    picker.root = root;
    picker.scale = scale;
    scaleHint->setText (picker.scaleName().toUpperCase() + juce::String::fromUTF8 ("  \xc2\xb7  ")
                            + "greyed keys are outside the scale",
                        juce::dontSendNotification);
    scaleHint->setVisible (rawScale > 0);

    // Adds the selected step (0-15), root (0-11) and scale (0-9), each multiplied in with a factor
    // larger than its range. Accents, slides and modulation are left out because this method draws
    // none of them.
    const auto d = (int) ((((17u * h + (juce::uint32) selectedStep) * 13u + (juce::uint32) root) * 11u)
                          + (juce::uint32) scale);
    if (d == stepStateHash)
        return;
    stepStateHash = d;

    const auto& noteNames = vornparams::seqNoteNames();
    const auto& keyNames = vornparams::keyNames();
    std::array<bool, 16> ties {};

    for (int i = 0; i < 16; ++i)
    {
        auto& s = steps[(size_t) i];
        int soundNote = note[i], soundOct = oct[i];
        if (gate[i] == vorn::kGateTie)
        {
            // The note a tie holds: the nearest Note step before it, wrapping within the length.
            int j = i;
            for (int k = 0; k < n; ++k)
            {
                // C++ gives -1 % 4 as -1, so n is added before the second modulo. A tie on step 0
                // with length 4 looks at steps 3, 2, 1 and then 0. If no Note step turns up in n
                // tries, the tie keeps showing its own note.
                j = ((j - 1) % n + n) % n;
                if (gate[j] == vorn::kGateNote)
                {
                    soundNote = note[j];
                    soundOct = oct[j];
                    break;
                }
            }
        }

        // Octave index 1 with note 0 gives pitch 36. If snapping leaves the pitch alone, the
        // step's own name is shown, from a list that must cover notes 0 to 12. If it moves 37 to
        // 36, the name comes from 36 % 12 = 0 in the key list instead, so the cell names what
        // sounds.
        const int pitch = soundNote + 12 * soundOct + 24;
        const int snapped = vorn::snapToScale (pitch, root, scale);
        const auto text = snapped == pitch ? juce::String (noteNames[(size_t) soundNote])
                                           : juce::String (keyNames[(size_t) (snapped % 12)]);
        if (s.note->getButtonText() != text)
            s.note->setButtonText (text);
        s.note->degree = gate[i] == vorn::kGateRest ? juce::String() : degreeName (snapped - root);

        const bool tie = gate[i] == vorn::kGateTie;
        setLit (*s.note, tie ? col::lavender : noTint, col::lavender);
        setLit (*s.gate, tie ? col::lavender : noTint, col::lavender);
        // Index 1 is the middle octave, so only a shifted step is lit.
        setLit (*s.octave, oct[i] != 1 ? col::coral : noTint, col::coral);

        // Step 0 gets no bar even when it continues a note from the end of the pattern, as there
        // is no cell to its left to join.
        ties[(size_t) i] = tie && i > 0 && i < len;

        const bool rest = gate[i] == vorn::kGateRest, beyond = i >= len;
        const float alpha = rest || beyond ? 0.35f : 1.0f;
        for (juce::Component* c : std::initializer_list<juce::Component*> { s.number, s.note.get(), s.octave.get(),
                                                                            s.accent.get(), s.slide.get() })
            c->setAlpha (alpha);
        // On a rest, the gate button is dimmed less than the rest of the column because it is the
        // control that shows the step's state. Steps beyond the length are dimmed evenly.
        s.gate->setAlpha (beyond ? 0.35f : (rest ? 0.6f : 1.0f));

        if (i == selectedStep)
        {
            // The picker shows two octaves, starting at index 0 for a low step and at 1 otherwise.
            // Note 7 at index 2 is pitch 55, and 55 - 24 - 12 = 19, which is key 7 of the upper
            // octave. The step's own note is used here, even for a tie, because that is what
            // pick() overwrites.
            picker.lowOctave = oct[i] != 0 ? 1 : 0;
            picker.selectedKey = vorn::snapToScale (note[i] + 12 * oct[i] + 24, root, scale) - 24 - 12 * picker.lowOctave;
        }
    }

    // The tie bars are painted by the page itself, so the whole page is repainted, but only when a
    // bar appears or goes.
    if (ties != tieFlags)
    {
        tieFlags = ties;
        repaint();
    }
    picker.repaint();
}

// Writes a parameter as one complete gesture, so a host can record it as a single edit. The value
// is given in the parameter's own units and converted to 0-1 here; an unknown id is ignored.
void SeqPage::writeGesture (const juce::String& id, float plainValue)
{
    if (auto* p = processor->parameterState().getParameter (id))
    {
        p->beginChangeGesture();
        p->setValueNotifyingHost (p->convertTo0to1 (plainValue));
        p->endChangeGesture();
    }
}

// Turns a key into a note and an octave index, the reverse of the mapping in stepDisplay(). On a
// step at index 0, key 15 gives note 3 at index 1; at index 1 or 2 it gives note 3 at index 2. The
// old octave has to be read before the writes, since it tells which octaves the keys stood for.
void SeqPage::pick (int key)
{
    const int s = selectedStep;
    auto& apvts = processor->parameterState();
    const int cur = (int) apvts.getRawParameterValue (stepParamId (s, vorn::SeqField::oct))->load();
    const int noteValue = key < 12 ? key : key - 12;
    const int octValue = key < 12 ? (cur != 0 ? 1 : 0) : (cur == 0 ? 1 : 2);
    writeGesture (stepParamId (s, vorn::SeqField::note), (float) noteValue);
    writeGesture (stepParamId (s, vorn::SeqField::oct), (float) octValue);

    const int rawLen = (int) apvts.getRawParameterValue ("seq_len")->load();
    // At least 1, so the modulo is valid. The selection moves on after each pick and wraps at the
    // pattern length, so a line can be entered key by key: with length 8, step 7 is followed by
    // step 0.
    const int m = rawLen < 2 ? 1 : juce::jmin (rawLen, 16);
    select ((s + 1) % m);
}

void SeqPage::paint (juce::Graphics& g)
{
    Page::paint (g);

    g.setColour (col::lavender.withAlpha ((juce::uint8) 0xD9));
    for (int s = 1; s < 16; ++s)
    {
        if (! tieFlags[(size_t) s])
            continue;
        // The bar runs from the centre of the previous note cell to the centre of this one. Child
        // components are painted after their parent, so the cells cover its ends and it shows in
        // the gap between them. Reading the cells' bounds keeps the bars in place if the columns
        // move.
        const auto a = steps[(size_t) s - 1].note->getBounds().toFloat();
        const auto b = steps[(size_t) s].note->getBounds().toFloat();
        g.fillRoundedRectangle (a.getCentreX(), b.getCentreY() - 4.0f, b.getCentreX() - a.getCentreX(), 8.0f, 4.0f);
    }
}

// The page stores the address of the link, so the link has to outlive the returned component.
std::unique_ptr<juce::Component> makeSeqPage (EditorLink& processor)
{
    return std::make_unique<SeqPage> (processor);
}
