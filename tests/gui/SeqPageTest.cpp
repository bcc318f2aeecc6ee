// The sequencer page driven as a musician drives it: step widgets clicked,
// keys picked, lanes dragged, banks and chain edited, the preview started
// with the host stopped, patterns generated and undone; and the page drawn.

#include "GuiHarness.h"

#include "editor/look/Palette.h"
#include "editor/sequencer/SeqPage.h"
#include "files/UserFiles.h"
#include "sequencer/SeqText.h"
#include "support/ProcessorInternals.h"

#include <atomic>
#include <cmath>
#include <set>
#include <thread>

using namespace vorngui;

namespace {

// A press and release in the middle of a button: the button's own click path.
void click (juce::Button& b, juce::ModifierKeys mods = leftButton)
{
    const auto centre = b.getLocalBounds().getCentre().toFloat();
    auto& c = static_cast<juce::Component&> (b);
    c.mouseDown (mouseEvent (b, centre, mods));
    c.mouseUp (mouseEvent (b, centre, mods));
}

juce::String stepId (int step, const char* field)
{
    return "s" + juce::String (step + 1) + "_" + field;
}

vorn::SeqPattern patternOf (std::initializer_list<vorn::SeqStep> steps, int len = 16)
{
    auto p = SeqPage::blankPattern();
    int i = 0;
    for (const auto& s : steps)
        p.steps[i++] = s;
    p.len = len;
    return p;
}

class SeqPageTest : public GuiTest
{
protected:
    SeqPageTest()
    {
        page = std::make_unique<SeqPage> (processor);
        page->setLookAndFeel (&look);
    }
    ~SeqPageTest() override
    {
        if (page != nullptr)
            page->setLookAndFeel (nullptr);
    }

    vorntest::ProcessorInternals internals() { return vorntest::internals (processor); }
    float raw (const juce::String& id) { return processor.parameterState().getRawParameterValue (id)->load(); }
    void setParam (const juce::String& id, float plain)
    {
        auto* p = processor.parameterState().getParameter (id);
        p->setValueNotifyingHost (p->convertTo0to1 (plain));
    }
    void tick() { page->timerCallback(); }

    // The sequence as the audio thread would publish it.
    void play (int pattern, int chainPosition = -1)
    {
        auto& pub = internals().published();
        pub.seqRunning.store (true);
        pub.playingPattern.store (pattern);
        pub.chainPosition.store (chainPosition);
    }

    void setChain (std::vector<int> entries)
    {
        processor.patternBank().write ([&] (vornstate::Bank& b) {
            b.chainLength = (int) entries.size();
            for (size_t i = 0; i < entries.size(); ++i)
                b.chain[i] = entries[i];
        });
    }

    std::vector<int> chain()
    {
        const auto b = processor.patternBank().copy();
        return { b.chain, b.chain + b.chainLength };
    }

    std::unique_ptr<SeqPage> page;
};

} // namespace

// --- step columns ------------------------------------------------------------

TEST_F (SeqPageTest, EachStepWidgetWritesOnlyItsParameterInOneGesturePerClick)
{
    struct Case
    {
        const char* field;
        int clicks;
        std::vector<float> values;
        std::vector<const char*> texts;
    };
    const Case cases[] = {
        { "oct", 3, { 2, 0, 1 }, { "+1", "-1", "0" } },
        { "gate", 3, { 1, 2, 0 }, { "Rest", "Tie", "Note" } },
        { "acc", 2, { 1, 0 }, {} },
        { "slide", 2, { 1, 0 }, {} },
    };
    const int step = 5;
    auto& s = page->steps[(size_t) step];
    for (const auto& c : cases)
    {
        juce::Button* button = juce::String (c.field) == "oct" ? (juce::Button*) s.octave.get()
            : juce::String (c.field) == "gate"                 ? (juce::Button*) s.gate.get()
            : juce::String (c.field) == "acc"                  ? (juce::Button*) s.accent.get()
                                                               : (juce::Button*) s.slide.get();
        const auto id = stepId (step, c.field);
        for (int k = 0; k < c.clicks; ++k)
        {
            GestureLog log (processor);
            click (*button);
            EXPECT_EQ (raw (id), c.values[(size_t) k]) << id << " click " << k + 1;
            EXPECT_EQ (log.count (GestureLog::begin, id), 1) << id;
            EXPECT_EQ (log.count (GestureLog::end, id), 1) << id;
            for (const auto& e : log.events)
                EXPECT_EQ (e.id, id) << "a click on " << id << " touched " << e.id;
            if (! c.texts.empty())
                EXPECT_EQ (button->getButtonText(), c.texts[(size_t) k]);
        }
    }
}

TEST_F (SeqPageTest, NoteBoxSelectsItsStepAndWritesNothing)
{
    GestureLog log (processor);
    click (*page->steps[9].note);
    EXPECT_EQ (page->selectedStep, 9);
    for (int i = 0; i < 16; ++i)
        EXPECT_EQ (page->steps[(size_t) i].note->getToggleState(), i == 9) << i;
    EXPECT_TRUE (log.events.empty());
}

