/*
 * Builds a page's controls and ties each to its parameter. Each factory method creates a
 * component, places it on the page, attaches it to the parameter state and stores it, handing back
 * a plain pointer for the caller to use. Knobs also register their caption and subtitle as
 * companions, which later calls dim, hide or measure along with the knob. A knob whose parameter
 * has a live readout is tagged with the index that modViewIndex() finds for it.
 */
#include "ControlBank.h"

#include "Badges.h"
#include "Fonts.h"
#include "HelpTexts.h"
#include "Palette.h"
#include "ValueSlider.h"
#include "engine/Readouts.h"
#include "params/FxDsts.h"

#include <cmath>

namespace {

using vorn::readoutIndex;

// Parameters whose knob shows one readout of their own.
struct SingleTarget
{
    const char* id;
    vorn::ReadoutGroup group;
};
constexpr SingleTarget kSingleTargets[] = {
    { "sub_level", vorn::kReadSubLevel },
    { "f_cutoff", vorn::kReadCutoff },
    { "f_res", vorn::kReadResonance },
    { "f_drive", vorn::kReadDrive },
    { "spread", vorn::kReadSpread },
};

// The readout group and member of a numbered block's field ("o3_pan": the
// oscillators' pan, member 2), or no group.
struct NumberedTarget
{
    char block;
    const char* field;
    vorn::ReadoutGroup group;
    int count;
};
constexpr NumberedTarget kNumberedTargets[] = {
    { 'o', "semi", vorn::kReadOscPitch, vorn::kNumOscs },
    { 'o', "level", vorn::kReadOscLevel, vorn::kNumOscs },
    { 'o', "pw", vorn::kReadOscWidth, vorn::kNumOscs },
    { 'o', "pan", vorn::kReadOscPan, vorn::kNumOscs },
    { 'l', "rate", vorn::kReadLfoRate, vorn::kNumLfos },
    { 'l', "depth", vorn::kReadLfoDepth, vorn::kNumLfos },
    { 'm', "len", vorn::kReadMsegLength, vorn::kNumMsegs },
};

} // namespace

// Tries exact ids first, then effect destinations, then numbered blocks, and gives -1 for a
// parameter without a readout. knob() relies on that being negative, since 0 counts as an index.
int ControlBank::modViewIndex (const juce::String& id)
{
    for (const auto& t : kSingleTargets)
        if (id == t.id)
            return readoutIndex (t.group);
    // The effect rows follow the matrix's effect destinations in order.
    for (int row = 0; row < vorn::kNumFxDsts; ++row)
        if (id == vorn::fxDsts()[(size_t) row].id)
            return readoutIndex (vorn::kReadFx, row);

    // Numbered blocks: letter, one digit n >= 1, underscore, field.
    if (id.length() < 4 || id[2] != '_' || ! juce::CharacterFunctions::isDigit (id[1]))
        return -1;
    // For "o3_pan", n is 3 and the field is "pan", which gives member 2 of the pan group. "o0_pan"
    // fails the lower bound, and "o10_pan" has already been turned away because its third
    // character isn't an underscore.
    const int n = id[1] - '0';
    const auto field = id.substring (3);
    for (const auto& t : kNumberedTargets)
        if (id[0] == t.block && n >= 1 && n <= t.count && field == t.field)
            return readoutIndex (t.group, n - 1);
    return -1;
}

ControlBank::ControlBank (juce::AudioProcessorValueTreeState& s, juce::Component& p)
    : state (s), page (p)
{
}

ControlBank::~ControlBank() = default;

juce::Slider* ControlBank::knob (const juce::String& id, const juce::String& caption, int x, int y, int w,
                                 const juce::String& subtitle)
{
    auto slider = std::make_unique<ValueSlider> (juce::Slider::RotaryHorizontalVerticalDrag, juce::Slider::TextBoxBelow);
    slider->setTooltip (helpFor (id));
    // The caption takes the 13 px from y, the slider runs from y + 14 to y + 88, and the subtitle
    // starts at y + 89, so the three never overlap.
    slider->setBounds (x, y + 14, w, 74);
    // Only knobs with a readout get these properties, so their absence means there is none.
    if (const int view = modViewIndex (id); view >= 0)
    {
        slider->getProperties().set ("modView", view);
        slider->getProperties().set ("modParam", id);
    }
    slider->setTextBoxStyle (juce::Slider::TextBoxBelow, false, w - 6, 21);
    page.addAndMakeVisible (*slider);
    sliderAttachments.push_back (std::make_unique<SliderAttachment> (state, id, *slider));

    // The attachment sets its own double-click value, so ours comes after it.
    if (auto* param = state.getParameter (id))
        slider->setDoubleClickReturnValue (true, param->convertFrom0to1 (param->getDefaultValue()),
                                           juce::ModifierKeys::altModifier);

    // The plain pointer is taken before the move. It stays valid afterwards, as only the ownership
    // changes hands, and it serves as the key for the companions.
    auto* raw = slider.get();
    sliders.push_back (std::move (slider));
    // The caption has to be the first companion, because addLinkIcon() takes the front entry for
    // it.
    auto& list = companions[raw];
    // As wide as the subtitle: a long caption over a narrow knob ("MONO
    // BELOW") is shown whole, not squeezed.
    list.push_back (addLabel (caption.toUpperCase(), x - 10, y, w + 20, 13, sans (10.5f, true), col::text,
                              juce::Justification::centred));
    if (subtitle.isNotEmpty())
        list.push_back (addLabel (subtitle, x - 10, y + 89, w + 20, 12, sans (10.5f), col::desc,
                                  juce::Justification::centred));
    return raw;
}

