#include "ValueSlider.h"

double ValueSlider::getValueFromText (const juce::String& text)
{
    const double read = juce::Slider::getValueFromText (text);
    if (text.containsAnyOf ("0123456789"))
        return read;
    const auto word = text.trim();
    if (word.isNotEmpty() && word.equalsIgnoreCase (getTextFromValue (read).trim()))
        return read;
    return getValue();
}