TEST_F (SeqPageTest, StepDisplayNamesDegreesTiesAndDimming)
{
    using vorn::SeqStep;
    // Root A, Minor: C# (not in the scale) plays D; step 1 ties back to step 4's E
    // across the wrap; step 3 rests; length 5.
    processor.setPattern (processor.patternBank().editPattern(),
                          patternOf ({ SeqStep { 0, 1, vorn::kGateTie }, SeqStep { 1, 1, vorn::kGateNote },
                                       SeqStep { 3, 1, vorn::kGateRest }, SeqStep { 4, 1, vorn::kGateNote },
                                       SeqStep { 7, 0, vorn::kGateTie } },
                                     5));
    setParam ("seq_root", 9);
    setParam ("seq_scale", 2);
    tick();

    auto& st = page->steps;
    EXPECT_EQ (st[0].note->getButtonText(), "E"); // the tie holds step 4's E
    EXPECT_EQ (st[0].note->degree, "5");
    EXPECT_EQ (st[1].note->getButtonText(), "C"); // C# snaps down to C in A minor
    EXPECT_EQ (st[1].note->degree, juce::String::fromUTF8 ("\xe2\x99\xad"
                                                           "3"));
    EXPECT_EQ (st[2].note->degree, "");           // a rest shows no degree
    EXPECT_EQ (st[4].note->getButtonText(), "E"); // tie after a Note holds it

    EXPECT_FALSE (page->tieFlags[0]); // no connector into step 1
    EXPECT_TRUE (page->tieFlags[4]);
    EXPECT_TRUE (st[4].note->getProperties().contains ("lit"));
    EXPECT_TRUE (st[4].octave->getProperties().contains ("lit")); // octave -1 is tinted
    EXPECT_FALSE (st[3].octave->getProperties().contains ("lit"));

    EXPECT_NEAR (st[2].note->getAlpha(), 0.35f, 0.005f); // rest
    EXPECT_NEAR (st[2].gate->getAlpha(), 0.6f, 0.005f);
    EXPECT_FLOAT_EQ (st[3].note->getAlpha(), 1.0f);
    EXPECT_NEAR (st[7].gate->getAlpha(), 0.35f, 0.005f); // beyond the length
    EXPECT_NEAR (st[7].number->getAlpha(), 0.35f, 0.005f);

    // Chromatic: every step its own name, the upper C as C'.
    setParam ("seq_scale", 0);
    setParam ("s2_note", 12);
    tick();
    EXPECT_EQ (st[1].note->getButtonText(), "C'");
    EXPECT_FALSE (page->scaleHint->isVisible());
}

TEST_F (SeqPageTest, StepEditsReachTheBankByTheNextTick)
{
    const int edit = processor.patternBank().editPattern();
    processor.setPattern (edit, SeqPage::blankPattern());
    page->refresh (true);
    EXPECT_TRUE (page->patternButtons[(size_t) edit].blank);

    click (*page->steps[2].gate); // Rest
    tick();
    EXPECT_EQ (processor.patternBank().copy().patterns[edit].steps[2].gate, vorn::kGateRest);
    EXPECT_FALSE (page->patternButtons[(size_t) edit].blank);
}

// --- piano picker ------------------------------------------------------------

TEST_F (SeqPageTest, PickerPicksNoteAndOctaveAsTwoGesturesAndMovesOn)
{
    struct Case
    {
        int startOct;
        int key;
        int note, oct;
    };
    const Case cases[] = {
        { 0, 4, 4, 0 },   // a step at -1 picked in the lower row stays at -1
        { 0, 16, 4, 1 },  // ... in the upper row goes to 0
        { 2, 7, 7, 1 },   // a step at +1 picked in the lower row goes to 0
        { 1, 24, 12, 2 }, // the top key is the upper C'
        { 1, 12, 0, 2 },
    };
    for (const auto& c : cases)
    {
        page->select (3);
        setParam ("s4_oct", (float) c.startOct);
        tick();
        GestureLog log (processor);
        const auto at = page->picker.keyBounds (c.key).getCentre().withY (page->picker.getHeight() - 4.0f);
        page->picker.mouseDown (mouseEvent (page->picker, at, leftButton));
        EXPECT_EQ (raw ("s4_note"), c.note) << "key " << c.key;
        EXPECT_EQ (raw ("s4_oct"), c.oct) << "key " << c.key;
        for (auto id : { "s4_note", "s4_oct" })
        {
            EXPECT_EQ (log.count (GestureLog::begin, id), 1) << id;
            EXPECT_EQ (log.count (GestureLog::end, id), 1) << id;
        }
        EXPECT_EQ (page->selectedStep, 4);
    }

    // After the pick, the tick shows the picked key in the step's rows.
    page->select (0);
    setParam ("s1_oct", 0);
    tick();
    EXPECT_EQ (page->picker.lowOctave, 0);
    const auto at = page->picker.keyBounds (14).getCentre().withY (page->picker.getHeight() - 4.0f);
    page->picker.mouseDown (mouseEvent (page->picker, at, leftButton));
    page->select (0);
    tick();
    EXPECT_EQ (page->picker.lowOctave, 1); // now at octave 0: rows 0 and +1
    EXPECT_EQ (page->picker.selectedKey, 2);

    // A short pattern wraps the selection.
    setParam ("seq_len", 4);
    page->select (3);
    page->picker.mouseDown (mouseEvent (page->picker, at, leftButton));
    EXPECT_EQ (page->selectedStep, 0);
}