juce::ComboBox* ControlBank::combo (const juce::String& id, int x, int y, int w, const juce::String& caption,
                                    bool accent, int h)
{
    auto box = std::make_unique<juce::ComboBox>();
    // If the id doesn't name a choice parameter, the box simply stays empty.
    if (auto* choice = dynamic_cast<juce::AudioParameterChoice*> (state.getParameter (id)))
    {
        for (int i = 0; i < choice->choices.size(); ++i)
        {
            // Boxes that choose a destination get a heading just before the first effect. The
            // heading uses up no item id, so the numbering below is unaffected.
            if (i == vorn::kFirstFxDst && id.endsWith ("_dst"))
                box->addSectionHeading ("Effects");
            // Ids start at 1 because a ComboBox keeps 0 for "nothing selected".
            box->addItem (choice->choices[i], i + 1);
        }
    }
    box->setBounds (x, y, w, h);
    box->setTooltip (helpFor (id));
    box->getProperties().set ("accent", accent);
    page.addAndMakeVisible (*box);
    // The items must be in place by now, since the attachment selects the parameter's current
    // choice as soon as it is made.
    comboAttachments.push_back (std::make_unique<ComboBoxAttachment> (state, id, *box));

    // The caption sits above the box, from y - 16 to y - 3, so the caller has to leave that room
    // free.
    if (caption.isNotEmpty())
        addLabel (caption.toUpperCase(), x, y - 16, w, 13, sans (10.5f, true), col::caption,
                  juce::Justification::centredLeft);

    combos.push_back (std::move (box));
    return combos.back().get();
}

juce::ToggleButton* ControlBank::toggle (const juce::String& id, const juce::String& caption, int x, int y, int w)
{
    auto button = std::make_unique<juce::ToggleButton> (caption);
    button->setBounds (x, y, w, 24);
    button->setTooltip (helpFor (id));
    page.addAndMakeVisible (*button);
    buttonAttachments.push_back (std::make_unique<ButtonAttachment> (state, id, *button));
    toggles.push_back (std::move (button));
    // The button itself doesn't move when the list grows, so the returned pointer stays good for
    // as long as the list owns it.
    return toggles.back().get();
}

juce::Label* ControlBank::addLabel (const juce::String& text, int x, int y, int w, int h, const juce::Font& font,
                                    juce::Colour colour, juce::Justification justification)
{
    auto label = std::make_unique<juce::Label>();
    label->setText (text, juce::dontSendNotification);
    label->setFont (font);
    label->setJustificationType (justification);
    label->setColour (juce::Label::textColourId, colour);
    label->setBorderSize (juce::BorderSize<int> (0));
    // Labels reach 10 px past a knob on both sides, so they let clicks through to whatever lies
    // beneath.
    label->setInterceptsMouseClicks (false, false);
    label->setBounds (x, y, w, h);
    page.addAndMakeVisible (*label);
    labels.push_back (std::move (label));
    return labels.back().get();
}

// Alpha changes only the look: a dimmed knob can still be turned. Dimming sets a fixed alpha
// rather than scaling the current one, so repeated calls don't add up.
void ControlBank::dimKnob (juce::Slider* slider, bool dim)
{
    const float alpha = dim ? kDimAlpha : 1.0f;
    slider->setAlpha (alpha);
    for (auto* c : companions[slider])
        c->setAlpha (alpha);
}

void ControlBank::setKnobVisible (juce::Slider* slider, bool visible)
{
    slider->setVisible (visible);
    // A link icon isn't entered among the companions by addLinkIcon(), so its visibility is set
    // through the pointer that method returns.
    for (auto* c : companions[slider])
        c->setVisible (visible);
}

LinkIcon* ControlBank::addLinkIcon (juce::Slider* slider, const juce::String& tooltip)
{
    // A slider that knob() didn't make has no companions, and so gets no icon and a null result.
    const auto& list = companions[slider];
    if (list.empty())
        return nullptr;
    auto* caption = dynamic_cast<juce::Label*> (list.front());
    if (caption == nullptr)
        return nullptr;

    // Measures the text itself, because the label is wider than its caption. Rounding up keeps the
    // icon clear of the last letter.
    const int width = (int) std::ceil (textWidth (caption->getFont(), caption->getText()));
    const auto b = caption->getBounds();
    auto icon = std::make_unique<LinkIcon>();
    icon->setTooltip (tooltip);
    // The caption is centred, so its text ends half its width right of the label's middle, and the
    // icon starts 3 px after that. For a label at x = 100, 80 wide, with 40 px of text, that is
    // 100 + 40 + 20 + 3 = 163.
    icon->setBounds (b.getX() + b.getWidth() / 2 + width / 2 + 3, b.getY() + 1, 15, 11);
    page.addAndMakeVisible (*icon);
    linkIcons.push_back (std::move (icon));
    return linkIcons.back().get();
}
