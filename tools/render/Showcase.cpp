/*
 * Supplies the named pictures the render tool draws and the components behind them. A caller looks
 * a target up in a fixed list and calls its make function with a processor; that function may
 * first set parameters or patterns, then builds a page or the whole editor window, already sized.
 * Backdrop takes over the result, copies its size and paints the background, and render turns the
 * pair into an image. The look is set on the backdrop between those two steps, which is also when
 * the tooltip samples get their size. Values set for a target stay in the processor, so targets
 * that share one would show each other's settings.
 */
#include "Showcase.h"

#include "editor/Content.h"
#include "editor/look/Badges.h"
#include "editor/look/Fonts.h"
#include "editor/look/HelpTexts.h"
#include "editor/look/Palette.h"
#include "editor/pages/EffectsPage.h"
#include "editor/pages/FilterPage.h"
#include "editor/pages/LfoPage.h"
#include "editor/pages/MatrixPage.h"
#include "editor/pages/MsegPage.h"
#include "editor/pages/OscPage.h"
#include "editor/pages/VoicePage.h"
#include "editor/sequencer/SeqPage.h"

#include <cmath>

namespace showcase {

namespace {

// Sets one parameter from a value in its own units, such as a choice index or a frequency. JUCE's
// notifying setter takes 0 to 1, so the value goes through the parameter's own range first. An id
// the processor doesn't have is skipped without a message, so a misspelt id in the tables below
// shows up only as a control left at its old value.
void setPlain (VornSynthProcessor& p, const char* id, float value)
{
    if (auto* param = p.parameterState().getParameter (id))
        param->setValueNotifyingHost (param->convertTo0to1 (value));
}

} // namespace

// Runs before ControlsPage is built. The values are picked for the looks they bring out: o1_pan
// sits at 0 for a centred knob, f_env and x1_amt lie below 0 so that bipolar controls fill to the
// other side, bass_mono and glide_slide show one toggle on and one off, and l1_rate at 2 makes
// RateGraph draw two full cycles.
void setShowcaseValues (VornSynthProcessor& p)
{
    const std::pair<const char*, float> values[] = {
        { "o1_wave", 1.0f },
        { "o1_level", 0.8f },
        { "o1_semi", -7.0f },
        { "o1_pan", 0.0f },
        { "o1_pw", 0.35f },
        { "f_type", 6.0f },
        { "f_cutoff", 900.0f },
        { "f_res", 0.72f },
        { "f_env", -0.45f },
        { "glide", 0.25f },
        { "uni_detune", 22.0f },
        { "bass_mono", 1.0f },
        { "glide_slide", 0.0f },
        { "voice_mode", 1.0f },
        { "x1_dst", 46.0f },
        { "x1_amt", -0.4f },
        { "dist_mix", 0.65f },
        { "l1_rate", 2.0f },
    };
    for (const auto& [id, value] : values)
        setPlain (p, id, value);
}

// Shares voice_mode, glide_slide and uni_detune with setShowcaseValues but gives them other
// values, so on one processor the later call wins.
void setVoiceShowcaseValues (VornSynthProcessor& p)
{
    const std::pair<const char*, float> values[] = {
        { "voice_mode", 2.0f },
        { "glide_slide", 1.0f },
        { "uni_voices", 3.0f },
        { "uni_detune", 18.0f },
        { "pump_on", 1.0f },
        { "pump_src", 0.0f },
        { "pump_depth", 0.8f },
        { "pump_release", 0.6f },
        { "pump_curve", 0.3f },
        { "pump_bass", 1.0f },
        { "key_root", 9.0f },
        { "key_scale", 2.0f },
    };
    for (const auto& [id, value] : values)
        setPlain (p, id, value);
}

// Switches each effect on along with its amounts. The EQ gains differ in sign, 4 and 3 at the ends
// against -5 in the middle, so its curve has both a rise and a dip to show.
void setEffectsShowcaseValues (VornSynthProcessor& p)
{
    const std::pair<const char*, float> values[] = {
        { "chorus_on", 1.0f },
        { "chorus_1", 1.0f },
        { "chorus_mix", 0.4f },
        { "dly_on", 1.0f },
        { "dly_sync", 1.0f },
        { "dly_mix", 0.25f },
        { "rev_on", 1.0f },
        { "rev_mix", 0.2f },
        { "eq_on", 1.0f },
        { "eq_lo_gain", 4.0f },
        { "eq_mid_freq", 900.0f },
        { "eq_mid_gain", -5.0f },
        { "eq_mid_q", 1.4f },
        { "eq_hi_gain", 3.0f },
        { "eq_mix", 1.0f },
        { "comp_on", 1.0f },
        { "comp_thresh", -20.0f },
        { "comp_ratio", 4.0f },
        { "comp_makeup", 4.0f },
        { "comp_mix", 1.0f },
    };
    for (const auto& [id, value] : values)
        setPlain (p, id, value);
}

// --- RateGraph ---------------------------------------------------------------

RateGraph::RateGraph (juce::AudioProcessorValueTreeState& s) : GraphView (s) {}

// Reads the live value of l1_rate. The pointer from getRawParameterValue isn't checked, so the id
// must exist in the state. paint() takes its rate from here too, which keeps the hash and the
// drawn curve on the same value: anything else paint() comes to depend on has to enter this result
// as well.
double RateGraph::stateHash()
{
    return state->getRawParameterValue ("l1_rate")->load();
}

void RateGraph::paint (juce::Graphics& g)
{
    const auto r = getLocalBounds().toFloat();
    g.setColour (col::body);
    g.fillRoundedRectangle (r, 8.0f);
    g.setColour (col::grid);
    for (int i = 1; i < 4; ++i)
        g.drawHorizontalLine ((int) (r.getHeight() * (float) i / 4.0f), 4.0f, r.getWidth() - 4.0f);

    // Bounds the number of cycles so that a very slow rate still shows a bend and a fast one stays
    // readable: 0.1 is drawn as 0.25 of a cycle, 20 as 6.
    const float cycles = juce::jlimit (0.25f, 6.0f, (float) stateHash());
    juce::Path curve;
    // One point per pixel with a margin of 6 on both sides. At a width of 150, x runs from 0 to
    // 138 and the curve from 6 to 144; the <= matters, as it brings in the last point, where the
    // sine has finished its cycles.
    for (int x = 0; x <= (int) r.getWidth() - 12; ++x)
    {
        // The sine is subtracted because y grows downwards, so the curve rises first. At a height
        // of 84 the centre is 42 and the swing about 30, which keeps the line between roughly 12
        // and 72.
        const float y = r.getCentreY() - 0.36f * r.getHeight() * std::sin (juce::MathConstants<float>::twoPi * cycles * (float) x / (r.getWidth() - 12.0f));
        if (x == 0)
            curve.startNewSubPath (6.0f, y);
        else
            curve.lineTo (6.0f + (float) x, y);
    }
    g.setColour (col::teal);
    g.strokePath (curve, juce::PathStrokeType (1.6f));
}

// --- TipSample ---------------------------------------------------------------

TipSample::TipSample (juce::String t) : text (std::move (t)) {}

// Asks the look how large it would draw this text and takes only the width and height; the
// position and the 4000 x 4000 area passed in serve just to give the text ample room. It runs
// again on each change of look, since another look may use other fonts or margins. The top left
// corner stays where the page put it.
void TipSample::sizeToLook()
{
    const auto bounds = getLookAndFeel().getTooltipBounds (text, {}, { 0, 0, 4000, 4000 });
    setSize (bounds.getWidth(), bounds.getHeight());
}

void TipSample::paint (juce::Graphics& g)
{
    getLookAndFeel().drawTooltip (g, text, getWidth(), getHeight());
}

// --- ControlsPage ------------------------------------------------------------

ControlsPage::ControlsPage (VornSynthProcessor& processor)
    : bank (processor.parameterState(), *this)
{
    auto& state = processor.parameterState();
    setSize (kWidth, kHeight);

    // The heading returns an x position, which places the tag beside it.
    const int tagX = addHeading (16, 0, "Controls", "Every control kind of the editor, in its look", 72);
    addTag ({ tagX, -3, 64, 24 });

    // Text buttons in every style, on a header band.
    bands.push_back ({ 16, 26, 968, 62 });
    // One row per text button. The fields are filled by position, so a new field must be added to
    // each row in the same order.
    struct ButtonSpec
    {
        const char* text;
        int x, w, h;
        // Name of the component property that picks a style, or nullptr for a button that sets
        // none.
        const char* property;
        // Held as a var because the properties differ in type: true for a flag, a colour as an
        // int, a radius as a double.
        juce::var value;
        bool on;
    };
    const ButtonSpec specs[] = {
        { "Plain", 32, 84, 30, nullptr, {}, false },
        { "On", 126, 60, 30, nullptr, {}, true },
        { "Acid", 196, 60, 30, "acid", true, false },
        { "Acid", 266, 60, 30, "acid", true, true },
        { "Init", 336, 66, 30, "warn", true, false },
        { "Lit", 412, 60, 30, "lit", (int) col::gold.getARGB(), false },
        { "C#", 482, 40, 30, "radius", 9.0, false },
        { "Small", 532, 64, 22, nullptr, {}, false },
    };
    for (const auto& spec : specs)
    {
        auto button = std::make_unique<juce::TextButton> (spec.text);
        // Centres each button on the same line whatever its height: 30 high gives y = 42, 22 high
        // gives y = 46, and both have their middle at 57, the middle of the band.
        button->setBounds (spec.x, 42 + (30 - spec.h) / 2, spec.w, spec.h);
        button->setClickingTogglesState (true);
        // Sets the starting state without calling listeners, so building the page doesn't count as
        // a click.
        button->setToggleState (spec.on, juce::dontSendNotification);
        if (spec.property != nullptr)
            button->getProperties().set (spec.property, spec.value);
        // The parent keeps only a plain pointer to the button; ownership goes to the vector on the
        // next line. Moving the unique_ptr leaves the button itself at its address, so the
        // parent's pointer stays good.
        addAndMakeVisible (*button);
        buttons.push_back (std::move (button));
    }
    // x = 612 is halfway between the last button, which ends at 596, and the first combo box at
    // 628.
    dividers.push_back ({ 612, 36, 78 });
    typeCombo = bank.combo ("f_type", 628, 50, 170, "Filter type", true, 28);
    waveCombo = bank.combo ("o1_wave", 812, 50, 156, "Wave", false, 22);

    // Oscillator card: plain knobs, a bipolar integer, a centred pan, a modulated width.
    const juce::Rectangle<int> osc (16, 100, 470, 250);
    // addCard returns the card's index in `cards`. The index is kept, rather than a reference,
    // because adding further cards may move the vector's contents.
    oscCard = addCard (osc, "Oscillator 1", col::coral);
    addCardMenu (state, osc, "osc", "o1_", siblingsOf ("o", "Osc", 8));
    levelKnob = bank.knob ("o1_level", "Level", 40, 150, 64);
    semiKnob = bank.knob ("o1_semi", "Semi", 130, 150, 64, "semitones");
    panKnob = bank.knob ("o1_pan", "Pan", 220, 150, 64);
    pwKnob = bank.knob ("o1_pw", "Width", 310, 150, 64);
    // The modulation ring is set by hand through properties on the slider, so the picture shows a
    // fixed position, 0.8 here, with no modulation running. The cutoff knob below uses modArc 2 to
    // show the other kind of ring.
    pwKnob->getProperties().set ("modArc", 1);
    pwKnob->getProperties().set ("modPos", 0.8);
    monoToggle = bank.toggle ("bass_mono", "Bass mono", 40, 300, 150);
    slideToggle = bank.toggle ("glide_slide", "Slide only", 210, 300, 150);
    bank.addLabel ("a label", 398, 160, 80, 14, sans (10.5f), col::desc, juce::Justification::centredLeft);

    // The acid card: gold knob with a sequencer-coloured ring, an accented combo box.
    const juce::Rectangle<int> filter (506, 100, 478, 250);
    filterCard = addCard (filter, "Filter", col::gold);
    cards[(size_t) filterCard].highlight = 1;
    auto* filterMenu = addCardMenu (state, filter, "filter", "f_", {});
    // Forced, because no mouse rests on the button while a picture is drawn.
    filterMenu->setState (juce::Button::buttonOver); // the hovered look
    addTag ({ filter.getRight() - 112, filter.getY() + 12, 72, 26 });
    cutoffKnob = bank.knob ("f_cutoff", "Cutoff", 530, 150, 72);
    cutoffKnob->getProperties().set ("gold", true);
    cutoffKnob->getProperties().set ("modArc", 2);
    cutoffKnob->getProperties().set ("modPos", 0.15);
    resKnob = bank.knob ("f_res", "Resonance", 630, 150, 64, "squelch");
    resKnob->getProperties().set ("gold", true);
    bank.addLinkIcon (resKnob, "Also on the Voice page");
    envKnob = bank.knob ("f_env", "Env", 722, 150, 64);
    bank.knob ("f_drive", "Drive", 814, 150, 64);
    notes.push_back ({ { 530, 290, 430, 40 },
                       juce::String::fromUTF8 ("Text with the symbols the editor prints: \xe2\x98\x85 \xe2\x98\x86 "
                                               "\xe2\x99\xad \xe2\x99\xaf \xc2\xb7 \xc2\xb1 \xe2\x80\xa6"),
                       12.0f });

    // A dimmed card with one dimmed knob, and the matrix destinations.
    const juce::Rectangle<int> voice (16, 366, 470, 250);
    voiceCard = addCard (voice, "Voice", col::lavender);
    cards[(size_t) voiceCard].dimmed = true;
    addCardMenu (state, voice, "sub", "sub_", {});
    glideKnob = bank.knob ("glide", "Glide", 40, 416, 64);
    // Dimming the card leaves its controls alone, so this knob is dimmed separately; the detune
    // knob beside it stays at full strength for comparison.
    bank.dimKnob (glideKnob, true);
    detuneKnob = bank.knob ("uni_detune", "Detune", 130, 416, 64, "cents");
    bank.combo ("voice_mode", 230, 450, 110, "Mode");
    destCombo = bank.combo ("x1_dst", 230, 510, 230, "Destination", true);
    notes.push_back ({ { 40, 560, 420, 44 },
                       "A dimmed card fades only its accent bar and title; the page fades the controls that do not apply.",
                       11.5f });

    // Graph, linear sliders and tooltips.
    const juce::Rectangle<int> extras (506, 366, 478, 250);
    extrasCard = addCard (extras, "Graph and sliders", col::teal);
    graph = std::make_unique<RateGraph> (state);
    graph->setBounds (530, 412, 150, 84);
    addAndMakeVisible (*graph);

    amountSlider = std::make_unique<juce::Slider> (juce::Slider::LinearHorizontal, juce::Slider::NoTextBox);
    amountSlider->setBounds (530, 516, 150, 24);
    addAndMakeVisible (*amountSlider);
    // The attachment gives the slider the range and value of x1_amt, so neither is set here. It
    // must go before its slider does, which holds because the header declares the attachments
    // after the sliders and members are destroyed in reverse order.
    amountAttachment = std::make_unique<ControlBank::SliderAttachment> (state, "x1_amt", *amountSlider);
    mixSlider = std::make_unique<juce::Slider> (juce::Slider::LinearHorizontal, juce::Slider::NoTextBox);
    mixSlider->setBounds (530, 560, 150, 24);
    addAndMakeVisible (*mixSlider);
    mixAttachment = std::make_unique<ControlBank::SliderAttachment> (state, "dist_mix", *mixSlider);

    titledTip = std::make_unique<TipSample> (helpFor ("f_cutoff"));
    // Only the position is set. The sample has no size until a look is set on it or on a parent,
    // which calls sizeToLook().
    titledTip->setTopLeftPosition (696, 412);
    addAndMakeVisible (*titledTip);
    plainTip = std::make_unique<TipSample> ("Copy, paste or reset (or right-click the card)");
    plainTip->setTopLeftPosition (696, 560);
    addAndMakeVisible (*plainTip);
}

ControlsPage::~ControlsPage() = default;

// --- Backdrop and rendering ----------------------------------------------

Backdrop::Backdrop (std::unique_ptr<juce::Component> content) : inner (std::move (content))
{
    // The content must be there and have its final size already: it is measured once, here, and a
    // later resize of it isn't followed.
    setSize (inner->getWidth(), inner->getHeight());
    addAndMakeVisible (*inner);
}

void Backdrop::paint (juce::Graphics& g)
{
    g.fillAll (col::body);
}

// createEditorIfNeeded returns the processor's open editor if it has one, so only one holder may
// exist per processor at a time, or two would own the same window. The processor must hand out a
// VornSynthEditor. Its view scale has to be set before this runs, since the holder takes the
// editor's size here. setUp comes last, when the window is sized and has its parent.
EditorHolder::EditorHolder (VornSynthProcessor& p, std::function<void (VornSynthEditor&)> setUp) : processor (p)
{
    editor.reset (dynamic_cast<VornSynthEditor*> (processor.createEditorIfNeeded()));
    jassert (editor != nullptr);
    setSize (editor->getWidth(), editor->getHeight());
    addAndMakeVisible (*editor);
    if (setUp)
        setUp (*editor);
}

// Runs before the unique_ptr member deletes the editor, and that order is needed: JUCE's processor
// keeps a pointer to its active editor, and the editor's destructor asserts that it has been
// cleared. Clearing it also lets the same processor make a new editor for the next scale.
EditorHolder::~EditorHolder()
{
    processor.editorBeingDeleted (editor.get());
}

// Draws the component's whole area into an image without a window on screen. The scale multiplies
// the pixel size, so a 1000 x 624 page at 1.5 gives 1500 x 936. Targets made at the view scale are
// passed 1.0 by the render tool, or they would be scaled twice.
juce::Image render (juce::Component& component, float scale)
{
    return component.createComponentSnapshot (component.getLocalBounds(), true, scale);
}

// --- Targets -----------------------------------------------------------------

void setSequencerDemo (VornSynthProcessor& p)
{
    // An acid line in A minor: accents, slides, a tie, a rest, an octave up and down.
    struct S
    {
        int note, oct, gate, acc, slide, mod;
    };
    // Sixteen rows, the number the copying loop below reads; a shorter table would be read past
    // its end. Both rows with gate 2 repeat the note and octave of the row before.
    const S line[] = {
        { 9, 1, 0, 1, 0, 60 },
        { 9, 1, 2, 0, 0, 30 },
        { 0, 2, 0, 0, 1, 0 },
        { 7, 1, 0, 1, 0, -40 },
        { 9, 0, 0, 0, 0, -80 },
        { 0, 1, 1, 0, 0, 0 },
        { 3, 2, 0, 1, 1, 100 },
        { 2, 2, 0, 0, 0, 50 },
        { 9, 1, 0, 0, 0, 0 },
        { 4, 1, 0, 1, 1, 20 },
        { 7, 1, 0, 0, 0, -20 },
        { 7, 1, 2, 0, 0, -60 },
        { 0, 1, 1, 0, 0, 0 },
        { 9, 2, 0, 1, 0, 90 },
        { 5, 1, 0, 0, 1, 10 },
        { 4, 1, 0, 0, 0, 0 },
    };
    vorn::SeqPattern pattern;
    for (int i = 0; i < 16; ++i)
        pattern.steps[i] = { line[i].note, line[i].oct, line[i].gate, line[i].acc, line[i].slide, line[i].mod };
    // Shorter than the sixteen steps filled in, so the last two rows lie beyond the pattern's
    // length and the page has steps of both kinds to show.
    pattern.len = 14;
    p.setPattern (0, pattern);
    // A copy that differs in one step: the fourth has its gate changed from 0 to 1. It goes into
    // slots 1 and 9, the two the chain below uses besides slot 0.
    auto second = pattern;
    second.steps[3].gate = 1;
    p.setPattern (1, second);
    p.setPattern (9, second);
    p.patternBank().write ([] (vornstate::Bank& b) {
        const int chain[] = { 0, 0, 1, 9 };
        // Must match the number of entries copied from the table: slot 0 twice, then 1, then 9.
        b.chainLength = 4;
        for (int i = 0; i < 4; ++i)
            b.chain[i] = chain[i];
    });
    setPlain (p, "seq_root", 9.0f);
    setPlain (p, "seq_scale", 2.0f);
}

namespace {

// A tab page at its size in the main panel.
std::function<std::unique_ptr<juce::Component> (VornSynthProcessor&)>
sizedPage (std::unique_ptr<juce::Component> (*make) (EditorLink&))
{
    // Captures the plain function pointer by value, so the returned function can outlive this
    // call. The size is set here because a target has to come out of make() already sized for
    // Backdrop.
    return [make] (VornSynthProcessor& p) {
        auto page = make (p);
        page->setSize (ControlsPage::kWidth, ControlsPage::kHeight);
        return page;
    };
}

} // namespace

const std::vector<Target>& targets()
{
    // Built on the first call and kept until the program ends, so references and the pointers from
    // findTarget stay valid. Its order is the order of --list and of a run over all targets. A
    // trailing `true` marks a target made at the processor's view scale; the others leave it false
    // and are scaled while drawing.
    static const std::vector<Target> list {
        { "controls", "every control kind of the editor on one page (1000 x 624)",
          [] (VornSynthProcessor& p) -> std::unique_ptr<juce::Component> {
              setShowcaseValues (p);
              return std::make_unique<ControlsPage> (p);
          } },
        { "osc", "the Oscillators page with the loaded patch (1000 x 624)",
          [] (VornSynthProcessor& p) -> std::unique_ptr<juce::Component> {
              auto page = std::make_unique<OscPage> (p.parameterState());
              page->setSize (1000, 624);
              return page;
          } },
        { "filter", "the Filter + Env page with the loaded patch (1000 x 624)",
          [] (VornSynthProcessor& p) -> std::unique_ptr<juce::Component> {
              auto page = std::make_unique<FilterPage> (p.parameterState());
              page->setSize (1000, 624);
              return page;
          } },
        { "sequencer", "the Sequencer tab with an acid line, a chain and a scale (1000 x 624)",
          [] (VornSynthProcessor& p) -> std::unique_ptr<juce::Component> {
              setSequencerDemo (p);
              auto page = std::make_unique<SeqPage> (p);
              page->select (6);
              // Called by hand because the render tool draws straight after building, with no
              // message loop running in between to fire the timer.
              page->timerCallback();
              return page;
          } },
        { "lfos", "the LFOs page (1000 x 624)", sizedPage (makeLfoPage) },
        { "mseg", "the Multi-stage page (1000 x 624)", sizedPage (makeMsegPage) },
        { "matrix", "the Matrix page (1000 x 624)", sizedPage (makeMatrixPage) },
        { "editor", "the editor window as a host opens it, at the view scale",
          [] (VornSynthProcessor& p) -> std::unique_ptr<juce::Component> { return std::make_unique<EditorHolder> (p); },
          true },
        { "browser", "the editor with the preset browser open on the loaded preset",
          [] (VornSynthProcessor& p) -> std::unique_ptr<juce::Component> {
              // Passed as setUp, so the browser opens on a window that is already built and sized.
              return std::make_unique<EditorHolder> (p, [] (VornSynthEditor& e) { e.panel().openBrowser(); });
          },
          true },
        { "save", "the editor with the save panel open and a name typed",
          [] (VornSynthProcessor& p) -> std::unique_ptr<juce::Component> {
              return std::make_unique<EditorHolder> (p, [] (VornSynthEditor& e) {
                  auto& panel = e.panel();
                  panel.openSavePanel();
                  // The `true` sends the text change message, so listeners hear of the name as
                  // they would if it were typed.
                  panel.savePanel.nameEditor.setText ("Night Drive", true);
              });
          },
          true },
        { "voice", "the Voice page with the pump on (1000 x 624)",
          [] (VornSynthProcessor& p) -> std::unique_ptr<juce::Component> {
              setVoiceShowcaseValues (p);
              return std::make_unique<VoicePage> (p);
          } },
        { "effects", "the Effects page with the EQ and the compressor at work (1000 x 624)",
          [] (VornSynthProcessor& p) -> std::unique_ptr<juce::Component> {
              setEffectsShowcaseValues (p);
              return std::make_unique<EffectsPage> (p);
          } },
    };
    return list;
}

// Compares names exactly, including case, and gives nullptr when none fits, which the caller must
// check. The word "all" isn't an entry; the render tool expands it before it looks names up.
const Target* findTarget (const juce::String& name)
{
    for (const auto& t : targets())
        if (t.name == name)
            return &t;
    return nullptr;
}

} // namespace showcase
