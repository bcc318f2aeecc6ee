#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

// The help text of a parameter: its first line is the title, the rest the
// body. Numbered blocks share one text ("o3_semi" and "o8_semi" read "o_semi").
// Empty for a parameter without help (the sequencer's step parameters).
juce::String helpFor (juce::String id);

// How many distinct keys the help table holds.
int helpRowCount();

// The Info pop-ups setting of this process, shared by every editor in it: read
// once from the settings file on first use, switched by the Info button.
bool& infoPopupsOn();

// The editor's tooltip window: shows tips only while Info pop-ups are on. Made
// with the main panel as its parent, it is scaled with the editor and stays
// inside the panel.
class InfoTooltips : public juce::TooltipWindow
{
public:
    static constexpr int kDelayMs = 500; // the mouse rests this long before a tip shows

    explicit InfoTooltips (juce::Component* parent = nullptr, int delayMs = kDelayMs)
        : juce::TooltipWindow (parent, delayMs)
    {
        // The tip is drawn with rounded corners: what lies beneath must show there.
        setOpaque (false);
    }

    juce::String getTipFor (juce::Component&) override;
};
