/*
 * Lays out the filter page and its Ladder panel at fixed pixel positions and ties the controls to
 * parameters through a ControlBank. The constructor builds the controls, caches the raw values the
 * timer needs and then calls timerCallback by hand, so the page is right before the first tick.
 * After that the timer polls those values, and the shown... fields remember what is on screen so
 * that unchanged states cost little. The Ladder button opens and closes the panel, while the timer
 * decides whether the button is there at all.
 */
#include "FilterPage.h"

#include "editor/look/Fonts.h"
#include "editor/look/Palette.h"
#include "params/ChoiceLists.h"

#include <cmath>

namespace {

// A parameter that wasn't found reads as 0, which the timer takes as off or as the first choice.
float read (const std::atomic<float>* p) { return p != nullptr ? p->load() : 0.0f; }

// The two types are compared with the value of f_type, the third constant with a menu item's ID.
// These are separate numberings: JUCE keeps ID 0 for "nothing chosen".
constexpr int kLadderType = 5;
constexpr int kMultimodeType = 9;
constexpr int kDiodeItemId = 7;

} // namespace

// The bank gets the panel itself as parent, so these positions count from the panel's own corner
// and move with it.
LadderPanel::LadderPanel (juce::AudioProcessorValueTreeState& state) : bank (state, *this)
{
    addCard ({ 0, 0, kWidth, kHeight }, "Ladder 24", col::coral);
    // Dividers between knobs fall midway: Bass Comp ends at 214 + 76 = 290 and Input starts at
    // 318, which gives 304.
    for (int x : { 200, 304, 408, 512, 632 })
        dividers.push_back ({ x, 46, 154 });
    notes.push_back ({ { 648, 50, 300, 90 },
                       "These work on the Ladder only. At their defaults (0 %, 0 dB, 24 dB, Normal) it's the Ladder as "
                       "it always was. Quality changes apply from the next note.",
                       12.0f });

    bank.combo ("f_slope", 18, 76, 160, "Slope", true, 26);
    bank.combo ("f_hq", 18, 124, 160, "Quality", true, 26);
    bank.knob ("f_bass_comp", "Bass Comp", 214, 42, 76, "Keeps the lows");
    bank.knob ("f_input", "Input", 318, 42, 76, "Into the ladder");
    bank.knob ("f_stage_sat", "Stage Sat", 422, 42, 76, "Each stage's tanh");
    bank.knob ("f_drift", "Filter Drift", 526, 42, 76, "Per voice wander");
}

