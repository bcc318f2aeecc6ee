#include "Overlay.h"

#include "Palette.h"

void paintOverlayPanel (juce::Graphics& g, juce::Rectangle<int> panel, juce::Colour accent)
{
    g.fillAll (juce::Colours::black.withAlpha ((juce::uint8) 0x99));

    const auto card = panel.toFloat();
    g.setColour (col::card);
    g.fillRoundedRectangle (card, 12.0f);
    g.setColour (col::menuAccent);
    g.drawRoundedRectangle (card.getX() + 0.5f, card.getY() + 0.5f, juce::jmax (0.0f, card.getWidth() - 1.0f),
                            juce::jmax (0.0f, card.getHeight() - 1.0f), 12.0f, 1.0f);
    g.setColour (accent);
    g.fillRoundedRectangle (card.getX() + 20.0f, card.getY() + 14.0f, 26.0f, 3.0f, 1.5f);
}
