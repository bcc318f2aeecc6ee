/*
 * Sends both a mouse press and `showPopup` on to `onOpen`, which opens nothing while that hook is
 * unset.
 */
#include "PresetBox.h"

#include "editor/look/Mouse.h"

PresetBox::PresetBox()
{
    // The base class made its label before this class existed.
    passClicksThroughLabel();
}

void PresetBox::mouseDown (const juce::MouseEvent& e)
{
    if (! isEnabled() || isPopupClick (e.mods))
        return;

    hidePopup();
    if (onOpen)
        onOpen();
}

void PresetBox::showPopup()
{
    if (onOpen)
        onOpen();
}

void PresetBox::lookAndFeelChanged()
{
    // The base call comes first because it replaces the label; the pass below must reach the new
    // one.
    juce::ComboBox::lookAndFeelChanged();
    passClicksThroughLabel();
}

void PresetBox::passClicksThroughLabel()
{
    for (auto* child : getChildren())
        if (auto* text = dynamic_cast<juce::Label*> (child))
            text->setInterceptsMouseClicks (false, false);
}
