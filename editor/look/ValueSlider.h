#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

// The editor's knobs and sliders with a value box. A typed text that holds no
// digit is a typo, not a value: Return on "abc" or on an emptied box leaves
// the value as it was instead of dropping it to whatever "nothing" reads as
// (the host's rule, which gives the range's minimum). A word the box itself
// shows for a value still reads as that value: a pan's "C" is its centre.
// Everything with a digit reads as before, through the parameter's own text
// rule ("1k", "2 kHz", "-3 dB", "50").
class ValueSlider : public juce::Slider
{
public:
    using juce::Slider::Slider;

    double getValueFromText (const juce::String& text) override;
};