FilterPage::FilterPage (juce::AudioProcessorValueTreeState& state)
    : bank (state, *this), view (state), ladderPanel (state)
{
    // The filter band.
    addHeading (16, 0, "Filter", "Shapes every voice  |  Eleven types, from clean to screaming", 0);
    bands.push_back ({ 16, 26, 968, 132 });
    for (int x : { 220, 302, 384, 466, 548, 630, 718 })
        dividers.push_back ({ x, 42, 142 });

    // The list has to be filled by now, because the loop below colours the items it finds. getItem
    // returns a reference, so the colour lands in the box's own menu.
    auto* type = bank.combo ("f_type", 34, 84, 170, "Type", true, 26);
    // The acid filter stands out in the list.
    for (juce::PopupMenu::MenuItemIterator it (*type->getRootMenu()); it.next();)
        if (it.getItem().itemID == kDiodeItemId)
            it.getItem().colour = col::gold;

    description.setFont (sans (11.0f));
    description.setColour (juce::Label::textColourId, col::desc);
    description.setJustificationType (juce::Justification::topLeft);
    description.setBorderSize (juce::BorderSize<int> (0));
    // Stops JUCE from squeezing a long description sideways to make it fit.
    description.setMinimumHorizontalScale (1.0f);
    description.setBounds (36, 118, 172, 30);
    addAndMakeVisible (description);

    // Each knob centred between its two dividers (71 wide, so the centre
    // falls midway), its caption and subtitle at least 6 px from either.
    bank.knob ("f_cutoff", "Cutoff", 226, 42, 71, "Frequency");
    bank.knob ("f_res", "Resonance", 308, 42, 71, "Peak at cutoff");
    bank.knob ("f_env", "Env amount", 390, 42, 71, "Filter env");
    bank.knob ("f_drive", "Drive", 472, 42, 71, "Saturation");
    bank.knob ("f_key", "Key track", 554, 42, 71, "Follows notes");
    modeKnob = bank.knob ("f_mode", "Mode", 638, 42, 70);
    bpToggle = bank.toggle ("f_bp", "BP", 646, 132, 62);

    // Mode and the Ladder button share one place; the timer shows at most one.
    ladderButton.setClickingTogglesState (true);
    ladderButton.setTooltip ("Ladder 24\nBass Comp, Input, Stage Sat, Slope, Quality and Filter Drift.");
    ladderButton.setBounds (638, 72, 72, 28);
    // The toggle state has already flipped when onClick runs, so it says whether to open or close.
    // The false keeps toFront from taking the keyboard focus.
    ladderButton.onClick = [this] {
        ladderPanel.setVisible (ladderButton.getToggleState());
        ladderPanel.toFront (false);
    };
    addAndMakeVisible (ladderButton);

    // Covers the envelope section exactly: 172 + 166 = 338, where the envelope cards end (198 +
    // 140).
    ladderPanel.setBounds (16, 172, LadderPanel::kWidth, LadderPanel::kHeight);
    // The envelope controls are added later and would otherwise be stacked above the panel.
    ladderPanel.setAlwaysOnTop (true);
    // Unlike addAndMakeVisible, this leaves the panel hidden until the button opens it.
    addChildComponent (ladderPanel);
    view.setBounds (732, 40, 238, 104);
    addAndMakeVisible (view);

    addCardMenu (state, { 16, 26, 968, 132 }, "filter", "f_", {}, { 954, 27, 22, 13 });

    // JUCE delivers ticks through the message loop, so none cuts into a constructor running on the
    // message thread. The pointers set further down, such as slideKnob, are filled by the first
    // tick.
    startTimer (kTickMs);

    // Envelopes.
    addHeading (16, 172, "Envelopes", "Amp and Filter are fixed  |  Env 1 and Env 2 are free for the matrix", 0);
    const char* const prefixes[] = { "ae", "fe", "e1", "e2" };
    const char* const titles[] = { "Amp", "Filter", "Env 1", "Env 2" };
    for (int i = 0; i < 4; ++i)
    {
        // Cards are 236 wide with 8 px between them, so the fourth runs from 16 + 732 = 748 to
        // 984.
        const juce::Rectangle<int> card (16 + 244 * i, 198, 236, 140);
        addCard (card, titles[i], i == 1 ? col::coral : col::lavender);
        const juce::String p = prefixes[i];
        bank.knob (p + "_a", "A", 22 + 244 * i, 244, 54);
        bank.knob (p + "_d", "D", 79 + 244 * i, 244, 54);
        bank.knob (p + "_s", "S", 136 + 244 * i, 244, 54);
        bank.knob (p + "_r", "R", 193 + 244 * i, 244, 54);
        addCardMenu (state, card, "adsr", p + "_", {});
    }

    // Accent & Slide, in the acid look.
    addHeading (16, 352, "Accent & Slide", "Works with every filter", 0);
    // addCard returns the card's index in cards, which is needed to set the highlight afterwards.
    const int accentCard = addCard ({ 16, 378, 476, 152 }, "Accent & Slide", col::gold);
    cards[(size_t) accentCard].highlight = 1;
    addTag ({ 422, 383, 62, 30 });
    for (int x : { 117, 209, 306 })
        dividers.push_back ({ x, 434, 522 });
    notes.push_back ({ { 318, 434, 160, 88 },
                       "Accent: notes at or above Accent vel (or the sequencer's A steps). Slide: how long slides take.",
                       12.0f });

    auto* accent = bank.knob ("acc_amount", "Accent", 36, 422, 70, "Louder, brighter");
    auto* accentVel = bank.knob ("acc_vel", "Accent vel", 128, 422, 70, "Velocity from");
    slideKnob = bank.knob ("slide_time", "Slide", 220, 422, 70, "Slide time");
    for (auto* k : { accent, accentVel, slideKnob })
        k->getProperties().set ("gold", true);
    bank.addLinkIcon (slideKnob, "Linked: same control as Slide on the Voice page");

    // The badge sits 4 px after the centred caption text of Accent vel.
    auto* caption = dynamic_cast<juce::Label*> (bank.companionsOf (accentVel).front());
    const int textW = (int) std::ceil (textWidth (caption->getFont(), caption->getText()));
    const auto cb = caption->getBounds();
    // Starts from the caption's centre, as its text is centred. For a caption at x 128, 70 wide,
    // with 51 px of text, the badge starts at 128 + 35 + 25 + 4 = 192.
    seqBadge = bank.addLabel ("SEQ", cb.getX() + cb.getWidth() / 2 + textW / 2 + 4, cb.getY(), 30, 13,
                              sans (10.0f, true), col::coral, juce::Justification::centredLeft);
    seqBadge->setTooltip ("The sequencer is on: its Accent steps choose the accents. Accent vel applies to MIDI notes.");
    // Labels let the mouse through; this one takes it, or its tooltip never shows.
    seqBadge->setInterceptsMouseClicks (true, false);
    seqBadge->setVisible (false);

    // Distortion.
    const juce::Rectangle<int> distCard (504, 378, 480, 152);
    addCard (distCard, "Distortion", col::lavender);
    for (int x : { 650, 750, 850 })
        dividers.push_back ({ x, 434, 522 });
    bank.toggle ("dist_on", "On", 520, 450, 70);
    driveKnob = bank.knob ("dist_drive", "Drive", 660, 422, 66, "Pedal-style gain");
    toneKnob = bank.knob ("dist_tone", "Tone", 760, 422, 66, "Dark to bright");
    mixKnob = bank.knob ("dist_mix", "Mix", 860, 422, 66, "Dry to wet");

    // getRawParameterValue gives null for an unknown ID, which read() then turns into 0.
    voiceMode = state.getRawParameterValue ("voice_mode");
    seqOn = state.getRawParameterValue ("seq_on");
    distOn = state.getRawParameterValue ("dist_on");
    filterType = state.getRawParameterValue ("f_type");

    // Has to come after the controls and the cached values. The shown... fields start at -1, which
    // matches no real state, so this pass sets everything.
    timerCallback();
}