TEST_F (SeqPageTest, PickerRefusesKeysOutsideTheScaleAndSaysWhy)
{
    setParam ("seq_root", 0);
    setParam ("seq_scale", 1); // C Major
    page->select (0);
    tick();
    auto& picker = page->picker;
    EXPECT_TRUE (page->scaleHint->isVisible());
    EXPECT_EQ (page->scaleHint->getText(),
               juce::String::fromUTF8 ("C MAJOR  \xc2\xb7  greyed keys are outside the scale"));

    const float before = raw ("s1_note");
    GestureLog log (processor);
    // The black key above C, hit on its upper part.
    picker.mouseDown (mouseEvent (picker, picker.keyBounds (1).getCentre(), leftButton));
    EXPECT_TRUE (log.events.empty());
    EXPECT_EQ (raw ("s1_note"), before);
    EXPECT_EQ (page->selectedStep, 0);

    // Where a black key lies over a white one, the black key is hit.
    const auto black = picker.keyBounds (3);
    EXPECT_EQ (picker.keyAt ({ black.getX() + 1.0f, 2.0f }), 3);
    EXPECT_EQ (picker.keyAt ({ black.getX() + 1.0f, black.getBottom() + 2.0f }), 2);

    int white = 0, out = 0;
    for (int k = 0; k < PianoPicker::kKeys; ++k)
    {
        white += ! PianoPicker::isBlack (k);
        out += ! picker.inScale (k);
    }
    EXPECT_EQ (white, 15);
    EXPECT_EQ (out, 10); // the ten black keys of two octaves

    // The refusal's tooltip names the key and the scale.
    EXPECT_EQ (PianoPicker::noteName (1) + " isn't in " + picker.scaleName() + ".",
               juce::String::fromUTF8 ("C\xe2\x99\xaf isn't in C Major."));
}

// --- note lane -----------------------------------------------------------------

TEST (SeqViewFlow, SoundingAndConnectedSteps)
{
    using vorn::SeqStep;
    struct Case
    {
        const char* name;
        std::vector<SeqStep> steps;
        int len;
        std::vector<bool> sounding, connected;
    };
    const Case cases[] = {
        { "length one is its own next step", { SeqStep { 0, 1, vorn::kGateNote } }, 1, { true }, { false } },
        { "tie after a rest is silent", { SeqStep { 0, 1, vorn::kGateRest }, SeqStep { 0, 1, vorn::kGateTie } }, 2, { false, false }, { false, false } },
        { "tie after a note extends it", { SeqStep { 0, 1, vorn::kGateNote }, SeqStep { 0, 1, vorn::kGateTie }, SeqStep { 0, 1, vorn::kGateRest } }, 3, { true, true, false }, { true, false, false } },
        { "tie at the start holds the end", { SeqStep { 0, 1, vorn::kGateTie }, SeqStep { 0, 1, vorn::kGateRest }, SeqStep { 0, 1, vorn::kGateNote } }, 3, { true, false, true }, { false, false, true } },
        { "slide into a rest stops short", { SeqStep { 0, 1, vorn::kGateNote, 0, 1 }, SeqStep { 0, 1, vorn::kGateRest } }, 2, { true, false }, { false, false } },
        { "slide into a note connects", { SeqStep { 0, 1, vorn::kGateNote, 0, 1 }, SeqStep { 5, 1, vorn::kGateNote } }, 2, { true, true }, { true, false } },
    };
    for (const auto& c : cases)
    {
        vorn::Params p;
        p.seq_len = c.len;
        for (size_t i = 0; i < c.steps.size(); ++i)
            p.steps[i] = c.steps[i];
        const auto f = SeqView::flow (p);
        for (size_t i = 0; i < c.sounding.size(); ++i)
        {
            EXPECT_EQ (f.sounding[i], c.sounding[i]) << c.name << ", step " << i;
            EXPECT_EQ (f.connected[i], c.connected[i]) << c.name << ", step " << i;
        }
    }
}

TEST_F (SeqPageTest, NoteLaneDrawsBarsAtTheirPitchAndShadesBeyondTheLength)
{
    using vorn::SeqStep;
    // Step 1: E at octave 0 (pitch 40), step 2 accented G at +1 (pitch 55), length 4.
    processor.setPattern (processor.patternBank().editPattern(),
                          patternOf ({ SeqStep { 4, 1, vorn::kGateNote }, SeqStep { 7, 2, vorn::kGateNote, 1 },
                                       SeqStep { 0, 1, vorn::kGateRest }, SeqStep { 0, 1, vorn::kGateRest } },
                                     4));
    auto& view = page->view;
    const auto image = snapshot (view);
    const float s = (float) view.getWidth() / 16.0f, h = (float) view.getHeight();

    EXPECT_TRUE (near (image.getPixelAt ((int) (0.5f * s), (int) SeqView::pitchY (40.0f, h)), col::lavender));
    EXPECT_TRUE (near (image.getPixelAt ((int) (1.5f * s), (int) SeqView::pitchY (55.0f, h)), col::gold));
    // The accent triangle over step 2, none over step 1.
    EXPECT_TRUE (near (image.getPixelAt ((int) (1.5f * s), 3), col::gold, 40));
    EXPECT_FALSE (near (image.getPixelAt ((int) (0.5f * s), 3), col::gold, 40));
    // Beyond the length the lane is shaded.
    const auto shaded = over (col::body, juce::Colours::black, (float) 0x73 / 255.0f);
    EXPECT_TRUE (near (image.getPixelAt ((int) (10.5f * s), 5), shaded, 3));
}

