#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <map>

// The editor's one look-and-feel. Controls choose a variant of their drawing
// through component properties that the look reads on every paint (never
// through subclasses):
//
//   "radius"  double  button background: corner radius of the pill (absent: half its height)
//   "acid"    bool    button background: the gold toggle look
//   "warn"    bool    button background: the warning look
//   "lit"     int     button background: tints the button with this ARGB colour
//   "accent"  bool    combo box: outline in col::menuAccent instead of col::menuEdge
//   "gold"    bool    rotary knob: gold value arc and gold cap
//   "modArc"  int     rotary knob: modulation ring, 0 none, 2 gold, anything else teal
//   "modPos"  double  rotary knob: the modulated position, 0..1 of the knob's travel
//   "modView" int     knob's index into the processor's modulation readout (read by the main panel)
//   "modParam" String that knob's parameter id (read by the main panel)
//
// Controls that do not apply are faded by their pages through the component's
// alpha; the look has no disabled styling of its own.
class PlumoLook : public juce::LookAndFeel_V4
{
public:
    PlumoLook();

    void drawButtonBackground (juce::Graphics&, juce::Button&, const juce::Colour& backgroundColour,
                               bool highlighted, bool down) override;
    juce::Font getTextButtonFont (juce::TextButton&, int buttonHeight) override;
    void drawToggleButton (juce::Graphics&, juce::ToggleButton&, bool highlighted, bool down) override;
    juce::Font getPopupMenuFont() override;
    void drawComboBox (juce::Graphics&, int width, int height, bool down,
                       int buttonX, int buttonY, int buttonW, int buttonH, juce::ComboBox&) override;
    juce::Font getComboBoxFont (juce::ComboBox&) override;
    void positionComboBoxText (juce::ComboBox&, juce::Label&) override;
    juce::Font getLabelFont (juce::Label&) override;
    void drawLinearSlider (juce::Graphics&, int x, int y, int width, int height,
                           float sliderPos, float minSliderPos, float maxSliderPos,
                           juce::Slider::SliderStyle, juce::Slider&) override;
    void drawRotarySlider (juce::Graphics&, int x, int y, int width, int height,
                           float position, float startAngle, float endAngle, juce::Slider&) override;
    juce::Label* createSliderTextBox (juce::Slider&) override;
    juce::Rectangle<int> getTooltipBounds (const juce::String& text, juce::Point<int> mouse,
                                           juce::Rectangle<int> parentArea) override;
    void drawTooltip (juce::Graphics&, const juce::String& text, int width, int height) override;

    // The tooltip text laid out: a first line before a newline is the bold title.
    juce::TextLayout tooltipLayout (const juce::String& text);

    // The rendered knob cap of `pixels` square (clamped to 16..320), made on first use.
    const juce::Image& knobCap (int pixels, bool gold);
    size_t knobCapCount() const noexcept { return knobCapCache.size(); }

    // The cap's pixel size for a knob of radius k: three pixels per point of its diameter.
    static int capPixels (float knobRadius);

private:
    std::map<int, juce::Image> knobCapCache; // key 2n + 1 for gold caps, 2n for silver

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PlumoLook)
};
