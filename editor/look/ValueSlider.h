#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

// The editor's knobs and sliders with a value box. A typed text that holds no
// digit is a typo, not a value: Return on "abc" or on an emptied box leaves
// the value as it was instead of dropping it to whatever "nothing" reads as
// (the host's rule, which gives the range's minimum). A word the box itself
// shows for a value still reads as that value: a pan's "C" is its centre.
// A number typed without a unit is read in the unit the box shows at that
// moment ("96" into "400 ms" is 96 ms, "2" into "1.20 kHz" is 2 kHz); a typed
// unit wins ("1.5 s", "800 Hz"). Everything else reads as before, through the
// parameter's own text rule ("1k", "2 kHz", "-3 dB", "50"), which is also what
// a host's own controls use and is left as it is.
class ValueSlider : public juce::Slider
{
public:
    using juce::Slider::Slider;

    double getValueFromText (const juce::String& text) override;

    // `typed` as the parameter's text rule should read it while the box
    // shows `shown`: a bare number takes the shown unit where that rule
    // would read it in another one (a time in ms, a frequency in kHz).
    static juce::String inShownUnit (const juce::String& typed, const juce::String& shown);
};