// --- modulation lane -------------------------------------------------------------

TEST (SeqModLaneGeometry, ValuesAndStepsUnderThePointer)
{
    struct Case
    {
        float y;
        int value;
    };
    const Case values[] = { { 12.0f, 0 }, { 11.0f, 10 }, { 11.8f, 0 }, { 12.3f, 0 }, { 0.0f, 100 }, { -20.0f, 100 }, { 24.0f, -100 } };
    for (const auto& c : values)
        EXPECT_EQ (SeqModLane::valueAt (c.y, 24.0f), c.value) << "y " << c.y;

    struct At
    {
        float x;
        int step;
    };
    const At steps[] = { { 0.0f, 0 }, { 57.9f, 0 }, { 58.2f, 0 }, { 58.5f, 1 }, { 935.0f, 15 }, { 936.4f, 15 }, { 936.5f, -1 }, { -0.5f, -1 } };
    for (const auto& c : steps)
        EXPECT_EQ (SeqModLane::stepAt (c.x), c.step) << "x " << c.x;

    const int lefts[] = { 0, 58, 117, 176, 234, 292, 351, 410, 468, 526, 585, 644, 702, 760, 819, 878 };
    for (int i = 0; i < 16; ++i)
    {
        EXPECT_EQ (seqStepLeft (i), lefts[i]);
        EXPECT_EQ (SeqPage::columnX (i), lefts[i] + 36);
    }
}

TEST_F (SeqPageTest, ModLaneDragWritesEachStepInItsOwnOpenGesture)
{
    auto& lane = page->modLane;
    GestureLog log (processor);
    lane.mouseDown (mouseEvent (lane, { 30.0f, 2.0f }, leftButton));
    for (float x : { 40.0f, 90.0f, 100.0f, 150.0f, 200.0f, 250.0f })
        lane.mouseDrag (mouseEvent (lane, { x, 2.0f }, leftButton));
    for (int step = 0; step < 5; ++step)
    {
        const auto id = SeqModLane::id (step);
        EXPECT_EQ (raw (id), 100.0f) << id;
        EXPECT_EQ (log.count (GestureLog::begin, id), 1) << id;
        EXPECT_EQ (log.count (GestureLog::end, id), 0) << id; // open until release
    }
    EXPECT_FALSE (log.touched ("s6_"));
    EXPECT_EQ (page->selectedStep, 4);

    lane.mouseUp (mouseEvent (lane, { 250.0f, 2.0f }, leftButton));
    for (int step = 0; step < 5; ++step)
        EXPECT_EQ (log.count (GestureLog::end, SeqModLane::id (step)), 1);
    EXPECT_TRUE (lane.gestures.empty());

    // A double click puts a step back to 0 and closes its gesture.
    lane.mouseDoubleClick (mouseEvent (lane, { 100.0f, 5.0f }, leftButton, 2));
    EXPECT_EQ (raw ("s2_mod"), 0.0f);
    EXPECT_EQ (log.count (GestureLog::begin, "s2_mod"), 2);
    EXPECT_EQ (log.count (GestureLog::end, "s2_mod"), 2);

    // Outside the steps nothing happens.
    GestureLog none (processor);
    lane.mouseDown (mouseEvent (lane, { 936.6f, 2.0f }, leftButton));
    lane.mouseUp (mouseEvent (lane, { 936.6f, 2.0f }, leftButton));
    EXPECT_TRUE (none.events.empty());
}

// --- banks, slots and chain ------------------------------------------------------

TEST_F (SeqPageTest, StoppedSlotClickEditsThePatternAtOnce)
{
    click (page->bankButtons[2]);
    EXPECT_EQ (processor.patternBank().viewBank(), 2);
    EXPECT_TRUE (page->bankButtons[2].getToggleState());
    EXPECT_FALSE (page->bankButtons[0].getToggleState());

    click (page->patternButtons[4]);
    EXPECT_EQ (processor.patternBank().cuedPattern(), 20);
    EXPECT_EQ (processor.patternBank().editPattern(), 20);
    EXPECT_EQ (page->nowLabel.getText(), "EDITING C5");
    EXPECT_TRUE (page->patternButtons[4].current);
    EXPECT_EQ (page->nowLabel.findColour (juce::Label::textColourId), col::text);
}

TEST_F (SeqPageTest, WhilePlayingAPickIsCuedAndBlinks)
{
    play (0);
    click (page->patternButtons[1]);
    EXPECT_EQ (page->statusLabel.getText(), "A2 starts when A1 ends");
    EXPECT_EQ (processor.patternBank().cuedPattern(), 1);
    EXPECT_EQ (page->nowLabel.getText(), "NOW A1     NEXT A2");
    EXPECT_EQ (page->nowLabel.findColour (juce::Label::textColourId), col::coral);
    EXPECT_TRUE (page->patternButtons[1].next);
    EXPECT_TRUE (page->patternButtons[0].current);

    // The next slot's outline blinks: lit in four refreshes of eight.
    int lit = 0;
    for (int i = 0; i < 8; ++i)
    {
        page->refresh (false);
        lit += page->patternButtons[1].blink;
    }
    EXPECT_EQ (lit, 4);

    // The status goes after 90 ticks.
    for (int i = 0; i < SeqPage::kStatusTicks - 1; ++i)
        tick();
    EXPECT_EQ (page->statusLabel.getText(), "A2 starts when A1 ends");
    tick();
    EXPECT_EQ (page->statusLabel.getText(), "");
}

