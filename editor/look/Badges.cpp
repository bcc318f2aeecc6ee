/*
 * Draws two small badges from nothing but their component's current size, so a resize needs no
 * extra bookkeeping.
 */
#include "Badges.h"

#include "Fonts.h"
#include "Palette.h"

AcidTag::AcidTag()
{
    setInterceptsMouseClicks (false, false);
}

void AcidTag::paint (juce::Graphics& g)
{
    const float w = (float) getWidth(), h = (float) getHeight();
    // Both draws of the word below turn together about the badge's centre.
    g.addTransform (juce::AffineTransform::rotation (juce::degreesToRadians (-8.0f), w / 2.0f, h / 2.0f));
    g.setFont (markerFont (0.78f * h));
    // The dark copy goes first, so the gold one covers all but a thin shadow edge.
    g.setColour (juce::Colours::black.withAlpha ((juce::uint8) 0x73));
    g.drawText ("ACID", juce::Rectangle<float> (1.0f, 1.5f, w, h), juce::Justification::centred, false);
    g.setColour (col::gold);
    g.drawText ("ACID", juce::Rectangle<float> (0.0f, 0.0f, w, h), juce::Justification::centred, false);
}

void LinkIcon::paint (juce::Graphics& g)
{
    // The 0.75 px inset holds the outer half of the 1.4 px stroke.
    const juce::Rectangle<float> r (0.75f, 0.75f, juce::jmax (0.0f, (float) getWidth() - 1.5f),
                                    juce::jmax (0.0f, (float) getHeight() - 1.5f));
    const float lw = 0.62f * r.getWidth(), lh = 0.62f * r.getHeight();
    const float top = r.getCentreY() - lh / 2.0f;
    g.setColour (col::coral);
    g.drawRoundedRectangle (r.getX(), top, lw, lh, lh / 2.0f, 1.4f);
    g.drawRoundedRectangle (r.getRight() - lw, top, lw, lh, lh / 2.0f, 1.4f);
}
