#include "ValueSlider.h"

namespace {

bool hasLetter (const juce::String& text)
{
    for (auto c : text)
        if (juce::CharacterFunctions::isLetter (c))
            return true;
    return false;
}

} // namespace

juce::String ValueSlider::inShownUnit (const juce::String& typed, const juce::String& shown)
{
    if (! typed.containsAnyOf ("0123456789") || hasLetter (typed))
        return typed;
    // The parameter's rule reads a bare number as seconds and as Hz: only the
    // boxes that show milliseconds or kilohertz need their unit added. Every
    // other unit the boxes show (s, Hz, %, dB, c, a ratio, a pan's side, a
    // plain number) is already the one a bare number reads in.
    const auto shownText = shown.trimEnd();
    for (const char* unit : { "ms", "kHz" })
        if (shownText.endsWith (juce::String (" ") + unit))
            return typed.trim() + " " + unit;
    return typed;
}

double ValueSlider::getValueFromText (const juce::String& text)
{
    const double read = juce::Slider::getValueFromText (inShownUnit (text, getTextFromValue (getValue())));
    if (text.containsAnyOf ("0123456789"))
        return read;
    const auto word = text.trim();
    if (word.isNotEmpty() && word.equalsIgnoreCase (getTextFromValue (read).trim()))
        return read;
    return getValue();
}