TEST_F (SeqPageTest, ARunningChainRefusesPicksAndShowsItsNext)
{
    setChain ({ 0, 1, 2 });
    processor.patternBank().setChainOn (true);
    play (2, 2);
    page->refresh (true);
    EXPECT_EQ (page->nowLabel.getText(), "NOW A3     NEXT A1"); // position 2 of 3 wraps to entry 0
    EXPECT_TRUE (page->chainButtons[2].current);

    const int cued = processor.patternBank().cuedPattern();
    click (page->patternButtons[5]);
    EXPECT_EQ (page->statusLabel.getText(), "The chain is playing: turn Chain mode off to pick patterns");
    EXPECT_EQ (processor.patternBank().cuedPattern(), cued);

    // A chain of one has no next; an empty chain in chain mode plays the cue next.
    setChain ({ 4 });
    play (4, 0);
    page->refresh (true);
    EXPECT_EQ (page->nowLabel.getText(), "NOW A5");
    setChain ({});
    processor.patternBank().cuePattern (6);
    page->refresh (true);
    EXPECT_EQ (page->nowLabel.getText(), "NOW A5     NEXT A7");

    // Turning chain mode off while B2 plays keeps B2 playing.
    setChain ({ 9, 3 });
    play (9, 0);
    page->refresh (true);
    click (page->chainModeButton);
    EXPECT_FALSE (processor.patternBank().chainOn());
    EXPECT_EQ (processor.patternBank().cuedPattern(), 9);
}

TEST_F (SeqPageTest, ChainIsBuiltEditedAndEmptied)
{
    processor.patternBank().cuePattern (3);
    processor.updatePatterns();
    for (int i = 0; i < 16; ++i)
        click (page->addButton);
    EXPECT_EQ (chain().size(), 16u);
    click (page->addButton);
    EXPECT_EQ (page->statusLabel.getText(), "The chain is full (16 patterns)");
    EXPECT_EQ (chain().size(), 16u);

    setChain ({ 0, 1, 2, 3 });
    page->refresh (true);
    EXPECT_EQ (page->chainButtons[2].getButtonText(), "A3");
    EXPECT_EQ (page->chainButtons[4].getButtonText(), "-");
    EXPECT_FALSE (page->chainButtons[4].isEnabled());
    EXPECT_TRUE (page->chainButtons[4].blank);

    // Removing an entry moves the later ones up.
    page->removeChainEntry (2);
    EXPECT_EQ (chain(), (std::vector<int> { 0, 1, 3 }));
    EXPECT_EQ (page->chainButtons[2].getButtonText(), "A4");
    EXPECT_EQ (page->chainButtons[3].getButtonText(), "-");
    page->removeChainEntry (5); // beyond the chain: nothing
    EXPECT_EQ (chain().size(), 3u);

    // A plain click on a slot edits its pattern while stopped.
    click (page->chainButtons[1]);
    EXPECT_FALSE (page->chainButtons[1].rightClick);
    EXPECT_EQ (processor.patternBank().editPattern(), 1);

    click (page->removeButton);
    EXPECT_EQ (chain(), (std::vector<int> { 0, 1 }));
    click (page->clearChainButton);
    EXPECT_TRUE (chain().empty());
    const int version = internals().bankVersion().load();
    click (page->removeButton); // an empty chain stays empty, and still counts a version
    EXPECT_TRUE (chain().empty());
    EXPECT_EQ (internals().bankVersion().load(), version + 1);
}

TEST_F (SeqPageTest, ClearBlanksTheEditedPattern)
{
    processor.generatePattern (false, 12345u);
    page->refresh (true);
    const int edit = processor.patternBank().editPattern();
    EXPECT_FALSE (page->patternButtons[(size_t) edit].blank);
    click (page->clearButton);
    EXPECT_EQ (page->statusLabel.getText(), "Cleared " + juce::String (vorn::seqPatternName (edit)));
    EXPECT_EQ (processor.patternBank().copy().patterns[edit], SeqPage::blankPattern());
    page->refresh (true);
    EXPECT_TRUE (page->patternButtons[(size_t) edit].blank);
}

// The page copies the bank and the chain under the bank's lock: a host that
// restores state on its own thread never shows the page half of each chain.
TEST_F (SeqPageTest, ChainSeenWholeWhileAnotherThreadRewritesIt)
{
    setChain ({ 2, 2, 2 });
    std::atomic<bool> stop { false };
    std::thread writer ([&] {
        for (int k = 0; ! stop.load(); ++k)
            processor.patternBank().write ([k] (vornstate::Bank& b) {
                const bool longOne = (k & 1) != 0;
                b.chainLength = longOne ? 16 : 3;
                for (int i = 0; i < b.chainLength; ++i)
                    b.chain[i] = longOne ? 1 : 2;
            });
    });

    int torn = 0;
    for (int round = 0; round < 3000; ++round)
    {
        page->refresh (true);
        const auto first = page->chainButtons[0].getButtonText();
        int used = 0;
        for (auto& b : page->chainButtons)
            if (b.getButtonText() != "-")
            {
                ++used;
                torn += b.getButtonText() != first;
            }
        torn += ! ((first == "A2" && used == 16) || (first == "A3" && used == 3));
    }
    stop.store (true);
    writer.join();
    EXPECT_EQ (torn, 0);
}

