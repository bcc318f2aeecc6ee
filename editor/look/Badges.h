#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

// The tilted "ACID" badge that marks the acid parts of the sound. It lets
// clicks through, so the card beneath keeps its right-click menu.
class AcidTag : public juce::Component
{
public:
    AcidTag();
    void paint (juce::Graphics&) override;
};

// Two chain links beside a knob whose parameter also has a control on another
// page; it takes the mouse so its tooltip can show.
class LinkIcon : public juce::Component,
                 public juce::SettableTooltipClient
{
public:
    void paint (juce::Graphics&) override;
};