FilterPage::~FilterPage() = default;

// Each block compares a value with the one last shown and touches the controls only on a
// difference. The filter type comes last because it returns early when nothing changed; a block
// added after it would be skipped on most ticks.
void FilterPage::timerCallback()
{
    // Slide works between overlapping notes: in the mono modes, or from the
    // sequencer's slide steps. Its labels stay readable either way.
    const int slide = ((int) read (voiceMode) != 0 || read (seqOn) > 0.5f) ? 1 : 0;
    if (slide != shownSlide)
    {
        shownSlide = slide;
        slideKnob->setEnabled (slide != 0);
        // Fades the knob alone, not through dimKnob, so that its labels keep their strength.
        slideKnob->setAlpha (slide != 0 ? 1.0f : ControlBank::kDimAlpha);
    }

    // Needs no shown... field, as setVisible does nothing when the state is the same.
    seqBadge->setVisible (read (seqOn) > 0.5f);

    const int dist = (int) read (distOn);
    if (dist != shownDistortion)
    {
        shownDistortion = dist;
        for (auto* k : { driveKnob, toneKnob, mixKnob })
            bank.dimKnob (k, dist == 0);
    }

    const int t = (int) read (filterType);
    // Keeps the index within the eleven types: 12 would become 10. It can't be -1, so the first
    // call gets past the test below.
    const int tc = juce::jlimit (0, 10, t);
    if (tc == shownType)
        return;
    shownType = tc;

    const auto& texts = vornparams::filterDescriptions();
    // A type without a description shows an empty text instead of reading past the end of the
    // list.
    description.setText ((size_t) tc < texts.size() ? juce::String (texts[(size_t) tc]) : juce::String(),
                         juce::dontSendNotification);
    bank.setKnobVisible (modeKnob, t == kMultimodeType);
    bpToggle->setVisible (t == kMultimodeType);
    ladderButton.setVisible (t == kLadderType);
    if (t != kLadderType)
    {
        // Without a notification onClick doesn't run, so the panel is hidden separately below.
        // Coming back to the Ladder type finds the panel closed.
        ladderButton.setToggleState (false, juce::dontSendNotification);
        ladderPanel.setVisible (false);
    }
}