// --- preview, tempo and generation -------------------------------------------------

namespace {

// A host that gives a position and a tempo but does not play.
struct HostPosition : juce::AudioPlayHead
{
    bool playing = false;
    double ppq = 0.0;
    juce::Optional<PositionInfo> getPosition() const override
    {
        PositionInfo p;
        p.setIsPlaying (playing);
        p.setBpm (120.0);
        p.setPpqPosition (ppq);
        p.setTimeInSamples ((juce::int64) (ppq * 24000.0));
        return p;
    }
};

} // namespace

TEST_F (SeqPageTest, PreviewPlaysTheSequenceWhileTheHostIsStopped)
{
    HostPosition host;
    processor.setPlayHead (&host);
    processor.setRateAndBufferSizeDetails (48000.0, 512);
    processor.prepareToPlay (48000.0, 512);
    juce::AudioBuffer<float> buffer (2, 512);
    juce::MidiBuffer midi;

    // Blocks of a stopped host: the steps the sequencer visited and the output level.
    auto run = [&] (int blocks) {
        std::set<int> visited;
        double sum = 0.0;
        for (int b = 0; b < blocks; ++b)
        {
            buffer.clear();
            midi.clear();
            processor.processBlock (buffer, midi);
            visited.insert (internals().published().currentStep());
            sum += buffer.getRMSLevel (0, 0, 512);
        }
        return std::pair { visited, sum / blocks };
    };

    setParam ("seq_on", 0);
    auto [idle, idleLevel] = run (20);
    EXPECT_FALSE (internals().published().seqRunning());
    EXPECT_LT (idleLevel, 1e-5);

    GestureLog log (processor);
    click (page->preview);
    EXPECT_TRUE (processor.previewPlaying());
    EXPECT_TRUE (page->preview.getToggleState());
    EXPECT_EQ (raw ("seq_on"), 1.0f);
    EXPECT_EQ (log.count (GestureLog::begin, "seq_on"), 1);
    EXPECT_EQ (log.count (GestureLog::end, "seq_on"), 1);

    // Half a second at 120 BPM in sixteenths: four steps or more, and sound.
    auto [steps, level] = run (50);
    EXPECT_TRUE (internals().published().seqRunning());
    EXPECT_GE (steps.size(), 4u);
    EXPECT_GT (level, 1e-3);

    // The host starting to play takes over; the button follows within a tick.
    host.playing = true;
    run (2);
    EXPECT_FALSE (processor.previewPlaying());
    tick();
    EXPECT_FALSE (page->preview.getToggleState());

    // A second click while it plays stops the preview and leaves Seq on.
    host.playing = false;
    click (page->preview);
    EXPECT_TRUE (processor.previewPlaying());
    click (page->preview);
    EXPECT_FALSE (processor.previewPlaying());
    EXPECT_EQ (raw ("seq_on"), 1.0f);

    // Switching Seq off (an automation) ends the preview at the next tick.
    click (page->preview);
    setParam ("seq_on", 0);
    tick();
    EXPECT_FALSE (processor.previewPlaying());
    EXPECT_FALSE (page->preview.getToggleState());

    processor.releaseResources();
    processor.setPlayHead (nullptr);
}

TEST_F (SeqPageTest, RandomiseTwiceThenUndoTwiceRestoresTheOriginal)
{
    const int edit = processor.patternBank().editPattern();
    const auto original = processor.getPattern (edit);
    tick();
    EXPECT_FALSE (page->undoButton.isEnabled());
    EXPECT_NEAR (page->undoButton.getAlpha(), 0.35f, 0.005f);

    click (page->randomiseButton);
    click (page->varyButton);
    tick();
    EXPECT_NE (processor.getPattern (edit), original);
    EXPECT_TRUE (page->undoButton.isEnabled());
    EXPECT_NEAR (page->undoButton.getAlpha(), 1.0f, 0.005f);

    click (page->undoButton);
    click (page->undoButton);
    EXPECT_EQ (processor.getPattern (edit), original);
    EXPECT_EQ (vorntest::internals (processor).patternFromParams(), original); // the step columns show it
    tick();
    EXPECT_FALSE (page->undoButton.isEnabled());
    EXPECT_NEAR (page->undoButton.getAlpha(), 0.35f, 0.005f);
}

TEST_F (SeqPageTest, APluginHasPreviewAndNoTempoOrRender)
{
    EXPECT_TRUE (page->preview.isVisible());
    EXPECT_EQ (page->preview.getParentComponent(), page.get());
    EXPECT_EQ (page->tempo.getParentComponent(), nullptr);
    EXPECT_EQ (page->renderButton.getParentComponent(), nullptr);
    EXPECT_EQ (page->exportMidiButton.getBounds(), juce::Rectangle<int> (588, 242, 86, 28));
    EXPECT_TRUE (page->exportPatternButton.getToggleState());
    EXPECT_FALSE (page->exportChainButton.getToggleState());
}

