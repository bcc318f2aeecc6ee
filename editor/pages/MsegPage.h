#pragma once

#include "MsegGraph.h"
#include "editor/look/ControlBank.h"
#include "editor/look/Page.h"

#include <array>
#include <memory>

class EditorLink;

// One multi-stage envelope: its editor in the first card, its settings in the
// second. Both cards' menus act on the whole envelope.
class MsegPanel : public Page
{
public:
    MsegPanel (juce::AudioProcessorValueTreeState& state, int mseg);

    MsegGraph graph;
    ControlBank bank; // after the graph: the bank goes first

    static const char* const kHelpNote;
};

// The four multi-stage envelopes, one shown at a time under four tab buttons.
class MsegPage : public Page
{
public:
    explicit MsegPage (juce::AudioProcessorValueTreeState& state);
    ~MsegPage() override;

    void selectTab (int index); // 0-based

    std::array<std::unique_ptr<juce::TextButton>, 4> tabs;
    std::array<std::unique_ptr<MsegPanel>, 4> panels;
};

std::unique_ptr<juce::Component> makeMsegPage (EditorLink&);
