#pragma once

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <map>
#include <memory>
#include <vector>

class LinkIcon;

// Makes and owns a page's parameter-bound controls: knobs with their caption,
// optional subtitle and value box, combo boxes filled from choice parameters,
// toggles, plain labels and link icons. Every control is bound to its host
// parameter, carries the parameter's help text as its tooltip and sits on the
// page. A knob remembers its labels, so a page dims or hides it with them in
// one call; knobs whose parameter is a modulation target are tagged for the
// main panel's modulation rings. Positions are page coordinates.
class ControlBank
{
public:
    using SliderAttachment = juce::AudioProcessorValueTreeState::SliderAttachment;
    using ComboBoxAttachment = juce::AudioProcessorValueTreeState::ComboBoxAttachment;
    using ButtonAttachment = juce::AudioProcessorValueTreeState::ButtonAttachment;

    ControlBank (juce::AudioProcessorValueTreeState& state, juce::Component& page);
    ~ControlBank();

    // A knob block: caption above (x - 10 … x + w + 10), knob with value box at
    // (x, y + 14, w, 74), subtitle below at y + 89 when given.
    juce::Slider* knob (const juce::String& id, const juce::String& caption, int x, int y, int w,
                        const juce::String& subtitle = {});

    // A combo box of the parameter's choices (item id = choice index + 1);
    // destination lists get an "Effects" heading before the first effect.
    juce::ComboBox* combo (const juce::String& id, int x, int y, int w, const juce::String& caption = {},
                           bool accent = false, int h = 26);

    juce::ToggleButton* toggle (const juce::String& id, const juce::String& caption, int x, int y, int w);

    juce::Label* addLabel (const juce::String& text, int x, int y, int w, int h, const juce::Font& font,
                           juce::Colour colour, juce::Justification justification);

    // Fades a knob and its labels to 0.35 (it stays enabled) or back to 1.
    void dimKnob (juce::Slider* slider, bool dim);
    void setKnobVisible (juce::Slider* slider, bool visible);

    // A link icon 3 px after the knob's centred caption text.
    LinkIcon* addLinkIcon (juce::Slider* slider, const juce::String& tooltip);

    // The knob's caption label, then its subtitle label when it has one.
    const std::vector<juce::Component*>& companionsOf (juce::Slider* slider) { return companions[slider]; }

    // The knob's index into the processor's modulation readout, or -1.
    static int modViewIndex (const juce::String& id);

    static constexpr float kDimAlpha = 0.35f;

    juce::AudioProcessorValueTreeState& state;
    juce::Component& page;
    std::vector<std::unique_ptr<juce::Slider>> sliders;
    std::vector<std::unique_ptr<juce::ComboBox>> combos;
    std::vector<std::unique_ptr<juce::ToggleButton>> toggles;
    std::vector<std::unique_ptr<juce::Label>> labels;
    std::vector<std::unique_ptr<LinkIcon>> linkIcons;
    std::map<juce::Slider*, std::vector<juce::Component*>> companions;
    // After the controls, so every attachment goes before any control.
    std::vector<std::unique_ptr<SliderAttachment>> sliderAttachments;
    std::vector<std::unique_ptr<ComboBoxAttachment>> comboAttachments;
    std::vector<std::unique_ptr<ButtonAttachment>> buttonAttachments;

    JUCE_DECLARE_NON_COPYABLE (ControlBank)
};
