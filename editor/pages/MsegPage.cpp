#include "MsegPage.h"

#include "editor/look/Palette.h"
#include "processor/EditorLink.h"

// Ctrl is the popup modifier on this platform as well as the free-drag key:
// at the mouse-down it opens a node's menu, once a drag is under way it
// suspends snapping.
const char* const MsegPanel::kHelpNote =
    "Drag a node between its neighbours. With Grid on it snaps to the lines and to 25% levels; "
    "hold Ctrl while dragging to move freely; right-click or Ctrl-click a node to make it free.\n"
    "Drag a diamond to bend a stage.";

MsegPanel::MsegPanel (juce::AudioProcessorValueTreeState& state, int n)
    : graph (state, n), bank (state, *this)
{
    const auto name = "MSEG " + juce::String (n);
    const auto prefix = "m" + juce::String (n) + "_";
    const juce::Rectangle<int> graphCard (0, 0, 968, 330), settingsCard (0, 340, 968, 156);

    addCard (graphCard, name, col::teal);
    graph.setBounds (16, 48, 936, 268);
    addAndMakeVisible (graph);
    addCard (settingsCard, "Settings", col::teal);

    bank.knob (prefix + "stages", "Stages", 20, 390, 76, "1 to 16");
    bank.knob (prefix + "sus", "Sustain at", 128, 390, 76, "0 = none");
    bank.knob (prefix + "len", "Length", 236, 390, 76, "One pass");
    bank.knob (prefix + "start", "Start level", 344, 390, 76, "First level");
    bank.combo (prefix + "sync", 460, 416, 110, "Tempo sync", true, 26);
    bank.combo (prefix + "grid", 580, 416, 120, "Grid", true, 26);
    bank.toggle (prefix + "loop", "Loop", 460, 454, 120);
    bank.toggle (prefix + "bi", "Bipolar", 580, 454, 120);

    for (int x : { 116, 224, 332, 440 })
        dividers.push_back ({ x, 394, 486 });

    addCardMenu (state, graphCard, "mseg", prefix, {});
    addCardMenu (state, settingsCard, "mseg", prefix, {});

    // The line break makes the framework wrap at words (a single line would be
    // cut into equal pieces and lose its end); the area is a little larger
    // than the settings beside it so that every line shows.
    notes.push_back ({ { 716, 388, 240, 104 }, kHelpNote, 12.0f });
}

MsegPage::MsegPage (juce::AudioProcessorValueTreeState& state)
{
    addHeading (16, 0, "Multi-stage envelopes", "Up to sixteen stages each  |  Loop them for multi-stage LFOs", 0);

    for (int i = 0; i < 4; ++i)
    {
        auto tab = std::make_unique<juce::TextButton> ("MSEG " + juce::String (i + 1));
        tab->setRadioGroupId (77);
        tab->setClickingTogglesState (true);
        tab->setBounds (16 + 112 * i, 28, 104, 28);
        tab->onClick = [this, i] { selectTab (i); };
        addAndMakeVisible (*tab);
        tabs[(size_t) i] = std::move (tab);

        auto panel = std::make_unique<MsegPanel> (state, i + 1);
        panel->setBounds (16, 66, 968, 500);
        addChildComponent (*panel);
        panels[(size_t) i] = std::move (panel);
    }

    tabs[0]->setToggleState (true, juce::dontSendNotification);
    selectTab (0);
}

MsegPage::~MsegPage()
{
    for (auto& p : panels)
        p.reset();
    for (auto& t : tabs)
        t.reset();
}

void MsegPage::selectTab (int index)
{
    for (int j = 0; j < 4; ++j)
        panels[(size_t) j]->setVisible (j == index);
}

std::unique_ptr<juce::Component> makeMsegPage (EditorLink& processor)
{
    return std::make_unique<MsegPage> (processor.parameterState());
}