TEST (SeqPageStandalone, TempoSliderAndRenderInsteadOfPreview)
{
    juce::AudioProcessor::setTypeOfNextNewPlugin (juce::AudioProcessor::wrapperType_Standalone);
    auto processor = std::make_unique<VornSynthProcessor>();
    juce::AudioProcessor::setTypeOfNextNewPlugin (juce::AudioProcessor::wrapperType_Undefined);

    processor->setFreeTempo (133.0f);
    {
        SeqPage page (*processor);
        EXPECT_EQ (page.preview.getParentComponent(), nullptr);
        EXPECT_EQ (page.renderButton.getParentComponent(), &page);
        EXPECT_EQ (page.tempo.getParentComponent(), &page);
        EXPECT_EQ (page.tempo.getValue(), 133.0);

        page.tempo.setValue (500.0, juce::sendNotificationSync);
        EXPECT_EQ (processor->freeTempo(), 250.0f);
        page.tempo.setValue (12.0, juce::sendNotificationSync);
        EXPECT_EQ (processor->freeTempo(), 40.0f);
        EXPECT_EQ (page.tempo.getDoubleClickReturnValue(), 120.0);

        // A typo in the tempo box keeps the tempo; a number sets it.
        page.tempo.setValue (133.0, juce::sendNotificationSync);
        for (const char* typo : { "abc", "", "bpm" })
        {
            typeIntoValueBox (page.tempo, typo);
            EXPECT_EQ (page.tempo.getValue(), 133.0) << "typed \"" << typo << "\"";
            EXPECT_EQ (processor->freeTempo(), 133.0f) << "typed \"" << typo << "\"";
        }
        typeIntoValueBox (page.tempo, "96");
        EXPECT_EQ (processor->freeTempo(), 96.0f);
        typeIntoValueBox (page.tempo, "300 bpm");
        EXPECT_EQ (processor->freeTempo(), 250.0f) << "clamped, as a drag is";
    }
}

// --- the page drawn ----------------------------------------------------------------

TEST_F (SeqPageTest, DrawnPageShowsSlotsTiesAndLanes)
{
    using vorn::SeqStep;
    processor.setPattern (0, patternOf ({ SeqStep { 0, 1, vorn::kGateNote, 1 }, SeqStep { 0, 1, vorn::kGateTie }, SeqStep { 7, 1, vorn::kGateNote, 0, 1 }, SeqStep { 10, 1, vorn::kGateNote } }));
    setChain ({ 0, 1 });
    tick();
    page->refresh (true);
    for (float scale : { 0.6f, 1.0f, 1.6f })
    {
        const auto image = snapshot (*page, scale);
        ASSERT_EQ (image.getWidth(), juce::roundToInt (1000 * scale));
        // The edited pattern's slot is a coral pill.
        EXPECT_TRUE (near (pixelAt (image, 32 + 8, 124, scale), col::coral, 8)) << scale;
        // The tie connector between the note boxes of steps 1 and 2.
        const float between = (float) (SeqPage::columnX (0) + 50 + SeqPage::columnX (1)) / 2.0f;
        EXPECT_TRUE (near (pixelAt (image, between, 398, scale), over (col::acidCard, col::lavender, 0xD9 / 255.0f), 30)
                     || near (pixelAt (image, between, 398, scale), over (col::card, col::lavender, 0xD9 / 255.0f), 30))
            << scale << " " << pixelAt (image, between, 398, scale).toDisplayString (true);
    }
}

// A popup click on a chain slot offers its removal instead of picking it.
class DesktopSeqPage : public SeqPageTest
{
protected:
    void SetUp() override
    {
        VORN_NEEDS_DISPLAY();
        onDesktop = std::make_unique<OnDesktop> (*page);
    }
    void TearDown() override
    {
        juce::PopupMenu::dismissAllActiveMenus();
        pump (50);
        onDesktop.reset();
    }
    std::unique_ptr<OnDesktop> onDesktop;
};

TEST_F (DesktopSeqPage, PopupClickOnAChainSlotOffersItsRemoval)
{
    setChain ({ 0, 1, 2, 3 });
    page->refresh (true);
    const int edit = processor.patternBank().editPattern();
    for (auto mods : { rightButton, ctrlLeft })
    {
        click (page->chainButtons[2], mods);
        EXPECT_TRUE (page->chainButtons[2].rightClick);
        EXPECT_TRUE (pumpUntil ([] { return shownMenuItems().contains ("Remove A3 from the chain"); }));
        EXPECT_EQ (processor.patternBank().editPattern(), edit); // not picked
        juce::PopupMenu::dismissAllActiveMenus();
        pump (50);
    }
    EXPECT_EQ (chain().size(), 4u); // dismissing removes nothing
}

// --- the exchange buttons ----------------------------------------------------------

TEST_F (SeqPageTest, ExchangeButtonsActAndReportInTheStatusLine)
{
    // Copy on B3, paste on D1.
    click (page->bankButtons[1]);
    click (page->patternButtons[2]);
    processor.generatePattern (false, 777u);
    const auto b3 = processor.getPattern (10);
    click (page->copyButton);
    EXPECT_EQ (page->statusLabel.getText(), "Copied B3");
    click (page->bankButtons[3]);
    click (page->patternButtons[0]);
    click (page->pasteButton);
    EXPECT_EQ (page->statusLabel.getText(), "Pasted into D1");
    EXPECT_EQ (processor.getPattern (24), b3);
    EXPECT_EQ (vorntest::internals (processor).patternFromParams(), b3);

    // The chain chosen but empty: the pattern goes out, and the status says so.
    click (page->exportChainButton);
    EXPECT_TRUE (page->exportsChain());
    EXPECT_FALSE (page->exportPatternButton.getToggleState());
    click (page->exportMidiButton);
    const auto status = page->statusLabel.getText();
    EXPECT_TRUE (status.startsWith ("Saved VornSynth D1")) << status;
    EXPECT_TRUE (status.endsWith (" (the chain is empty, so this is the pattern)")) << status;
    EXPECT_EQ (vornfiles::patternFolder().findChildFiles (juce::File::findFiles, false, "*.mid").size(), 1);

    // The drag-out writes its file once per drag and says where to drop it.
    ASSERT_TRUE (page->dragHandle.makeFile != nullptr);
    const auto dragged = page->dragHandle.makeFile();
    EXPECT_TRUE (dragged.existsAsFile());
    EXPECT_TRUE (page->statusLabel.getText().startsWith ("Drop it on a track: ")) << page->statusLabel.getText();
}

