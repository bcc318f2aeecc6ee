#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

// A panel that opens over the whole editor (the preset browser, the save
// panel): the editor dimmed behind it, the panel as a card with a bordered
// edge and a short accent bar at its top left.
void paintOverlayPanel (juce::Graphics& g, juce::Rectangle<int> panel, juce::Colour accent);
