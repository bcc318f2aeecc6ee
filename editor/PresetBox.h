#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

// The header box that shows the loaded preset's name. It looks like the
// editor's other combo boxes but has no items: a click, or opening it from the
// keyboard, opens the preset browser instead of a list.
class PresetBox : public juce::ComboBox
{
public:
    PresetBox();

    std::function<void()> onOpen;

    void mouseDown (const juce::MouseEvent&) override;
    void mouseDrag (const juce::MouseEvent&) override {}
    void mouseUp (const juce::MouseEvent&) override {}
    void showPopup() override;
    void lookAndFeelChanged() override;

private:
    // The box's text label is made anew with every look: it must let every
    // click through to the box.
    void passClicksThroughLabel();
};