namespace {

// A left click at the middle of `c` on the screen, as a user makes it (with
// xdotool, when it is there), repeated while `done` does not follow: a click
// the busy window missed is clicked again, as a user would.
template <typename Condition>
bool clickOnScreenUntil (juce::Component& c, Condition done)
{
    for (int attempt = 0; attempt < 3; ++attempt)
    {
        if (hasXdotool())
        {
            clickOnScreen (c);
        }
        else if (auto* button = dynamic_cast<juce::Button*> (&c))
        {
            button->triggerClick();
        }
        if (pumpUntil (done, 1500))
            return true;
    }
    return false;
}

} // namespace

// Save Bank through the real chooser (the framework's own: this display has
// no native one) and the real question. "My Bank.xml" is saved as
// "My Bank.vornpattern", which exists: Cancel keeps it, Replace writes it.
TEST_F (DesktopSeqPage, SaveBankAsksBeforeReplacingTheBankFileOfThatName)
{
    const auto folder = vornfiles::patternFolder(); // under the test's own HOME
    ASSERT_TRUE (folder.createDirectory());
    const auto bank = folder.getChildFile ("My Bank.vornpattern");
    ASSERT_TRUE (bank.replaceWithText ("an older bank"));
    processor.setPattern (0, vorn::seqPattern ("C D# G~ A#!"));

    for (const bool replace : { false, true })
    {
        page->showStatus ({});
        click (page->saveBankButton);
        juce::FileChooserDialogBox* chooser = nullptr;
        ASSERT_TRUE (pumpUntil ([&] { return (chooser = modalOf<juce::FileChooserDialogBox>()) != nullptr; }));
        auto* browser = findIn<juce::FileBrowserComponent> (*chooser);
        ASSERT_NE (browser, nullptr);
        EXPECT_EQ (browser->getRoot(), folder);
        browser->setFileName ("My Bank.xml");
        auto* save = findIn<juce::TextButton> (*chooser, [] (juce::TextButton& b) { return b.getButtonText() == "Save"; });
        ASSERT_NE (save, nullptr);
        pump (100); // drawn and ready for the mouse
        juce::AlertWindow* question = nullptr;
        ASSERT_TRUE (clickOnScreenUntil (*save, [&] { return (question = modalAlert()) != nullptr; }));
        EXPECT_EQ (modalOf<juce::FileChooserDialogBox>(), nullptr) << "the chooser has closed";
        EXPECT_EQ (question->getName(), "Replace \"My Bank.vornpattern\"?");
        EXPECT_EQ (&question->getLookAndFeel(), &page->getLookAndFeel());
        ASSERT_NE (buttonOf (*question, "Replace"), nullptr);
        EXPECT_TRUE ((bool) buttonOf (*question, "Replace")->getProperties()["warn"]);
        ASSERT_NE (buttonOf (*question, "Cancel"), nullptr);
        pump (100);
        ASSERT_TRUE (clickOnScreenUntil (*buttonOf (*question, replace ? "Replace" : "Cancel"), [] { return modalAlert() == nullptr; }));
        pump (50);

        if (replace)
        {
            EXPECT_TRUE (bank.loadFileAsString().contains ("<VornSynthPatterns version=\"1\">"));
            EXPECT_EQ (page->statusLabel.getText(), "Saved My Bank.vornpattern");
        }
        else
        {
            EXPECT_EQ (bank.loadFileAsString(), "an older bank");
            EXPECT_EQ (page->statusLabel.getText(), "");
        }
        EXPECT_FALSE (folder.getChildFile ("My Bank.xml").exists());
        EXPECT_EQ (folder.getNumberOfChildFiles (juce::File::findFilesAndDirectories, "*"), 1);
    }
    folder.deleteRecursively();
}

// The page closing while the question is open leaves it unanswered: nothing is written.
TEST_F (DesktopSeqPage, AQuestionLeftOpenByThePageWritesNothing)
{
    const auto folder = vornfiles::patternFolder();
    ASSERT_TRUE (folder.createDirectory());
    const auto bank = folder.getChildFile ("Set.vornpattern");
    ASSERT_TRUE (bank.replaceWithText ("an older bank"));

    exchange::SaveBank::onChosen (processor, folder.getChildFile ("Set.xml"), page->askReplace, [] (const juce::String&) {});
    ASSERT_TRUE (pumpUntil ([] { return modalAlert() != nullptr; }));
    onDesktop.reset();
    page.reset();
    ASSERT_TRUE (pumpUntil ([] { return modalAlert() == nullptr; }));
    pump (50);
    EXPECT_EQ (bank.loadFileAsString(), "an older bank");
    folder.deleteRecursively();
}
